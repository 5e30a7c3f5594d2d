#include "creation_kit/grid_cases.h"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::creations::grid_cases_test {
namespace {

namespace bj = boost::json;

presets::Rule rule_of(std::string id, presets::Trigger trigger, bool enabled = true) {
  presets::Rule rule;
  rule.id = std::move(id);
  rule.name = rule.id;
  rule.enabled = enabled;
  rule.trigger = std::move(trigger);
  return rule;
}

presets::Preset scene_of(std::string id, std::vector<presets::Rule> rules,
                         std::optional<boards::SceneOverlay> board = std::nullopt) {
  presets::Preset scene;
  scene.id = std::move(id);
  scene.name = "Ma scène";
  scene.game = "minecraft";
  scene.rules = std::move(rules);
  if (board) scene.overlay = board_view::carried_board_settings(*board);
  return scene;
}

// The catalogue knows the Rose (5655) and the Lion (6369).
board_view::BoardLookups lookups() {
  return {.gifts = [](std::uint64_t id) -> std::optional<board_view::GiftInfo> {
            if (id == 5655) return board_view::GiftInfo{.name = "Rose", .diamonds = 1, .image = "/o/gift/5655"};
            if (id == 6369) return board_view::GiftInfo{.name = "Lion", .diamonds = 29999, .image = "/o/gift/6369"};
            return std::nullopt;
          },
          .actions = {}};
}

std::string rows_text(const presets::PresetsFile& scenes, std::string_view id) {
  auto rows = grid_case_rows(scenes, id, lookups());
  return rows ? bj::serialize(grid_case_rows_json(*rows)) : std::string("none");
}

// One scene per trigger kind and setting; each row's whole JSON text is compared, so the order of
// the keys and which keys are left out are checked with the values.
TEST(GridCaseRows, RowsOfOneScene) {
  boards::SceneOverlay placed;
  placed.key = "0a1b2c3d";
  placed.items["rose"].gift_x = 10;
  placed.items["rose"].gift_y = 20;
  placed.items["rose"].gift_scale = 90;
  placed.items["rose"].image = "f-0123456789abcdef.png";
  placed.items["rose"].text = "Merci !";
  placed.items["rose"].image_scale = 300;
  placed.items["rose"].image_outline = true;
  placed.items["rose"].image_outline_color = "#ff0000";
  placed.items["rose"].image_outline_px = 3;
  placed.items["rose"].text_pos = "bas";
  placed.items["rose"].text_x = 5;
  placed.items["rose"].text_y = 6;
  placed.items["rose"].gift2 = "gift:6369";
  placed.items["rose"].gift2_x = 40;

  struct Case {
    const char* what;
    presets::Preset scene;
    const char* id;
    std::string expected;
  };
  boards::SceneOverlay hiding;
  hiding.key = "0a1b2c3d";
  hiding.items["f"].hidden = true;

  const std::vector<Case> cases = {
      {"an id that no scene has", scene_of("s1", {rule_of("r", presets::Follow{})}), "s2", "none"},
      {"the id compared exactly", scene_of("s1", {rule_of("r", presets::Follow{})}), " s1", "none"},
      {"an empty id", scene_of("s1", {rule_of("r", presets::Follow{})}), "", "none"},
      {"every rule disabled",
       scene_of("s1", {rule_of("a", presets::Follow{}, false), rule_of("b", presets::Share{}, false)}), "s1", "[]"},
      {"no board settings: the eight keys alone", scene_of("s1", {rule_of("f", presets::Follow{})}), "s1",
       R"([{"rule":"f","icon":"follow","gift_id":null,"name":"Follow","coins":null,"text":"Follow",)"
       R"("custom":null,"hidden":false}])"},
      {"a case the board hides", scene_of("s1", {rule_of("f", presets::Follow{})}, hiding), "s1",
       R"([{"rule":"f","icon":"follow","gift_id":null,"name":"Follow","coins":null,"text":"Follow",)"
       R"("custom":null,"hidden":true}])"},
      {"an exact gift with its id",
       scene_of("s1", {rule_of("g", presets::GiftExact{.gift_id = 5655, .gift_name = std::nullopt})}), "s1",
       R"([{"rule":"g","icon":"gift","gift_id":5655,"name":"Rose","coins":1,"text":"Rose",)"
       R"("custom":null,"hidden":false}])"},
      {"an exact gift naming no id",
       scene_of("s1", {rule_of("g", presets::GiftExact{.gift_id = std::nullopt, .gift_name = "Mystère"})}), "s1",
       R"([{"rule":"g","icon":"gift","gift_id":null,"name":"Mystère","coins":null,"text":"Mystère",)"
       R"("custom":null,"hidden":false}])"},
      {"a threshold priced, disabled rules left out",
       scene_of("s1", {rule_of("off", presets::Follow{}, false), rule_of("t", presets::GiftThreshold{100})}), "s1",
       R"([{"rule":"t","icon":"coins","gift_id":null,"name":"Cadeau ≥ 100 pièces","coins":100,)"
       R"("text":"Cadeau ≥ 100 pièces","custom":null,"hidden":false}])"},
      {"the board's settings passed through",
       scene_of("s1", {rule_of("rose", presets::GiftExact{.gift_id = 5655, .gift_name = std::nullopt})}, placed), "s1",
       R"([{"rule":"rose","icon":"gift","gift_id":5655,"name":"Rose","coins":1,"text":"Merci !",)"
       R"("custom":"/o/scene-image/0a1b2c3d/f-0123456789abcdef.png","hidden":false,"gift_x":10,"gift_y":20,)"
       R"("gift_scale":90,"gift2":{"rule":"gift:6369","icon":"gift","image":"/o/gift/6369","name":"Lion","x":40},)"
       R"("image_scale":300,"image_outline":["#ff0000",3],"text_pos":"bas","text_x":5,"text_y":6}])"},
  };
  for (const Case& c : cases) {
    presets::PresetsFile scenes;
    scenes.presets.push_back(c.scene);
    EXPECT_EQ(rows_text(scenes, c.id), c.expected) << c.what;
  }
}

TEST(GridCaseRows, FirstSceneOfTwinIdsAnswers) {
  presets::PresetsFile scenes;
  scenes.presets.push_back(scene_of("s1", {rule_of("first", presets::Share{})}));
  scenes.presets.push_back(scene_of("s1", {rule_of("second", presets::Subscribe{})}));
  auto rows = grid_case_rows(scenes, "s1", lookups());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1U);
  EXPECT_EQ((*rows)[0].rule, "first");
}

// A rule that another rule's case shows as its second gift has no case of its own, and the rows
// after it keep their order.
TEST(GridCaseRows, RuleShownInsideAnotherCaseHasNoRow) {
  boards::SceneOverlay board;
  board.key = "0a1b2c3d";
  board.items["p"].gift2 = "q";
  presets::PresetsFile scenes;
  scenes.presets.push_back(scene_of(
      "s1",
      {rule_of("p", presets::GiftExact{.gift_id = 6369, .gift_name = std::nullopt}),
       rule_of("q", presets::GiftExact{.gift_id = 5655, .gift_name = std::nullopt}), rule_of("z", presets::Follow{})},
      board));
  auto rows = grid_case_rows(scenes, "s1", lookups());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2U);
  EXPECT_EQ((*rows)[0].rule, "p");
  EXPECT_EQ((*rows)[1].rule, "z");
  ASSERT_TRUE((*rows)[0].gift2);
  EXPECT_EQ((*rows)[0].gift2->rule, "q");
  EXPECT_EQ((*rows)[0].gift2->name, "Rose");
  EXPECT_EQ((*rows)[0].gift_id, 6369U);
}

// The limit counts the rows kept: the folded rule and the disabled ones before it do not use it up.
TEST(GridCaseRows, AtMostTwoHundredRowsKept) {
  boards::SceneOverlay board;
  board.key = "0a1b2c3d";
  board.items["r000"].gift2 = "r001";
  std::vector<presets::Rule> rules;
  rules.push_back(rule_of("off", presets::Follow{}, false));
  for (int i = 0; i < 250; ++i) rules.push_back(rule_of(fmt::format("r{:03}", i), presets::Follow{}));
  presets::PresetsFile scenes;
  scenes.presets.push_back(scene_of("s1", std::move(rules), board));
  auto rows = grid_case_rows(scenes, "s1", lookups());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), kMaxGridCases);
  EXPECT_EQ(rows->front().rule, "r000");
  EXPECT_EQ((*rows)[1].rule, "r002");
  EXPECT_EQ(rows->back().rule, "r200");
}

}  // namespace
}  // namespace trovalen::creations::grid_cases_test
