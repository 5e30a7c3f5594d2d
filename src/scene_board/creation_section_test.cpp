#include "scene_board/creation_section.h"

#include "base/clock.h"
#include "base/json.h"
#include "creations/editing.h"
#include "fakes/temp_dir.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"
#include "scene_board/bundles.h"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace trovalen::scene_board::creation_section_tests {
namespace {

namespace bj = boost::json;
using creations::Creation;
using creations::Element;
using trovalen::testing::TempDir;

presets::Rule rule_of(std::string id) {
  presets::Rule rule;
  rule.id = std::move(id);
  rule.name = rule.id;
  rule.trigger = presets::Follow{};
  return rule;
}

Element text_element(std::string id, std::string text) {
  Element element;
  element.id = std::move(id);
  element.kind.value = creations::TextKind{std::move(text)};
  return element;
}

Element grid_element(std::string id, std::string scene, std::map<std::string, creations::CaseEdit> cases) {
  Element element;
  element.id = std::move(id);
  creations::GridKind grid;
  grid.scene = std::move(scene);
  grid.cases = std::move(cases);
  element.kind.value = std::move(grid);
  return element;
}

Element image_element(std::string id, std::string file) {
  Element element;
  element.id = std::move(id);
  element.kind.value = creations::ImageKind{.file = std::move(file)};
  return element;
}

TEST(ImportedPictureNames, WhichNamesAreEmptied) {
  struct Case {
    std::string_view name;
    bool imported;
  };
  const Case cases[] = {
      {"f-0123456789abcdef.png", true},  {"f-0123456789ABCDEF.webp", true},     {"f-0123456789abcdef.jpg", true},
      {"f-0123456789abcdef.gif", true},  {"f-0123456789abcdef.jpeg", false},    {"f-0123456789abcdef.PNG", false},
      {"f-0123456789abcde.png", false},  {"f-0123456789abcdef.png.png", false}, {"b-0123456789ab.png", false},
      {"f-0123456789abcdeg.png", false}, {"f-0123456789abcdef", false},         {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_imported_picture_name(c.name), c.imported) << c.name;
    Json value = bj::object{{"f-0123456789abcdef.png", c.name}, {"list", bj::array{c.name, 3, nullptr}}};
    EXPECT_EQ(clear_imported_picture_names(value), c.imported ? 2u : 0u) << c.name;
    EXPECT_EQ(value.at("list").at(0).as_string(), c.imported ? std::string_view() : c.name);
    EXPECT_TRUE(value.as_object().contains("f-0123456789abcdef.png")) << "member names are never touched";
  }
}

// A scene with rules a, b, c (b twice: the later position wins).
const std::vector<presets::Rule> kRules = {rule_of("a"), rule_of("b"), rule_of("c"), rule_of("b")};

TEST(CreationSectionExport, MembersGridRewritingAndEmptiedPictures) {
  Creation main;
  main.key = "11111111";
  main.name = "Ma page";
  main.format = creations::PageFormat::portrait;
  std::size_t emptied = 0;
  Json plain = bundle_creation_section(main, nullptr, "s1", kRules, emptied);
  EXPECT_EQ(bj::serialize(plain), R"({"name":"Ma page","format":"portrait","elements":[]})");
  EXPECT_EQ(emptied, 0u);

  creations::CaseEdit pictured{.image = "f-00000000000000aa.png"};
  main.elements = {
      grid_element("g1", "s1", {{"a", pictured}, {"c", {}}, {"gone", pictured}, {"b", {}}}),
      grid_element("g2", "other", {{"a", pictured}}),
      image_element("i1", "f-00000000000000aa.png"),
      image_element("i2", "b-0123456789ab.png"),
      text_element("t1", "f-00000000000000bb.webp"),
  };
  main.look = {.bg_blur = 4, .vignette = 0, .vignette_size = 50};
  Creation win;
  win.key = "22222222";
  win.win_of = main.key;
  win.elements = {image_element("w1", "f-00000000000000cc.gif")};
  emptied = 0;
  const Json section = bundle_creation_section(main, &win, "s1", kRules, emptied);
  const bj::object& object = section.as_object();
  EXPECT_EQ(object.at("look"), (bj::object{{"bg_blur", 4}, {"vignette", 0}, {"vignette_size", 50}}));
  EXPECT_FALSE(object.contains("win_look")) << "a WIN page with the default look";
  EXPECT_FALSE(object.contains("key"));
  const bj::array& elements = object.at("elements").as_array();
  ASSERT_EQ(elements.size(), 5u);
  const bj::object& bound = elements[0].at("kind").as_object();
  EXPECT_EQ(bound.at("scene"), "@scene");
  const bj::object& bound_cases = bound.at("cases").as_object();
  EXPECT_EQ(bound_cases.size(), 3u);
  EXPECT_EQ(bound_cases.at("r0").at("image"), "");
  EXPECT_TRUE(bound_cases.contains("r2"));
  EXPECT_TRUE(bound_cases.contains("r3")) << "the later of two rules sharing an id";
  const bj::object& other = elements[1].at("kind").as_object();
  EXPECT_EQ(other.at("scene"), "other");
  EXPECT_TRUE(other.at("cases").as_object().contains("a"));
  EXPECT_EQ(elements[2].at("kind").at("file"), "");
  EXPECT_EQ(elements[3].at("kind").at("file"), "b-0123456789ab.png");
  EXPECT_EQ(elements[4].at("kind").at("text"), "");
  EXPECT_EQ(object.at("win").at(0).at("kind").at("file"), "");
  // r0 and a of the other grid, the image, the text, the WIN page: the dropped case is not counted.
  EXPECT_EQ(emptied, 5u);
  // The written elements are the store's own: they read back.
  EXPECT_TRUE(parse_bundle_creation_elements(object.at("win")));
}

TEST(CreationSectionImport, ElementsRelinkedAndPictureNamesChecked) {
  const std::vector<presets::Rule> rules = {rule_of("x"), rule_of("y")};
  // Written as the store writes them, then given the names a hand-made bundle may carry.
  Element card;
  card.id = "c1";
  creations::CaseKind case_kind;
  case_kind.picture = "/etc/passwd";
  case_kind.look.value = creations::FrameLook{"..\\..\\a.png"};
  card.kind.value = case_kind;
  Json given = json::to_json(std::vector<Element>{
      grid_element(
          "g1", "@scene",
          {{"r0", {.image = "../../presets.json"}}, {"r7", {}}, {"r01", {.text = "second"}}, {"r1", {.text = "last"}}}),
      grid_element("g2", "s9", {{"r0", {}}}), image_element("i1", "../x.png"),
      image_element("i2", "b-0123456789ab.png"), image_element("i3", "f-0123456789abcdef.png"), card});
  auto elements = read_bundle_elements(given, "new-scene", rules);
  ASSERT_TRUE(elements) << parse_bundle_creation_elements(given).error();
  ASSERT_EQ(elements->size(), 6u);
  const auto& bound = std::get<creations::GridKind>(elements->at(0).kind.value);
  EXPECT_EQ(bound.scene, "new-scene");
  ASSERT_EQ(bound.cases.size(), 2u);
  EXPECT_EQ(bound.cases.at("x").image, "");
  EXPECT_EQ(bound.cases.at("y").text, "last") << "r1 replaces r01";
  const auto& other = std::get<creations::GridKind>(elements->at(1).kind.value);
  EXPECT_EQ(other.scene, "s9");
  EXPECT_TRUE(other.cases.contains("r0"));
  EXPECT_EQ(std::get<creations::ImageKind>(elements->at(2).kind.value).file, "");
  EXPECT_EQ(std::get<creations::ImageKind>(elements->at(3).kind.value).file, "b-0123456789ab.png");
  EXPECT_EQ(std::get<creations::ImageKind>(elements->at(4).kind.value).file, "f-0123456789abcdef.png");
  const auto& read_case = std::get<creations::CaseKind>(elements->at(5).kind.value);
  EXPECT_EQ(read_case.picture, "");
  EXPECT_EQ(std::get<creations::FrameLook>(read_case.look.value).file, "");

  // All or nothing, and only arrays.
  EXPECT_FALSE(read_bundle_elements(bj::object{}, "s", rules));
  EXPECT_FALSE(read_bundle_elements(bj::array{bj::object{}, bj::object{{"opacity", 256}}}, "s", rules));
  EXPECT_FALSE(read_bundle_elements(bj::array{bj::object{{"kind", bj::object{{"type", "video"}}}}}, "s", rules));
  EXPECT_TRUE(read_bundle_elements(bj::array{}, "s", rules)->empty());
}

TEST(CreationSectionImport, PageLookFallsBackWhole) {
  struct Case {
    const char* look;
    creations::PageLook expected;
  };
  const Case cases[] = {
      {R"({"bg_blur": 3, "vignette": 2, "vignette_size": 9})", {3, 2, 9}},
      {R"({"vignette": 7, "other": true})", {0, 7, 50}},
      {R"([1, 2])", {1, 2, 50}},
      {R"({"bg_blur": 300, "vignette": 1})", {}},
      {R"({"bg_blur": -1})", {}},
      {R"({"bg_blur": 1.5})", {}},
      {R"("x")", {}},
      {R"([1, 2, 3, 4])", {}},
  };
  for (const Case& c : cases) {
    bj::object section{{"look", *json::parse_strict(c.look)}};
    EXPECT_EQ(read_bundle_page_look(section, "look"), c.expected) << c.look;
  }
  EXPECT_EQ(read_bundle_page_look(bj::object{}, "win_look"), creations::PageLook{});
}

// Two installations: the scenes and creations of each in their own data folder.
struct Installation {
  TempDir dir;
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<creations::CreationsStore> store;
  std::atomic<int> next_id{0x30000000};
  creations::EditContext edit;
  std::shared_ptr<BoardBundles> bundles;

  explicit Installation(presets::PresetsFile file = {}) {
    presets::SceneStoreParts parts;
    parts.path = dir / "presets.json";
    parts.action_ids["minecraft"];
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), std::move(file));
    std::filesystem::create_directories(dir / "c");
    store = std::make_shared<creations::CreationsStore>(
        creations::StoreFolders{.file = dir / "c" / "creations.json", .images_dir = dir / "c" / "creation-images"},
        creations::CreationList{}, creations::LoadState{});
    edit = {.store = store, .clock = std::make_shared<ManualClock>(1000), .new_id = [this] {
              return fmt::format("{:08x}", next_id++);
            }};
    bundles = std::make_shared<BoardBundles>(scenes, std::make_shared<presets::SceneFileBundles>(scenes), edit);
  }

  std::vector<std::string> import(const std::string& text) {
    auto imported = presets::import_scene_file(*scenes, text, nullptr);
    EXPECT_TRUE(imported) << imported.error();
    return imported ? bundles->import_scene_bundle(*imported, text) : std::vector<std::string>{};
  }
};

presets::PresetsFile one_scene() {
  presets::PresetsFile file;
  file.presets = {presets::Preset{
      .id = "s1", .name = "Scène", .game = "minecraft", .rules = {rule_of("a"), rule_of("b"), rule_of("c")}}};
  return file;
}

TEST(SceneBundleCreation, ExportRefusalsAndTheFirstWinPage) {
  Installation here(one_scene());
  auto main = creations::create_creation(here.edit, "Principale", creations::PageFormat::paysage);
  ASSERT_TRUE(main);
  auto first_win = creations::add_win_page(here.edit, main->key, {text_element("w1", "premier")});
  ASSERT_TRUE(first_win);
  // A second page naming the same owner, as a hand-edited file may hold: the first in store order wins.
  ASSERT_TRUE(here.store->edit([&](creations::CreationList& list) -> creations::Edited<bool> {
    Creation again = *first_win;
    again.key = "99999999";
    again.elements = {text_element("w2", "second")};
    list.push_back(again);
    return true;
  }));

  EXPECT_EQ(here.bundles->export_scene_bundle("s1", std::string_view("ffffffff")).error(), "Création introuvable.");
  EXPECT_EQ(here.bundles->export_scene_bundle("s1", std::string_view(first_win->key)).error(),
            "Choisis la création elle-même (sa page principale).");
  EXPECT_EQ(here.bundles->export_scene_bundle("nope", std::string_view(main->key)).error(), "Scène introuvable");
  const std::string none = *here.bundles->export_scene_bundle("s1", std::string_view(""));
  EXPECT_FALSE(json::parse_strict(none)->at("scene").as_object().contains("creation"));

  const std::string text = *here.bundles->export_scene_bundle("s1", std::string_view(main->key));
  const Json document = *json::parse_strict(text);
  const bj::object& section = document.at("scene").at("creation").as_object();
  EXPECT_EQ(section.at("win").at(0).at("kind").at("text"), "premier");
  EXPECT_LT(text.find("\"creation\""), text.find("\"game\""));
  const std::size_t at = text.find("\"creation\"");
  EXPECT_LT(text.find("\"elements\"", at), text.find("\"format\"", at));
}

TEST(SceneBundleCreation, RoundTripIntoAnotherDataFolder) {
  Installation here(one_scene());
  auto main = creations::create_creation(here.edit, "Mon design", creations::PageFormat::portrait);
  ASSERT_TRUE(main);
  Creation filled = *main;
  filled.look = {.bg_blur = 2, .vignette = 3, .vignette_size = 40};
  filled.elements = {grid_element("00000001", "s1", {{"a", {.text = "A"}}, {"c", {.text = "C"}}}),
                     image_element("00000002", "f-0123456789abcdef.png")};
  ASSERT_TRUE(creations::save_creation(here.edit, filled));
  auto win = creations::add_win_page(here.edit, main->key, {text_element("00000003", "Victoire")});
  ASSERT_TRUE(win);
  Creation win_looked = *win;
  win_looked.look = {.bg_blur = 9, .vignette = 0, .vignette_size = 50};
  ASSERT_TRUE(creations::save_creation(here.edit, win_looked));
  auto exported = here.bundles->export_scene_bundle_with_notes("s1", std::string_view(main->key));
  ASSERT_TRUE(exported) << exported.error();
  ASSERT_EQ(exported->notes.size(), 1u);
  EXPECT_EQ(exported->notes[0],
            "« Mon design » : 1 image importée depuis ce PC ne voyage pas avec la scène (les images de la Bibliothèque "
            "d'images, oui). Remets-la après l'import.");
  const std::string& text = exported->text;

  Installation there;
  const std::vector<std::string> notes = there.import(text);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Création d'overlay « Mon design » ajoutée avec la scène (onglet Création d'overlay).");
  const presets::Preset scene = there.scenes->presets_snapshot().presets.at(0);
  const creations::CreationList list = there.store->list_creations();
  ASSERT_EQ(list.size(), 2u);
  const Creation& added = list[0];
  EXPECT_EQ(added.name, "Mon design");
  EXPECT_EQ(added.format, creations::PageFormat::portrait);
  EXPECT_EQ(added.look, filled.look);
  ASSERT_EQ(added.elements.size(), 2u);
  const auto& grid = std::get<creations::GridKind>(added.elements[0].kind.value);
  EXPECT_EQ(grid.scene, scene.id);
  ASSERT_EQ(grid.cases.size(), 2u);
  EXPECT_EQ(grid.cases.at(scene.rules.at(0).id).text, "A");
  EXPECT_EQ(grid.cases.at(scene.rules.at(2).id).text, "C");
  EXPECT_EQ(std::get<creations::ImageKind>(added.elements[1].kind.value).file, "");
  EXPECT_EQ(list[1].win_of, added.key);
  EXPECT_EQ(list[1].look, win_looked.look);
  EXPECT_EQ(std::get<creations::TextKind>(list[1].elements.at(0).kind.value).text, "Victoire");
}

std::string bundle_with_creation(std::string_view creation) {
  return fmt::format(R"({{"format": "trovalen-scene", "version": 1, "scene": {{"name": "N", "game": "minecraft",
    "rules": [], "creation": {}}}}})",
                     creation);
}

TEST(SceneBundleCreation, ImportNotes) {
  struct Case {
    const char* creation;
    const char* note;
    std::size_t creations_after;
  };
  const Case cases[] = {
      {R"({"name": "", "elements": []})",
       "Création d'overlay « Mon overlay » ajoutée avec la scène (onglet Création d'overlay).", 1},
      {R"({"elements": [], "win": []})",
       "Création d'overlay « Overlay de la scène » ajoutée avec la scène (onglet Création d'overlay).", 2},
      {R"({"name": "X", "elements": {}})", "Création d'overlay de la scène non ajoutée (création illisible).", 0},
      {R"({})", "Création d'overlay de la scène non ajoutée (création illisible).", 0},
      {R"({"name": "X", "elements": [{"w": -1}]})", "Création d'overlay de la scène non ajoutée (création illisible).",
       0},
      {R"({"name": "X", "elements": [], "win": 5, "look": {"bg_blur": 300}})",
       "Création d'overlay « X » ajoutée avec la scène (onglet Création d'overlay).", 1},
  };
  for (const Case& c : cases) {
    Installation there;
    const std::vector<std::string> notes = there.import(bundle_with_creation(c.creation));
    ASSERT_EQ(notes.size(), 1u) << c.creation;
    EXPECT_EQ(notes[0], c.note) << c.creation;
    EXPECT_EQ(there.store->list_creations().size(), c.creations_after) << c.creation;
    for (const Creation& page : there.store->list_creations()) EXPECT_EQ(page.look, creations::PageLook{});
  }
}

TEST(SceneBundleCreation, ImportAtTheCreationsLimit) {
  Installation there;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(creations::create_creation(there.edit, "p", creations::PageFormat::paysage));
  const std::vector<std::string> notes = there.import(bundle_with_creation(R"({"name": "X", "elements": []})"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Création d'overlay de la scène non ajoutée (50 créations au maximum.).");
  EXPECT_EQ(there.store->list_creations().size(), 50u);
}

TEST(SceneBundleCreation, CreationAddedWithoutItsWinPageIsNotReportedAsNotAdded) {
  Installation there;
  // The third save (create, fill, then the WIN page) cannot be written: its folder is gone.
  int saves = 0;
  const std::filesystem::path folder = there.dir / "c";
  there.store->set_change_hook([&](const creations::CreationList&) {
    if (++saves == 2) {
      std::filesystem::remove_all(folder);
      std::ofstream(folder.string()) << "x";
    }
  });
  const std::vector<std::string> notes =
      there.import(bundle_with_creation(R"({"name": "X", "elements": [], "win": []})"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(
      notes[0].starts_with("Création d'overlay « X » ajoutée avec la scène, sans sa page WIN (Créations non "
                           "enregistrées : "))
      << notes[0];
  const creations::CreationList list = there.store->list_creations();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "X");
}

TEST(SceneBundleCreation, WithoutACreationsStore) {
  Installation here(one_scene());
  BoardBundles bare(here.scenes, std::make_shared<presets::SceneFileBundles>(here.scenes));
  EXPECT_EQ(bare.export_scene_bundle("s1", std::string_view("11111111")).error(), "Création introuvable.");
  auto imported = presets::import_scene_file(*here.scenes, bundle_with_creation(R"({"elements": []})"), nullptr);
  ASSERT_TRUE(imported);
  const auto notes = bare.import_scene_bundle(*imported, bundle_with_creation(R"({"elements": []})"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].starts_with("Création d'overlay de la scène non ajoutée (")) << notes[0];
}

}  // namespace
}  // namespace trovalen::scene_board::creation_section_tests
