#include "scene_board/bundles.h"

#include "base/json.h"
#include "board_view/view.h"
#include "fakes/temp_dir.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace trovalen::scene_board::bundle_tests {
namespace {

namespace bj = boost::json;
using trovalen::testing::TempDir;

presets::Rule rule_of(std::string id) {
  presets::Rule rule;
  rule.id = std::move(id);
  rule.name = rule.id;
  rule.trigger = presets::Follow{};
  return rule;
}

// A scene "s1" with three rules (a, b, c) and a board: cases of a and c (c shows b as its second
// gift, a shows a catalogue gift), a case of a rule that is gone, pictures on two cases.
struct Fixture {
  TempDir dir;
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<BoardBundles> bundles;

  Fixture() {
    boards::SceneOverlay board = boards::default_board_settings();
    board.key = "0a1b2c3d";
    board.win_id = "win-1";
    board.title = "Mon tableau";
    board.items["a"].text = "Premier";
    board.items["a"].image = "f-0123456789abcdef.png";
    board.items["a"].gift2 = "gift:5655";
    board.items["c"].text = "Troisième";
    board.items["c"].gift2 = "b";
    board.items["gone"].text = "Parti";
    board.items["gone"].image = "f-0123456789abcdee.png";
    presets::Preset scene{
        .id = "s1", .name = "Scène", .game = "minecraft", .rules = {rule_of("a"), rule_of("b"), rule_of("c")}};
    scene.overlay = board_view::carried_board_settings(board);
    presets::PresetsFile file;
    file.presets = {scene, presets::Preset{.id = "s2", .name = "Sans tableau", .game = "minecraft"}};
    presets::SceneStoreParts parts;
    parts.path = dir / "presets.json";
    parts.action_ids["minecraft"];
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), std::move(file));
    bundles = std::make_shared<BoardBundles>(scenes, std::make_shared<presets::SceneFileBundles>(scenes));
  }
};

TEST(SceneBundleExport, BoardByRuleReferencesWithoutKeyWinOrPictures) {
  Fixture f;
  auto text = f.bundles->export_scene_bundle("s1", std::nullopt);
  ASSERT_TRUE(text) << text.error();
  const Json document = *json::parse_strict(*text);
  const bj::object& overlay = document.at("scene").at("overlay").as_object();
  EXPECT_FALSE(overlay.contains("key"));
  EXPECT_FALSE(overlay.contains("win_id"));
  EXPECT_EQ(overlay.at("title"), "Mon tableau");
  const bj::object& items = overlay.at("items").as_object();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.at("r0").at("text"), "Premier");
  EXPECT_FALSE(items.at("r0").as_object().contains("image"));
  EXPECT_FALSE(items.at("r0").as_object().contains("gift2")) << "a catalogue gift is left out";
  EXPECT_EQ(items.at("r2").at("gift2"), "r1");
  EXPECT_EQ(text->find("f-0123456789abcde"), std::string::npos);
  // Members in byte order at every level.
  EXPECT_LT(text->find("\"format\""), text->find("\"scene\""));
  EXPECT_LT(text->find("\"scene\""), text->find("\"version\""));
  EXPECT_LT(text->find("\"game\""), text->find("\"name\": \"Scène\""));
  EXPECT_LT(text->find("\"overlay\""), text->find("\"rules\""));
  EXPECT_FALSE(text->ends_with("\n"));

  auto plain = f.bundles->export_scene_bundle("s2", std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(json::parse_strict(*plain)->at("scene").as_object().contains("overlay"));
  EXPECT_EQ(f.bundles->export_scene_bundle("nope", std::nullopt).error(), "Scène introuvable");
  EXPECT_EQ(f.bundles->export_scene_bundle("s1", "abcdef12").error(), "Création introuvable.");
}

TEST(SceneBundleRoundTrip, TheBoardComesBackOnTheNewScenesRulesUnderItsOwnKey) {
  Fixture f;
  const std::string text = *f.bundles->export_scene_bundle("s1", std::nullopt);
  TempDir other;
  presets::SceneStoreParts parts;
  parts.path = other / "presets.json";
  parts.action_ids["minecraft"];
  auto scenes = std::make_shared<presets::SceneStore>(std::move(parts), presets::PresetsFile{});
  BoardBundles there(scenes, std::make_shared<presets::SceneFileBundles>(scenes));
  auto imported = presets::import_scene_file(*scenes, text, nullptr);
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_TRUE(there.import_scene_bundle(*imported, text).empty());
  const presets::Preset scene = scenes->presets_snapshot().presets.at(0);
  const boards::SceneOverlay board = *board_view::board_settings_of(scene);
  EXPECT_TRUE(boards::is_short_id(board.key));
  EXPECT_NE(board.key, "0a1b2c3d");
  EXPECT_EQ(board.win_id, "");
  EXPECT_EQ(board.title, "Mon tableau");
  const std::string a = scene.rules.at(0).id;
  const std::string b = scene.rules.at(1).id;
  const std::string c = scene.rules.at(2).id;
  ASSERT_EQ(board.items.size(), 2u);
  EXPECT_EQ(board.items.at(a).text, "Premier");
  EXPECT_EQ(board.items.at(a).image, "");
  EXPECT_EQ(board.items.at(c).gift2, b);
}

TEST(SceneBundleImport, ReferencesForeignPicturesAndUnreadableBoards) {
  const std::vector<presets::Rule> rules = {rule_of("x"), rule_of("y")};
  struct Case {
    const char* what;
    std::string reference;
    std::optional<std::string> rule;
  };
  for (const Case& c : std::vector<Case>{{"first", "r0", "x"},
                                         {"leading zeros", "r001", "y"},
                                         {"plus sign", "r+1", "y"},
                                         {"out of range", "r2", {}},
                                         {"minus", "r-1", {}},
                                         {"blank", "r 1", {}},
                                         {"sign alone", "r+", {}},
                                         {"no digits", "r", {}},
                                         {"no r", "1", {}},
                                         {"too big", "r99999999999999999999", {}}}) {
    bj::object overlay{{"items", bj::object{{c.reference, bj::object{{"text", "t"}}}}}};
    auto read = read_bundle_board_settings(overlay, rules, "0000aaaa");
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->items.size(), c.rule ? 1u : 0u) << c.what;
    if (c.rule) {
      EXPECT_TRUE(read->items.contains(*c.rule)) << c.what;
    }
  }
  // A picture name from the file is never taken, whatever it holds; a second gift that names no
  // rule goes; the file's key and WIN link are replaced.
  bj::object overlay{
      {"key", "ffffffff"},
      {"win_id", "win-9"},
      {"items", bj::object{{"r0", bj::object{{"text", "t"}, {"image", "../../presets.json"}, {"gift2", "r7"}}},
                           {"r1", bj::object{{"text", "u"}, {"image", "f-0123456789abcdef.png"}, {"gift2", "r0"}}}}}};
  auto read = read_bundle_board_settings(overlay, rules, "0000aaaa");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->key, "0000aaaa");
  EXPECT_EQ(read->win_id, "");
  EXPECT_EQ(read->items.at("x").image, "");
  EXPECT_EQ(read->items.at("x").gift2, "");
  EXPECT_EQ(read->items.at("y").image, "");
  EXPECT_EQ(read->items.at("y").gift2, "x");
  EXPECT_FALSE(read_bundle_board_settings(bj::object{{"title", 5}}, rules, "0000aaaa"));
  EXPECT_FALSE(read_bundle_board_settings(Json("x"), rules, "0000aaaa"));
}

TEST(SceneBundleImport, NotesForAnUnreadableBoardAndACreation) {
  Fixture f;
  std::string text = R"({"format": "trovalen-scene", "version": 1, "scene": {"name": "N", "game": "minecraft",
    "rules": [], "overlay": {"title": 5}, "creation": {"name": "C", "elements": []}}})";
  auto imported = presets::import_scene_file(*f.scenes, text, nullptr);
  ASSERT_TRUE(imported) << imported.error();
  const std::vector<std::string> notes = f.bundles->import_scene_bundle(*imported, text);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "Overlay de la scène non repris (illisible).");
  EXPECT_TRUE(notes[1].starts_with("Création d'overlay de la scène non ajoutée (")) << notes[1];
  // The scene has the default board settings that the import made first.
  const presets::Preset scene = f.scenes->presets_snapshot().presets.back();
  EXPECT_EQ(board_view::board_settings_of(scene)->title, boards::default_board_settings().title);

  // Nested deeper than a scene file may be: not walked, nothing taken.
  std::string deep(65, '[');
  deep += std::string(65, ']');
  const std::string nested = R"({"scene": {"overlay": {"items": )" + deep + "}}}";
  EXPECT_TRUE(f.bundles->import_scene_bundle(*imported, nested).empty());
  EXPECT_TRUE(f.bundles->import_scene_bundle(*imported, "not json").empty());
}

}  // namespace
}  // namespace trovalen::scene_board::bundle_tests

namespace trovalen::scene_board::bundle_tests {
namespace {

TEST(SceneBundleExport, NotesNameWhatStaysBehindAndWhereWebHooksGo) {
  Fixture f;
  // Two case pictures, one of them on a rule that is gone: both stay behind.
  auto noted = f.bundles->export_scene_bundle_with_notes("s1", std::nullopt);
  ASSERT_TRUE(noted) << noted.error();
  ASSERT_EQ(noted->notes.size(), 1u);
  EXPECT_EQ(noted->notes[0],
            "Overlay de la scène : 2 images personnalisées (importées depuis ce PC) ne voyagent pas avec la scène ; le "
            "reste de son design, oui.");
  EXPECT_EQ(noted->text, *f.bundles->export_scene_bundle("s1", std::nullopt));
  EXPECT_TRUE(f.bundles->export_scene_bundle_with_notes("s2", std::nullopt)->notes.empty());

  // A carried game whose web hooks hold tokens in their addresses: the hosts are named once each.
  auto extras = std::make_shared<presets::ExportSceneSlot>();
  extras->set([](std::string_view, bj::object& document) {
    document["custom_game"] =
        bj::object{{"id", "custom-1"},
                   {"name", "Mon jeu"},
                   {"actions", bj::array{bj::object{{"type", "webhook"}, {"url", "https://hooks.example.org/t/SECRET"}},
                                         bj::object{{"type", "key"}, {"binding", "F1"}},
                                         bj::object{{"type", "webhook"}, {"url", "https://hooks.example.org/other"}},
                                         bj::object{{"type", "webhook"}, {"url", "http://10.0.0.5:8080/x?token=1"}}}}};
  });
  BoardBundles with_game(f.scenes, std::make_shared<presets::SceneFileBundles>(f.scenes, extras));
  auto hooked = with_game.export_scene_bundle_with_notes("s2", std::nullopt);
  ASSERT_TRUE(hooked) << hooked.error();
  ASSERT_EQ(hooked->notes.size(), 1u);
  EXPECT_EQ(hooked->notes[0],
            "Jeu « Mon jeu » : ses web hooks appellent hooks.example.org, 10.0.0.5:8080 ; leurs adresses complètes (et "
            "les jetons qu'elles contiennent) partent avec la scène.");
  EXPECT_EQ(hooked->notes[0].find("SECRET"), std::string::npos);

  // Through the slot the scene commands hold.
  presets::SceneBundlesSlot slot;
  slot.set_fallback(std::make_shared<presets::SceneFileBundles>(f.scenes));
  EXPECT_TRUE(slot.export_scene_bundle_with_notes("s1", std::nullopt)->notes.empty());
  slot.set(f.bundles);
  EXPECT_EQ(slot.export_scene_bundle_with_notes("s1", std::nullopt)->notes.size(), 1u);
}

}  // namespace
}  // namespace trovalen::scene_board::bundle_tests
