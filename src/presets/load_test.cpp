#include "presets/load.h"

#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

namespace trovalen::presets {
// Named, not anonymous: the test files of this module compile together in batches.
namespace load_test {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t kNow = 1'700'000'000'000;
const std::string kSound = "s-0123456789abcdef.mp3";

// A rule of game `game` as presets.json holds it.
std::string rule_json(std::string_view id, std::string_view trigger, std::string_view actions,
                      std::string_view extra = "", bool enabled = true) {
  return fmt::format(
      R"({{"id":"{}","name":"{}","enabled":{},"trigger":{},"actions":[{}],"options":{{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"repeat"}}{}}})",
      id, id, enabled ? "true" : "false", trigger, actions, extra);
}

std::string scene_json(std::string_view id, std::string_view game, std::string_view rules,
                       std::int64_t created_at_ms = 5) {
  return fmt::format(R"({{"id":"{}","name":"{}","game":"{}","rules":[{}],"created_at_ms":{}}})", id, id, game, rules,
                     created_at_ms);
}

std::string store_json(std::string_view scenes, std::string_view active = "null") {
  return fmt::format(R"({{"version":1,"active":{},"presets":[{}]}})", active, scenes);
}

std::string action(std::string_view game, std::string_view id, std::string_view params = "{}") {
  return fmt::format(R"({{"game":"{}","action_id":"{}","params":{}}})", game, id, params);
}

constexpr std::string_view kFollow = R"({"kind":"follow"})";

class LoadPresets : public ::testing::Test {
 protected:
  fs::path path() const { return dir_ / "presets.json"; }

  PresetsLoadInput input() const {
    PresetsLoadInput in;
    in.path = path();
    in.catalogs = {CatalogGame{"g", {{.id = "spawn"}, {.id = "heal", .hidden = true}}}};
    in.clock = std::make_shared<ManualClock>(kNow);
    in.retry_delay = std::chrono::milliseconds(0);
    return in;
  }

  LoadedPresets load(PresetsLoadInput in) { return load_presets(std::move(in)); }
  LoadedPresets load() { return load(input()); }

  TempDir dir_;
  LogCapture logs_;
};

TEST_F(LoadPresets, NoFileGivesAnEmptyStoreWithoutWarningAndWritesNothing) {
  LoadedPresets loaded = load();
  EXPECT_EQ(loaded.store->presets_snapshot(), PresetsFile{});
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_EQ(loaded.store->revision().version(), 0u);
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(LoadPresets, AnUnreadableFileWithoutBackupIsSetAsideAndTheStoreStartsEmpty) {
  write_file(path(), "{ pas du json");
  LoadedPresets loaded = load();
  EXPECT_EQ(loaded.store->presets_snapshot(), PresetsFile{});
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      loaded.warnings[0],
      std::regex(
          R"(Le fichier presets\.json était illisible : il a été mis de côté \(presets\.json\.bak-\d+\) et remplacé par un fichier vide\.)")))
      << loaded.warnings[0];
  EXPECT_FALSE(fs::exists(path()));
  std::size_t set_aside = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().starts_with("presets.json.bak-")) {
      ++set_aside;
      EXPECT_EQ(read_file(entry.path()), "{ pas du json");
    }
  }
  EXPECT_EQ(set_aside, 1u);
}

// Without the write-back, the next start would find no presets.json (the damaged one was moved
// aside) and start with no scenes while the backup still held them.
TEST_F(LoadPresets, ScenesTakenFromTheBackupAreWrittenBackAtOnce) {
  const std::string backup = store_json(scene_json("s1", "g", rule_json("r1", kFollow, action("g", "spawn"))));
  write_file(path(), R"({"presets":[{"id":1}]})");
  write_file(jsonfile::json_backup_path(path()), backup);
  LoadedPresets loaded = load();
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_EQ(
      loaded.warnings[0],
      "Le fichier presets.json était illisible : sa version précédente a été reprise (le fichier abîmé est mis de "
      "côté).");
  PresetsFile scenes = loaded.store->presets_snapshot();
  ASSERT_EQ(scenes.presets.size(), 1u);
  EXPECT_EQ(scenes.presets[0].id, "s1");
  ASSERT_TRUE(fs::exists(path()));
  EXPECT_EQ(read_presets_file(read_file(path())).value(), scenes);

  LoadedPresets next_start = load();
  EXPECT_TRUE(next_start.warnings.empty());
  EXPECT_EQ(next_start.store->presets_snapshot(), scenes);
}

TEST_F(LoadPresets, RetiredGameReplacedActionsAndCreationDatesAreMigratedAndSaved) {
  PresetsLoadInput in = input();
  in.catalogs.push_back(CatalogGame{
      "h",
      {{.id = "old", .replaced_by = ActionReplacement{"new", json::parse_strict(R"({"n":2,"m":3})").value()}},
       {.id = "new", .params = {"n", "k"}}}});
  const std::string text = store_json(
      scene_json("gone", "fs25", "") + "," +
          scene_json("s-h", "h", rule_json("r1", kFollow, action("h", "old", R"({"k":1,"z":0})")), 0) + "," +
          scene_json("s-g", "g", rule_json("r2", kFollow, action("h", "old") + "," + action("g", "spawn")), -4) + "," +
          scene_json("keep", "g", "", 77),
      R"("gone")");
  write_file(path(), text);
  LoadedPresets loaded = load(std::move(in));
  EXPECT_EQ(loaded.warnings, std::vector<std::string>{
                                 "Scène « s-g » : règles désactivées car elles ne sont pas valides : « r2 » (Action "
                                 "inconnue pour ce jeu : old). Modifiez-les ou supprimez-les."});

  PresetsFile scenes = loaded.store->presets_snapshot();
  ASSERT_EQ(scenes.presets.size(), 3u);
  EXPECT_FALSE(scenes.active) << "the active scene was the removed one";
  const Preset& migrated = scenes.presets[0];
  EXPECT_EQ(migrated.rules.at(0).actions.at(0).action_id, "new");
  EXPECT_EQ(json::to_compact(migrated.rules.at(0).actions.at(0).params), R"({"k":1,"n":2})");
  EXPECT_EQ(migrated.created_at_ms, static_cast<std::int64_t>(kNow));
  EXPECT_EQ(scenes.presets[1].created_at_ms, static_cast<std::int64_t>(kNow));
  EXPECT_EQ(scenes.presets[2].created_at_ms, 77);
  // A scene of game g fails its rule for the foreign action: the action of game h is judged, not
  // migrated, in a scene of another game. The rule is kept, switched off.
  ASSERT_EQ(scenes.presets[1].rules.size(), 1u);
  EXPECT_FALSE(scenes.presets[1].rules[0].enabled);
  EXPECT_EQ(scenes.presets[1].rules[0].actions.at(0).action_id, "old");

  // The file keeps the streamer's switch: the next start checks the rule again and says so again.
  PresetsFile on_disk = scenes;
  on_disk.presets[1].rules[0].enabled = true;
  on_disk.presets[1].rules[0].off_at_load = false;
  EXPECT_EQ(read_presets_file(read_file(path())).value(), on_disk) << "saved at load";
  EXPECT_FALSE(logs_.find(spdlog::level::warn, "preset gone: scène ignorée (jeu fs25 retiré de l'app)").empty());
  EXPECT_FALSE(logs_.find(spdlog::level::info, "preset s-h: règle « r1 » passée aux nouvelles actions").empty());
  EXPECT_FALSE(
      logs_.find(spdlog::level::warn, "preset s-g: règle « r2 » désactivée (Action inconnue pour ce jeu : old)")
          .empty());
}

TEST_F(LoadPresets, DroppedSoundsRulesAndNewIdsStayInMemoryUntilTheNextSave) {
  const std::string sound = fmt::format(R"(,"sound":{{"file":"{}"}})", kSound);
  const std::string text = store_json(scene_json(
      "s", "g",
      rule_json("share", R"({"kind":"share"})", "", sound) + "," + rule_json("any", R"({"kind":"gift_any"})", "") +
          "," + rule_json("", kFollow, "") + "," + rule_json("ok", kFollow, action("g", "heal"), sound)));
  write_file(path(), text);
  LoadedPresets loaded = load();
  EXPECT_EQ(read_file(path()), text) << "nothing here is saved at load";

  const std::vector<Rule> rules = loaded.store->presets_snapshot().presets.at(0).rules;
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].id, "share");
  EXPECT_FALSE(rules[0].sound);
  EXPECT_EQ(rules[1].id, "any");
  EXPECT_FALSE(rules[1].enabled) << "a rule the checks refuse is kept, switched off";
  EXPECT_TRUE(
      std::regex_match(rules[2].id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << rules[2].id;
  EXPECT_EQ(rules[3].sound, (RuleSound{.file = kSound})) << "a hidden action still belongs to the game";
  EXPECT_FALSE(
      logs_.find(spdlog::level::warn, "preset s: son de la règle « share » ignoré (déclencheur sans son)").empty());
  EXPECT_FALSE(
      logs_.find(spdlog::level::warn, "preset s: règle « any » désactivée (Déclencheur non pris en charge)").empty());
}

TEST_F(LoadPresets, SoundLimitsAtLoad) {
  struct Case {
    std::string sound;
    std::string message;  // empty: kept
  };
  const std::vector<Case> cases = {
      {fmt::format(R"({{"file":"{}","start_ms":599999}})", kSound), ""},
      {fmt::format(R"({{"file":"{}","start_ms":600000}})", kSound), "Le début du son doit être avant 10 minutes."},
      {fmt::format(R"({{"file":"{}","end_ms":600000}})", kSound), ""},
      {fmt::format(R"({{"file":"{}","end_ms":600001}})", kSound), "Un son joue 10 minutes au maximum."},
      {fmt::format(R"({{"file":"{}","start_ms":9,"end_ms":9}})", kSound), "La fin du son doit être après son début."},
      {R"({"file":"musique.mp3"})", "Son introuvable dans la bibliothèque."},
  };
  for (const Case& c : cases) {
    write_file(path(),
               store_json(scene_json(
                   "s", "g", rule_json("r", R"({"kind":"gift_exact","gift_id":1})", "", R"(,"sound":)" + c.sound))));
    logs_.clear();
    LoadedPresets loaded = load();
    const Rule rule = loaded.store->presets_snapshot().presets.at(0).rules.at(0);
    EXPECT_EQ(rule.sound.has_value(), c.message.empty()) << c.sound;
    if (!c.message.empty()) {
      EXPECT_FALSE(
          logs_.find(spdlog::level::warn, "preset s: son de la règle « r » ignoré (" + c.message + ")").empty())
          << c.sound;
    }
  }
}

TEST_F(LoadPresets, VersionIsKeptAsRead) {
  write_file(path(), R"({"version":7,"presets":[]})");
  LoadedPresets loaded = load();
  EXPECT_EQ(loaded.store->presets_snapshot().version, 7u);
}

TEST_F(LoadPresets, GamesRegisteredAtRunTimeReceiveTheReservedIds) {
  class Registry final : public RegisteredGames {
   public:
    std::optional<ActionIds> catalog_action_ids(std::string_view game) const override {
      if (game == "custom-x") return ActionIds{"hop"};
      return std::nullopt;
    }
  };
  std::set<std::string> reserved;
  PresetsLoadInput in = input();
  in.builtin_game_ids = {"b1", "b2"};
  in.make_catalog_store = [&](std::set<std::string> ids) {
    reserved = std::move(ids);
    return std::make_shared<Registry>();
  };
  write_file(path(), store_json(scene_json("s", "custom-x",
                                           rule_json("ok", kFollow, action("custom-x", "hop")) + "," +
                                               rule_json("bad", kFollow, action("g", "spawn")))));
  LoadedPresets loaded = load(std::move(in));
  EXPECT_EQ(reserved, (std::set<std::string>{"b1", "b2", "fs25", "g", "overlay"}));
  const std::vector<Rule> rules = loaded.store->presets_snapshot().presets.at(0).rules;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].id, "ok");
  EXPECT_TRUE(rules[0].enabled);
  EXPECT_EQ(rules[1].id, "bad");
  EXPECT_FALSE(rules[1].enabled);
}

// Rules whose action id left the catalogue used to be deleted at load with a log line only, and
// the next save made that permanent.
TEST_F(LoadPresets, RuleWhoseActionLeftTheCatalogueIsKeptDisabledWithAStartupWarning) {
  const std::string text =
      store_json(scene_json("Soirée", "g",
                            rule_json("Saut", kFollow, action("g", "spawn") + "," + action("g", "jump")) + "," +
                                rule_json("Déjà éteinte", kFollow, action("g", "jump"), "", false) + "," +
                                rule_json("Autre jeu", kFollow, action("g", "jump") + "," + action("h", "spawn")) +
                                "," + rule_json("Cadeau", R"({"kind":"gift_any"})", action("g", "jump"))) +
                 "," + scene_json("Inconnu", "unknown-game", rule_json("Libre", kFollow, action("unknown-game", "x"))));
  write_file(path(), text);
  LoadedPresets loaded = load();

  PresetsFile scenes = loaded.store->presets_snapshot();
  const auto& rules = scenes.presets.at(0).rules;
  ASSERT_EQ(rules.size(), 4u) << "the rules with other faults are kept too";
  EXPECT_EQ(rules[0].name, "Saut");
  EXPECT_FALSE(rules[0].enabled);
  EXPECT_EQ(rules[0].actions.size(), 2u) << "the rule is kept whole, for the streamer to mend";
  EXPECT_EQ(rules[1].name, "Déjà éteinte");
  EXPECT_FALSE(rules[1].enabled);
  EXPECT_EQ(rules[2].name, "Autre jeu");
  EXPECT_FALSE(rules[2].enabled);
  EXPECT_EQ(rules[3].name, "Cadeau");
  EXPECT_FALSE(rules[3].enabled);
  EXPECT_TRUE(scenes.presets.at(1).rules.at(0).enabled) << "a game with no known actions judges no action id";

  ASSERT_EQ(loaded.warnings.size(), 2u) << "a rule already switched off is not reported again";
  EXPECT_EQ(
      loaded.warnings[0],
      "Scène « Soirée » : règles désactivées car leur action n'existe plus dans le jeu : « Saut ». Modifiez-les ou "
      "supprimez-les.");
  EXPECT_EQ(loaded.warnings[1],
            "Scène « Soirée » : règles désactivées car elles ne sont pas valides : « Autre jeu » (Action inconnue pour "
            "ce jeu : spawn), « Cadeau » (Déclencheur non pris en charge). Modifiez-les ou supprimez-les.");
  EXPECT_FALSE(
      logs_.find(spdlog::level::warn, "preset Soirée: règle « Saut » désactivée (Action inconnue pour ce jeu : jump)")
          .empty());

  // The next save of any change keeps the rule, switched off.
  auto saved = loaded.store->change([](PresetsFile&) -> std::expected<void, std::string> { return {}; });
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_presets_file(read_file(path())).value().presets.at(0).rules.at(0).name, "Saut");
}

// One rule holding a value of a newer version (a trigger kind, a count mode) made the whole
// presets.json unreadable: it was set aside, the backup (one save older) was taken, and the last
// change was lost. Now the file reads with those rules switched off, named in one warning, and
// a save writes them back as they were stored.
TEST_F(LoadPresets, UnreadRuleFaultOneUnknownValueSetTheWholeFileAsideAndLostTheLastChange) {
  const std::string combo = rule_json("Combo", R"({"kind":"gift_combo","combo":3})", action("g", "spawn"));
  std::string per_viewer = rule_json("Par viewer", kFollow, action("g", "spawn"));
  per_viewer.replace(per_viewer.find(R"("count_mode":"repeat")"), 21, R"("count_mode":"per_viewer")");
  const std::string text = store_json(
      scene_json("Soirée", "g", combo + "," + rule_json("Saut", kFollow, action("g", "spawn")) + "," + per_viewer),
      R"("Soirée")");
  write_file(path(), text);
  write_file(jsonfile::json_backup_path(path()), store_json(""));
  LoadedPresets loaded = load();

  const PresetsFile scenes = loaded.store->presets_snapshot();
  ASSERT_EQ(scenes.presets.size(), 1u) << "the file was read, not its backup";
  EXPECT_EQ(scenes.active, "Soirée");
  const auto& rules = scenes.presets.at(0).rules;
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_TRUE(rules[0].unread);
  EXPECT_FALSE(rules[0].enabled);
  EXPECT_FALSE(rules[1].unread);
  EXPECT_TRUE(rules[1].enabled) << "the rules around it are untouched";
  EXPECT_TRUE(rules[2].unread);
  EXPECT_FALSE(rules[2].enabled);
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("presets.json.bak-")) << "nothing is set aside";
  }
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_EQ(loaded.warnings[0],
            "Scène « Soirée » : règles gardées désactivées car cette version ne sait pas les lire (faites par une "
            "version plus récente ?) : « Combo » (trigger.kind : il faut « gift_exact », « gift_any », "
            "« gift_threshold », « like_threshold », « follow », « share », « subscribe » ou « comment_command », pas "
            "« gift_combo »), « Par viewer » (options.count_mode : il faut « repeat », « scale » ou « once », pas "
            "« per_viewer »). "
            "Elles restent enregistrées telles quelles ; supprimez-les ou refaites-les.");
  EXPECT_FALSE(logs_.find(spdlog::level::warn, "preset Soirée: règle « Combo » illisible, gardée désactivée").empty());
  EXPECT_TRUE(recheck_scene_rules(*loaded.store).empty()) << "a rule that did not read is not reported again";

  // A change of another rule is saved, and the file keeps both rules exactly as they were.
  auto saved = loaded.store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    f.presets.at(0).rules.at(1).name = "Saut modifié";
    return {};
  });
  ASSERT_TRUE(saved) << saved.error();
  const Json written = json::parse_strict(read_file(path())).value();
  const Json stored = json::parse_strict(text).value();
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(written.at("presets").at(0).at("rules").at(i), stored.at("presets").at(0).at("rules").at(i)) << i;
  }
  EXPECT_EQ(written.at("presets").at(0).at("rules").at(1).at("name"), Json("Saut modifié"));

  // The next start reads the same.
  LoadedPresets again = load();
  EXPECT_EQ(again.store->presets_snapshot(), loaded.store->presets_snapshot());
  EXPECT_EQ(again.warnings.size(), 1u);
}

// A rule kept aside only because it lacked `enabled` or `options` was written back with
// `enabled: false`: the next start read it as an ordinary switched-off rule, its warning went and
// the keys this version does not know were dropped at the next save. What a load keeps aside now
// goes back to the file byte for byte, and every start warns about it the same way.
TEST_F(LoadPresets, UnreadRuleFaultAKeptRuleWasWrittenBackSwitchedOffAndReadAsAnOrdinaryOne) {
  std::string no_switch = rule_json("Sans interrupteur", kFollow, action("g", "spawn"), R"(,"couleur":"bleu")");
  no_switch.erase(no_switch.find(R"("enabled":true,)"), 15);
  std::string no_options = rule_json("Sans options", kFollow, action("g", "spawn"), R"(,"priorite":3)");
  const std::size_t options = no_options.find(R"(,"options")");
  no_options.erase(options, no_options.find('}', options) + 1 - options);
  const std::string newer = rule_json("Combo", R"({"kind":"gift_combo","combo":3})", action("g", "spawn"));
  for (const std::string& kept : {no_switch, no_options, newer}) {
    SCOPED_TRACE(kept);
    // The file as this version writes it, so that any change of the kept rule shows.
    const std::string text =
        json::to_pretty(json::parse_strict(store_json(scene_json("Soirée", "g", kept), R"("Soirée")")).value());
    write_file(path(), text);
    LoadedPresets loaded = load();
    const Rule rule = loaded.store->presets_snapshot().presets.at(0).rules.at(0);
    ASSERT_TRUE(rule.unread);
    EXPECT_FALSE(rule.enabled);
    ASSERT_EQ(loaded.warnings.size(), 1u);

    auto saved = loaded.store->change([](PresetsFile&) -> std::expected<void, std::string> { return {}; });
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file(path()), text) << "written back exactly as it was read";

    LoadedPresets again = load();
    ASSERT_TRUE(again.store->presets_snapshot().presets.at(0).rules.at(0).unread);
    EXPECT_EQ(again.warnings, loaded.warnings) << "the warning stays";
    auto saved_again = again.store->change([](PresetsFile&) -> std::expected<void, std::string> { return {}; });
    ASSERT_TRUE(saved_again) << saved_again.error();
    EXPECT_EQ(read_file(path()), text);
  }
}

// An editor that writes a byte-order mark made presets.json unreadable at load (set aside, scenes
// lost) while a scene file with one imported fine.
TEST_F(LoadPresets, AByteOrderMarkBeforeTheFileOrItsBackupIsReadOver) {
  const std::string scenes = store_json(scene_json("s1", "g", rule_json("r1", kFollow, action("g", "spawn"))));
  write_file(path(), "\xEF\xBB\xBF" + scenes);
  LoadedPresets loaded = load();
  EXPECT_TRUE(loaded.warnings.empty());
  ASSERT_EQ(loaded.store->presets_snapshot().presets.size(), 1u);
  EXPECT_EQ(read_file(path()), "\xEF\xBB\xBF" + scenes) << "not set aside";

  write_file(path(), "\xEF\xBB\xBF{ abîmé");
  write_file(jsonfile::json_backup_path(path()), "\xEF\xBB\xBF" + scenes);
  loaded = load();
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_TRUE(loaded.warnings[0].find("sa version précédente a été reprise") != std::string::npos)
      << loaded.warnings[0];
  EXPECT_EQ(loaded.store->presets_snapshot().presets.at(0).id, "s1");
}

// Two rules of a scene with one id shared their cooldowns and chat windows in the rules engine:
// the second gift rule never fired.
TEST_F(LoadPresets, RulesSharingAnIdInASceneAreGivenIdsOfTheirOwn) {
  const std::string text = store_json(scene_json("s", "g",
                                                 rule_json("r", kFollow, action("g", "spawn")) + "," +
                                                     rule_json("r", kFollow, action("g", "spawn")) + "," +
                                                     rule_json("", kFollow, "") + "," + rule_json("r", kFollow, "")) +
                                      "," + scene_json("t", "g", rule_json("r", kFollow, "")));
  write_file(path(), text);
  LoadedPresets loaded = load();
  const PresetsFile scenes = loaded.store->presets_snapshot();
  const std::vector<Rule>& rules = scenes.presets.at(0).rules;
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].id, "r");
  std::set<std::string> ids;
  for (const Rule& rule : rules) ids.insert(rule.id);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(scenes.presets.at(1).rules.at(0).id, "r") << "scenes are apart";
  EXPECT_EQ(logs_
                .find(spdlog::level::warn,
                      "preset s: règle « r » : identifiant r déjà pris par une autre règle, "
                      "remplacé par ")
                .size(),
            2u);
  EXPECT_EQ(read_file(path()), text) << "the new ids reach the file with the next save";
}

// A version that let the rule editor nest parameters deeper saved what a scene file cannot carry:
// such an action keeps its rule, switched off, and every scene loads.
TEST_F(LoadPresets, ParamsNestedPastTheLimitKeepTheirRuleSwitchedOff) {
  const auto params = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  write_file(path(),
             store_json(scene_json("s", "g",
                                   rule_json("limite", kFollow, action("g", "spawn", params(kMaxParamsDepth))) + "," +
                                       rule_json("trop", kFollow, action("g", "spawn", params(kMaxParamsDepth + 1)))) +
                        "," + scene_json("t", "g", "")));
  LoadedPresets loaded = load();
  const PresetsFile scenes = loaded.store->presets_snapshot();
  ASSERT_EQ(scenes.presets.size(), 2u);
  ASSERT_EQ(scenes.presets[0].rules.size(), 2u);
  EXPECT_TRUE(scenes.presets[0].rules[0].enabled);
  EXPECT_FALSE(scenes.presets[0].rules[1].enabled);
  EXPECT_EQ(loaded.warnings,
            std::vector<std::string>{"Scène « s » : règles désactivées car elles ne sont pas valides : « trop » "
                                     "(Paramètres de l'action spawn trop imbriqués (58 niveaux au maximum)). "
                                     "Modifiez-les ou supprimez-les."});
}

// Custom games and Minecraft register their games after the scenes load: a rule whose action such
// a game deleted stayed switched on. The start-up judges those scenes again once every game is
// registered, in memory only, as the load does.
TEST_F(LoadPresets, ScenesOfGamesRegisteredAfterTheLoadAreJudgedAgainOnceTheyAre) {
  class Registry final : public RegisteredGames {
   public:
    std::optional<ActionIds> games;
    std::optional<ActionIds> catalog_action_ids(std::string_view game) const override {
      return game == "custom-x" ? games : std::nullopt;
    }
  };
  auto registry = std::make_shared<Registry>();
  PresetsLoadInput in = input();
  in.make_catalog_store = [&](std::set<std::string>) { return registry; };
  const std::string text =
      store_json(scene_json("Quiz", "custom-x",
                            rule_json("Hop", kFollow, action("custom-x", "hop")) + "," +
                                rule_json("Vol", kFollow, action("custom-x", "vol")) + "," +
                                rule_json("Étrangère", kFollow, action("g", "spawn")) + "," +
                                rule_json("Éteinte", kFollow, action("custom-x", "vol"), "", false)));
  write_file(path(), text);
  LoadedPresets loaded = load(std::move(in));
  const auto enabled = [&] {
    std::vector<bool> out;
    const PresetsFile scenes = loaded.store->presets_snapshot();
    for (const Rule& rule : scenes.presets.at(0).rules) out.push_back(rule.enabled);
    return out;
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false})) << "an unknown game judges no action id";
  ASSERT_EQ(loaded.warnings.size(), 1u);

  registry->games = ActionIds{"hop"};
  const auto revision = loaded.store->revision().version();
  EXPECT_EQ(recheck_scene_rules(*loaded.store),
            std::vector<std::string>{"Scène « Quiz » : règles désactivées car leur action n'existe plus dans le jeu : "
                                     "« Vol ». Modifiez-les ou supprimez-les."});
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(recheck_scene_rules(*loaded.store).empty()) << "reported once";
  EXPECT_EQ(read_file(path()), text);
  EXPECT_EQ(loaded.store->revision().version(), revision);
}

// A presets.json that could not be read for a transient reason (not its content) may hold the
// streamer's scenes intact: no save of this run may write over it.
TEST_F(LoadPresets, PresetsFileUnreadableForAnIoErrorIsNeverOverwritten) {
  const std::string original = store_json(scene_json("s1", "g", rule_json("r1", kFollow, action("g", "spawn"))));
  write_file(path(), original);
  // The set-aside renames the file to "presets.json.bak-<seconds>"; a folder in the way of every
  // name it could pick during the test keeps the file at its place.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::vector<fs::path> blockers;
  for (auto s = seconds - 2; s <= seconds + 120; ++s) {
    blockers.push_back(dir_ / fmt::format("presets.json.bak-{}", s));
    fs::create_directories(blockers.back() / "occupé");
  }

  PresetsLoadInput in = input();
  int reads = 0;
  in.read_file_ForTesting = [&](const fs::path& file) -> std::expected<std::string, files::FileError> {
    if (file == path()) {
      ++reads;
      return std::unexpected(files::FileError::from_code(std::make_error_code(std::errc::io_error)));
    }
    return files::read_file(file);
  };
  LoadedPresets loaded = load(std::move(in));
  EXPECT_EQ(reads, 4) << "read again before it counts as unreadable";
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_NE(loaded.warnings[0].find("n'a pas pu être mis de côté"), std::string::npos) << loaded.warnings[0];
  EXPECT_TRUE(loaded.store->presets_snapshot().presets.empty());

  auto change = [](PresetsFile& file) -> std::expected<void, std::string> {
    file.presets.push_back(Preset{.id = "new", .name = "Nouvelle", .game = "g", .created_at_ms = 1});
    return {};
  };
  auto refused = loaded.store->change(change);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Impossible d'enregistrer les scènes : ")) << refused.error();
  EXPECT_EQ(read_file(path()), original);
  EXPECT_TRUE(loaded.store->presets_snapshot().presets.empty());

  // Once the file can be moved out of the way, the save goes on and the file survives aside.
  for (const fs::path& blocker : blockers) fs::remove_all(blocker);
  auto saved = loaded.store->change(change);
  ASSERT_TRUE(saved) << saved.error();
  bool kept_aside = false;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().starts_with("presets.json.bak-"))
      kept_aside |= read_file(entry.path()) == original;
  }
  EXPECT_TRUE(kept_aside);
  EXPECT_EQ(read_presets_file(read_file(path())).value().presets.at(0).id, "new");
}

}  // namespace load_test
}  // namespace trovalen::presets
