#include "presets/scene_file.h"

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "presets/scene_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::presets {
// Named, not anonymous: the test files of this module compile together in batches.
namespace scene_file_test {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::uint64_t kNow = 1'700'000'000'123;
const std::string kSound = "s-0123456789abcdef.mp3";
const std::string kMissingSound = "s-fedcba9876543210.ogg";

std::string rule_json(std::string_view name, std::string_view trigger, std::string_view actions,
                      std::string_view extra = "") {
  return fmt::format(
      R"({{"id":"same-id","name":"{}","enabled":true,"trigger":{},"actions":[{}],"options":{{"cooldown_ms":1,"per_user_cooldown_ms":2,"count_mode":"scale"}}{}}})",
      name, trigger, actions, extra);
}

std::string action(std::string_view game, std::string_view id, std::string_view params = "{}") {
  return fmt::format(R"({{"game":"{}","action_id":"{}","params":{}}})", game, id, params);
}

std::string launch(std::string_view overlay) {
  return action("overlay", "launch", fmt::format(R"({{"overlay_id":"{}"}})", overlay));
}

std::string scene_file(std::string_view name, std::string_view game, std::string_view rules) {
  return fmt::format(R"({{"format":"trovalen-scene","version":1,"scene":{{"name":"{}","game":"{}","rules":[{}]}}}})",
                     name, game, rules);
}

constexpr std::string_view kFollow = R"({"kind":"follow"})";
constexpr std::string_view kShare = R"({"kind":"share"})";

class ImportSceneFile : public ::testing::Test {
 protected:
  ImportSceneFile() { make_store(dir_ / "presets.json"); }

  void make_store(const fs::path& path) {
    SceneStoreParts parts;
    parts.path = path;
    parts.action_ids["g"] = {"spawn", "old", "new"};
    parts.replaced_catalogs["g"] = CatalogGame{
        "g",
        {{.id = "old", .replaced_by = ActionReplacement{"new", json::parse_strict(R"({"n":5,"extra":1})").value()}},
         {.id = "new", .params = {"n", "m"}},
         {.id = "spawn"}}};
    PresetsFile existing;
    existing.active = "first";
    existing.presets.push_back(Preset{.id = "first", .name = "Existante", .game = "g", .created_at_ms = 1});
    store_ = std::make_unique<SceneStore>(std::move(parts), std::move(existing));
    store_->set_overlay_check([](std::string_view id) { return id == "ov-1"; });
    store_->set_sound_check([](std::string_view file) { return file == kSound; });
  }

  std::expected<ImportedPreset, std::string> import(std::string_view text) {
    return import_scene_file(*store_, text, &clock_);
  }

  TempDir dir_;
  ManualClock clock_{kNow};
  std::unique_ptr<SceneStore> store_;
};

TEST_F(ImportSceneFile, RefusalsLeaveTheStoreUntouched) {
  const std::string ok_rule = rule_json("R", kFollow, action("g", "spawn"));
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"format":"trovalen-scene","version":2,"scene":{"name":"a","game":"g"}})", "Fichier de scène illisible"},
      {R"({"format":"trovalen-scene","version":"1","scene":{"name":"a","game":"g"}})", "Fichier de scène illisible"},
      {R"({"format":"TROVALEN-SCENE","version":1,"scene":{"name":"a","game":"g"}})", "Fichier de scène illisible"},
      {R"({"format":"trovalen-scene","version":1,"scene":{"name":"a","game":"g"}} // note)",
       "Fichier de scène illisible"},
      {R"({"format":"trovalen-scene","version":1,"scene":{"name":"a","game":"g"}} {})", "Fichier de scène illisible"},
      {R"({"format":"trovalen-scene","version":1})", "Fichier de scène illisible"},
      {R"({"format":"trovalen-scene","version":1,"scene":{"name":"a","name":"b","game":"g"}})",
       "Fichier de scène illisible"},
      {R"({"format":"trovalen-scene","version":1,"scene":{"name":"a","game":"g","rules":{}}})",
       "Fichier de scène illisible"},
      {scene_file("a", "g", rule_json("R", kFollow, "").replace(1, 0, R"("enabled":true,)")),
       "Fichier de scène illisible"},
      {scene_file("   ", "g", ok_rule), "Nom de scène invalide"},
      {scene_file(std::string(61, 'x'), "g", ok_rule), "Nom de scène invalide"},
      {scene_file("a", "autre-jeu", ""), "Jeu inconnu : autre-jeu"},
      {scene_file("a", "g", ok_rule + "," + rule_json("B", kFollow, action("g", "nope"))),
       "Action inconnue pour ce jeu : nope"},
      {scene_file("a", "g", rule_json("B", kFollow, action("h", "spawn"))), "Action inconnue pour ce jeu : spawn"},
      {scene_file("a", "g", rule_json("B", R"({"kind":"gift_any"})", "")), "Déclencheur non pris en charge"},
      {scene_file("a", "g", rule_json("B", kFollow, action("overlay", "launch", "{}"))),
       "Choisissez l'overlay à lancer."},
  };
  for (const Case& c : cases) {
    auto imported = import(c.text);
    ASSERT_FALSE(imported) << c.text;
    EXPECT_EQ(imported.error(), c.error) << c.text;
  }
  EXPECT_EQ(store_->presets_snapshot().presets.size(), 1u);
  EXPECT_EQ(store_->revision().version(), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "presets.json"));
}

// A scene file's params had no nesting limit; the import now refuses a document nested deeper
// than 64 levels.
TEST_F(ImportSceneFile, ParamsNestedDeeperThan64LevelsAreRefusedOnImport) {
  // The rule's params object stands at level 7 of the document.
  auto nested = [](std::size_t levels) {
    std::string params(levels, '[');
    params += std::string(levels, ']');
    return scene_file("Profonde", "g", rule_json("R", kFollow, action("g", "spawn", R"({"x":)" + params + "}")));
  };
  auto at_limit = import(nested(64 - 7));
  ASSERT_TRUE(at_limit) << at_limit.error();
  auto too_deep = import(nested(64 - 7 + 1));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "Fichier de scène illisible");
  auto far_too_deep = import(nested(5000));
  ASSERT_FALSE(far_too_deep);
  EXPECT_EQ(store_->presets_snapshot().presets.size(), 2u);
}

TEST_F(ImportSceneFile, AdaptsRulesToThisPcAndAppendsANewInactiveScene) {
  const std::string sound = [](std::string_view file, std::string_view extra = "") {
    return fmt::format(R"(,"sound":{{"file":"{}"{}}})", file, extra);
  }(kSound);
  const std::string rules =
      rule_json("Remplacée", kFollow, action("g", "old", R"({"m":1,"z":2})") + "," + launch("ov-1"), sound) + "," +
      rule_json("Overlays absents", R"({"kind":"gift_exact","gift_id":5})", launch("absent") + "," + launch("autre")) +
      "," + rule_json("Partage", kShare, action("g", "spawn"), sound) + "," +
      rule_json("Pas ici", kFollow, "", fmt::format(R"(,"sound":{{"file":"{}"}})", kMissingSound)) + "," +
      rule_json("Trop tard", kFollow, launch("absent"),
                fmt::format(R"(,"sound":{{"file":"{}","start_ms":600000}})", kSound));
  const std::string text =
      R"({"custom_game":{"id":"x"},"format":"trovalen-scene","version":1,"scene":{"overlay":{"key":"k"},"name":"  Soirée  ","game":"g","rules":[)" +
      rules + "]}}";
  auto imported = import(text);
  ASSERT_TRUE(imported) << imported.error();

  EXPECT_EQ(imported->notes,
            (std::vector<std::string>{
                "« Overlays absents » : action « Lancer l'overlay » retirée (overlay absent de ce PC).",
                "Son de « Partage » retiré : seuls les déclencheurs cadeau précis et follow jouent un son.",
                "Son de « Pas ici » retiré : ce son n'est pas sur ce PC (importez-le puis choisissez-le à nouveau).",
                "« Trop tard » : action « Lancer l'overlay » retirée (overlay absent de ce PC).",
                "Son de « Trop tard » retiré : Le début du son doit être avant 10 minutes.",
            }));
  const Preset& scene = imported->preset;
  EXPECT_EQ(scene.name, "Soirée");
  EXPECT_EQ(scene.game, "g");
  EXPECT_EQ(scene.created_at_ms, static_cast<std::int64_t>(kNow));
  EXPECT_FALSE(scene.overlay) << "board settings are not taken from the file";
  EXPECT_EQ(scene.id.size(), 36u);
  ASSERT_EQ(scene.rules.size(), 5u);
  std::set<std::string> ids;
  for (const Rule& rule : scene.rules) {
    EXPECT_EQ(rule.id.size(), 36u);
    ids.insert(rule.id);
  }
  EXPECT_EQ(ids.size(), 5u) << "every rule has a fresh id of its own";
  EXPECT_EQ(
      json::to_compact(json::to_json(scene.rules[0].actions)),
      R"([{"game":"g","action_id":"new","params":{"m":1,"n":5}},{"game":"overlay","action_id":"launch","params":{"overlay_id":"ov-1"}}])");
  EXPECT_EQ(scene.rules[0].sound, (RuleSound{.file = kSound}));
  EXPECT_TRUE(scene.rules[1].actions.empty()) << "the rule stays without its actions";
  EXPECT_FALSE(scene.rules[2].sound);
  EXPECT_EQ(scene.rules[2].options,
            (RuleOptions{.cooldown_ms = 1, .per_user_cooldown_ms = 2, .count_mode = CountMode::scale}));

  PresetsFile stored = store_->presets_snapshot();
  ASSERT_EQ(stored.presets.size(), 2u);
  EXPECT_EQ(stored.presets.back(), scene);
  EXPECT_EQ(stored.active, "first");
  EXPECT_EQ(store_->revision().version(), 1u);
  EXPECT_EQ(read_presets_file(testing::read_file(dir_ / "presets.json")).value(), stored);
}

TEST_F(ImportSceneFile, ANameClashAddsTheImportedSuffixOnce) {
  const std::string long_name = std::string(59, 'e') + "é";
  ASSERT_TRUE(import(scene_file(long_name, "g", "")));
  auto second = import(scene_file(long_name, "g", ""));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->preset.name, std::string(49, 'e') + " (importée)");
  auto third = import(scene_file(long_name, "g", ""));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->preset.name, second->preset.name) << "only one test is made";

  auto existing = import(scene_file("Existante", "g", ""));
  ASSERT_TRUE(existing);
  EXPECT_EQ(existing->preset.name, "Existante (importée)");
  auto other_case = import(scene_file("existante", "g", ""));
  ASSERT_TRUE(other_case);
  EXPECT_EQ(other_case->preset.name, "existante") << "letter case counts";
}

// A scene file is outside input: its scene's and rules' names come in cleaned as every stored
// name is, JSON escapes of control characters included.
TEST_F(ImportSceneFile, NameFaultControlCharactersOfTheSceneAndItsRulesAreCleaned) {
  auto imported = import(scene_file(R"(\u0000Ma\u001b[31m sc\u00e8ne\u007f)", "g",
                                    rule_json(R"(\u0000Ro\u0001se\u200b)", kFollow, action("g", "spawn"))));
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->preset.name, "Ma[31m scène");
  ASSERT_EQ(imported->preset.rules.size(), 1u);
  EXPECT_EQ(imported->preset.rules[0].name, "Rose");
  EXPECT_EQ(store_->presets_snapshot().presets.back().rules.at(0).name, "Rose");
}

TEST_F(ImportSceneFile, AFailedSaveKeepsTheScenesAsTheyWere) {
  testing::write_file(dir_ / "fichier", "x");
  make_store(dir_ / "fichier" / "presets.json");
  auto imported = import(scene_file("Nouvelle", "g", ""));
  ASSERT_FALSE(imported);
  EXPECT_TRUE(imported.error().starts_with("Impossible d'enregistrer les scènes : ")) << imported.error();
  EXPECT_EQ(store_->presets_snapshot().presets.size(), 1u);
  EXPECT_EQ(store_->revision().version(), 0u);
}

}  // namespace scene_file_test
}  // namespace trovalen::presets
