#include "board_view/view.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace trovalen::board_view::view_tests {
namespace {

namespace bj = boost::json;

presets::Rule rule_of(std::string id, presets::Trigger trigger, std::vector<ActionRef> actions = {},
                      bool enabled = true) {
  presets::Rule rule;
  rule.id = std::move(id);
  rule.name = rule.id;
  rule.enabled = enabled;
  rule.trigger = std::move(trigger);
  rule.actions = std::move(actions);
  return rule;
}

presets::Preset scene_of(std::vector<presets::Rule> rules, std::optional<boards::SceneOverlay> board = std::nullopt) {
  presets::Preset scene;
  scene.id = "s1";
  scene.name = "Ma scène";
  scene.game = "minecraft";
  scene.rules = std::move(rules);
  if (board) scene.overlay = carried_board_settings(*board);
  return scene;
}

// The catalogue knows the Rose (5655), a gift without a name (7) and the Lion (6369).
std::optional<GiftInfo> gifts(std::uint64_t id) {
  if (id == 5655) return GiftInfo{.name = "Rose", .diamonds = 1, .image = "/o/gift/5655"};
  if (id == 7) return GiftInfo{.name = "", .diamonds = 9, .image = std::nullopt};
  if (id == 6369) return GiftInfo{.name = "Lion", .diamonds = 29999, .image = "/o/gift/6369"};
  return std::nullopt;
}

catalog::ParamDef param(std::string name, std::string label, std::optional<Json> def = std::nullopt,
                        catalog::ParamKind kind = catalog::ParamKind::int_, bool optional = false) {
  catalog::ParamDef p;
  p.name = std::move(name);
  p.label = std::move(label);
  p.kind = kind;
  p.default_value = std::move(def);
  p.optional = optional;
  return p;
}

std::optional<ActionInfo> actions(std::string_view game, std::string_view id) {
  if (game != "minecraft") return std::nullopt;
  if (id == "spawn")
    return ActionInfo{.label = "Spawn zombie", .params = {param("count", "Nombre", Json(5))}, .category = "Pas aider"};
  if (id == "heal") return ActionInfo{.label = "Soin", .params = {}, .category = " Aider "};
  if (id == "boom")
    return ActionInfo{
        .label = "Explosion",
        .params = {param("d", "Durée (s)", Json(30)), param("p", "Puissance", Json(4)),
                   param("o", "Cible", Json(9), catalog::ParamKind::int_, true), param("n", "Nombre", Json(2))},
        .category = "Chaos"};
  if (id == "nodefault")
    return ActionInfo{.label = "Sans défaut", .params = {param("n", "Nombre")}, .category = "Bonus"};
  return std::nullopt;
}

ActionRef act(std::string id, Json params = bj::object()) {
  return ActionRef{"minecraft", std::move(id), std::move(params)};
}

BoardView view_of(const presets::Preset& scene, bool include_disabled = false) {
  return scene_board_view(scene, gifts, actions, include_disabled);
}

TEST(BoardViewTriggers, EachKindGivesItsIconLabelPriceAndPicture) {
  struct Case {
    const char* what;
    presets::Trigger trigger;
    std::string icon;
    std::string name;
    std::optional<std::uint32_t> coins;
    std::optional<std::string> image;
  };
  const std::vector<Case> cases = {
      {"known gift", presets::GiftExact{5655, "ignored"}, "gift", "Rose", 1, "/o/gift/5655"},
      {"unknown gift with a name", presets::GiftExact{99, "Mon cadeau"}, "gift", "Mon cadeau", {}, {}},
      {"unknown gift without a name", presets::GiftExact{99, std::nullopt}, "gift", "Cadeau", {}, {}},
      {"known gift with an empty name", presets::GiftExact{7, "Stored"}, "gift", "Stored", 9, {}},
      {"gift without id", presets::GiftExact{std::nullopt, std::nullopt}, "gift", "Cadeau", {}, {}},
      {"any gift", presets::GiftAny{}, "gift_any", "Tout cadeau", {}, {}},
      {"threshold", presets::GiftThreshold{100}, "coins", "Cadeau ≥ 100 pièces", 100, {}},
      {"likes", presets::LikeThreshold{50}, "like", "50 likes", {}, {}},
      {"follow", presets::Follow{}, "follow", "Follow", {}, {}},
      {"share", presets::Share{}, "share", "Partage", {}, {}},
      {"subscribe", presets::Subscribe{}, "subscribe", "Abonnement", {}, {}},
      {"any comment", presets::CommentCommand{"\\S"}, "command", "Tout commentaire", {}, {}},
      {"command word", presets::CommentCommand{"(?i)^\\s*!boom(\\s|$)"}, "command", "!boom", {}, {}},
      {"escaped hyphen", presets::CommentCommand{"(?i)^\\s*!gros\\-boum(\\s|$)"}, "command", "!gros-boum", {}, {}},
      {"accented word", presets::CommentCommand{"(?i)^\\s*!été(\\s|$)"}, "command", "!été", {}, {}},
      {"empty word", presets::CommentCommand{"(?i)^\\s*!(\\s|$)"}, "command", "!iss", {}, {}},
      {"two words", presets::CommentCommand{"(?i)^\\s*!(a|b)(\\s|$)"}, "command", "!isabs", {}, {}},
      {"no letters", presets::CommentCommand{"^$.*"}, "command", "Commande", {}, {}},
  };
  for (const Case& c : cases) {
    const BoardView view = view_of(scene_of({rule_of("r", c.trigger)}));
    ASSERT_EQ(view.items.size(), 1u) << c.what;
    const BoardCase& row = view.items[0];
    EXPECT_EQ(row.icon, c.icon) << c.what;
    EXPECT_EQ(row.name, c.name) << c.what;
    EXPECT_EQ(row.coins, c.coins) << c.what;
    EXPECT_EQ(row.image, c.image) << c.what;
    EXPECT_EQ(row.default_text, c.name) << c.what << ": no action gives the trigger's label";
  }
}

TEST(BoardViewActions, SummariesQuantitiesAndFamilies) {
  struct Case {
    const char* what;
    ActionRef action;
    std::string label;
    std::optional<std::int64_t> qty;
    std::string family;
  };
  const std::vector<Case> cases = {
      {"overlay launch", ActionRef{"overlay", "x", {}}, "Lancer l'overlay", {}, "overlay"},
      {"unknown action", act("nope"), "nope", {}, "autre"},
      {"default count", act("spawn"), "Spawn zombie", 5, "gene"},
      {"given count", act("spawn", bj::object{{"count", 3}}), "Spawn zombie", 3, "gene"},
      {"count as text", act("spawn", bj::object{{"count", " 2.5 "}}), "Spawn zombie", 3, "gene"},
      {"count below one", act("spawn", bj::object{{"count", 0.4}}), "Spawn zombie", {}, "gene"},
      {"unreadable count falls back to the default", act("spawn", bj::object{{"count", "x"}}), "Spawn zombie", 5,
       "gene"},
      {"skipped labels and optional", act("boom"), "Explosion", 2, "chaos"},
      {"trimmed category", act("heal"), "Soin", {}, "aide"},
      {"no default", act("nodefault"), "Sans défaut", {}, "autre"},
      {"infinite count", act("spawn", bj::object{{"count", "inf"}}), "Spawn zombie", {}, "gene"},
      // A count at or beyond 2^63 would convert to a 64-bit integer undefined: it is clamped.
      {"huge count is clamped", act("spawn", bj::object{{"count", 1e300}}), "Spawn zombie",
       std::numeric_limits<std::int64_t>::max(), "gene"},
      {"count of exactly 2^63", act("spawn", bj::object{{"count", 9223372036854775808.0}}), "Spawn zombie",
       std::numeric_limits<std::int64_t>::max(), "gene"},
  };
  for (const Case& c : cases) {
    const BoardAction summary = board_action_summary(c.action, actions);
    EXPECT_EQ(summary.label, c.label) << c.what;
    EXPECT_EQ(summary.qty, c.qty) << c.what;
    EXPECT_EQ(summary.family, c.family) << c.what;
  }
}

TEST(BoardViewTexts, ActionTextsCaseTextsAndTheLimit) {
  const std::string long_label(100, 'a');
  presets::Preset scene =
      scene_of({rule_of("a", presets::Follow{},
                        {act("spawn", bj::object{{"count", 3}}), act("heal"), act("spawn", bj::object{{"count", 1}})}),
                rule_of("b", presets::Follow{}, {ActionRef{"minecraft", long_label, {}}}),
                rule_of("c", presets::Follow{}), rule_of("d", presets::Follow{})});
  boards::SceneOverlay board = boards::default_board_settings();
  board.items["c"].text = "  Mot  ";
  board.items["d"].text = "   ";
  scene.overlay = carried_board_settings(board);
  const BoardView view = view_of(scene);
  EXPECT_EQ(view.items[0].default_text, "3× Spawn zombie, Soin, Spawn zombie");
  EXPECT_EQ(view.items[1].default_text, std::string(80, 'a'));
  EXPECT_EQ(view.items[2].text, "Mot");
  EXPECT_EQ(view.items[3].text, "Follow");
}

TEST(BoardViewCards, PlaceLookAndOwnPicture) {
  boards::SceneOverlay board = boards::default_board_settings();
  board.key = "0a1b2c3d";
  boards::ItemSettings& a = board.items["a"];
  a.side = "Gauche";
  a.pos = -3;
  a.image_outline = true;
  a.image = "f-0123456789abcdef.png";
  a.text_pos = "dessus";
  boards::ItemSettings& b = board.items["b"];
  b.side = "droite";
  b.image_outline_color = "#123456";  // no outline: no member
  b.image = "photo.png";              // not a stored name: no picture
  const BoardView view = view_of(scene_of({rule_of("a", presets::Follow{}), rule_of("b", presets::Follow{})}, board));
  EXPECT_EQ(view.items[0].side, "auto");
  EXPECT_EQ(view.items[0].pos, -3);
  EXPECT_EQ(view.items[0].image_outline, (std::pair<std::string, std::uint8_t>{"#ffffff", 4}));
  EXPECT_EQ(view.items[0].custom, "/o/scene-image/0a1b2c3d/f-0123456789abcdef.png");
  EXPECT_EQ(view.items[0].text_pos, "dessus");
  EXPECT_EQ(view.items[1].side, "droite");
  EXPECT_FALSE(view.items[1].image_outline);
  EXPECT_FALSE(view.items[1].custom);

  // A key that is not a board key never makes a picture address.
  board.key = "0A1B2C3D";
  presets::Preset upper = scene_of({rule_of("a", presets::Follow{})});
  upper.overlay = carried_board_settings(board);
  EXPECT_FALSE(view_of(upper).items[0].custom);
}

TEST(BoardViewSecondLogos, FoldingKeepsOneHostPerRule) {
  boards::SceneOverlay board = boards::default_board_settings();
  board.items["p"].gift2 = "q";
  board.items["p"].gift2_x = 40;
  board.items["q"].gift2 = "p";
  board.items["r"].gift2 = "q";
  board.items["g"].gift2 = "gift:6369";
  board.items["self"].gift2 = "self";
  board.items["lost"].gift2 = "nobody";
  const BoardView view = view_of(scene_of(
      {rule_of("p", presets::Follow{}), rule_of("q", presets::GiftExact{5655, {}}), rule_of("r", presets::Share{}),
       rule_of("g", presets::Follow{}), rule_of("self", presets::Follow{}), rule_of("lost", presets::Follow{})},
      board));
  ASSERT_TRUE(view.items[0].gift2);
  EXPECT_EQ(view.items[0].gift2->rule, "q");
  EXPECT_EQ(view.items[0].gift2->name, "Rose");
  EXPECT_EQ(view.items[0].gift2->image, "/o/gift/5655");
  EXPECT_EQ(view.items[0].gift2->x, 40);
  EXPECT_EQ(view.items[1].inside, "p");
  EXPECT_FALSE(view.items[1].gift2) << "a folded case shows nothing";
  EXPECT_FALSE(view.items[2].gift2) << "a rule folds into one case only";
  ASSERT_TRUE(view.items[3].gift2);
  EXPECT_EQ(view.items[3].gift2->rule, "gift:6369");
  EXPECT_EQ(view.items[3].gift2->name, "Lion");
  EXPECT_EQ(view.items[3].gift2->icon, "gift");
  EXPECT_FALSE(view.items[4].gift2);
  EXPECT_FALSE(view.items[5].gift2);
}

TEST(BoardViewSwitchedOff, OnlyInTheEditorAndPreviewAndNeverAHost) {
  boards::SceneOverlay board = boards::default_board_settings();
  board.items["off"].gift2 = "on";
  board.items["on"].gift2 = "off";
  const presets::Preset scene =
      scene_of({rule_of("off", presets::Follow{}, {}, false), rule_of("on", presets::Share{})}, board);
  const BoardView live = view_of(scene, false);
  ASSERT_EQ(live.items.size(), 1u);
  EXPECT_EQ(live.items[0].rule, "on");
  const BoardView editor = view_of(scene, true);
  ASSERT_EQ(editor.items.size(), 2u);
  EXPECT_TRUE(editor.items[0].disabled);
  EXPECT_FALSE(editor.items[0].gift2) << "a switched-off case shows no second logo";
  EXPECT_EQ(editor.items[0].inside, "on") << "but can be folded into another";
}

TEST(BoardViewJson, MemberOrderAndOmissions) {
  const BoardView view = view_of(scene_of({rule_of("r", presets::Follow{})}));
  const std::string text = serialize_scene_board_view(view);
  EXPECT_NE(
      text.find(
          R"("items":[{"rule":"r","icon":"follow","image":null,"name":"Follow","coins":null,"text":"Follow","default_text":"Follow","hidden":false,"side":"auto"}])"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("sample"), std::string::npos);
  EXPECT_TRUE(text.starts_with(R"({"scene":"s1","name":"Ma scène","settings":{)")) << text;

  BoardView sample = view;
  sample.sample = true;
  sample.items[0].actions = {{"A", 3, "aide"}, {"B", std::nullopt, "autre"}};
  sample.items[0].pos = 2;
  sample.items[0].disabled = true;
  sample.items[0].gift2 = BoardGift2{.rule = "q", .name = "Q", .icon = "like", .scale = 30};
  const std::string written = serialize_scene_board_view(sample);
  EXPECT_NE(
      written.find(
          R"("side":"auto","pos":2,"disabled":true,"gift2":{"rule":"q","icon":"like","image":null,"name":"Q","scale":30},"actions":[{"label":"A","qty":3,"family":"aide"},{"label":"B","family":"autre"}]}],"sample":true})"),
      std::string::npos)
      << written;
}

// The view's text is laid out without its document: it must stay, byte for byte, the document's
// text, with every optional field set and unset and text that must be escaped.
TEST(BoardViewJson, TheTextIsTheDocumentsTextByteForByte) {
  BoardView view = view_of(scene_of({rule_of("r", presets::Follow{}), rule_of("s", presets::Follow{})}));
  ASSERT_EQ(view.items.size(), 2u);
  BoardCase& full = view.items[0];
  full.name = "Léa \"la\" \\ / \n\t\x01\x7f ✨";
  full.image = "/o/gift/1";
  full.coins = 4'294'967'295u;
  full.custom = "à\u2028";
  full.pos = -3;
  full.disabled = true;
  full.gift_x = 0;
  full.gift_y = 255;
  full.gift_scale = 30;
  full.gift2 = BoardGift2{.rule = "gift:5655", .name = "Rose", .image = "/o/gift/5655", .icon = "gift", .x = 1, .y = 2};
  full.inside = "s";
  full.image_scale = 65535;
  full.image_outline = std::pair<std::string, std::uint8_t>{"#ffffff", 4};
  full.text_pos = "haut";
  full.text_x = 10;
  full.text_y = 90;
  full.actions = {{"A", -1, "aide"}, {"B", std::nullopt, "autre"}};
  for (const bool sample : {false, true}) {
    view.sample = sample;
    EXPECT_EQ(serialize_scene_board_view(view), boost::json::serialize(board_view_json(view)));
  }
}

TEST(BoardViewPage, PagesGetNoHiddenFoldedCasesActionsOrCardSettings) {
  boards::SceneOverlay board = boards::default_board_settings();
  board.items["h"].hidden = true;
  board.items["p"].gift2 = "q";
  const BoardView view = page_board_view(view_of(scene_of(
      {rule_of("h", presets::Follow{}), rule_of("p", presets::Follow{}, {act("heal")}), rule_of("q", presets::Share{})},
      board)));
  ASSERT_EQ(view.items.size(), 1u);
  EXPECT_EQ(view.items[0].rule, "p");
  EXPECT_TRUE(view.items[0].actions.empty());
  EXPECT_TRUE(view.settings.items.empty());
}

TEST(BoardViewSamples, ExampleCasesFromTheCatalogueOrTheirFallbacks) {
  const BoardCase known = board_sample_gift_case(gifts, 5655, "Xxxx", 3, "Soin");
  EXPECT_EQ(known.rule, "exemple-5655");
  EXPECT_EQ(known.name, "Rose");
  EXPECT_EQ(known.coins, 1u);
  EXPECT_EQ(known.image, "/o/gift/5655");
  EXPECT_EQ(known.side, "gauche");
  const BoardCase unknown = board_sample_gift_case(gifts, 42, "Lion", 29999, "Boss");
  EXPECT_EQ(unknown.name, "Lion");
  EXPECT_EQ(unknown.coins, 29999u);
  EXPECT_FALSE(unknown.image);
  EXPECT_EQ(unknown.text, "Boss");
}

// ---- Legends -------------------------------------------------------------------------------------

screens::Item item_of(std::string id, std::string name, screens::MediaKind kind,
                      screens::ScreenTrigger::Variant trigger, bool enabled = true) {
  screens::Item item;
  item.id = std::move(id);
  item.name = std::move(name);
  item.kind = kind;
  item.enabled = enabled;
  item.trigger.value = std::move(trigger);
  return item;
}

TEST(LegendView, RowsOfEachTriggerAndDefaultTexts) {
  using T = screens::ScreenTrigger;
  using K = screens::MediaKind;
  screens::Screen screen{.id = "0000000a", .name = "Écran"};
  screens::Item sticker = item_of("st", "x", K::sticker, T::Follow{});
  sticker.display.copies = 3;
  screen.items = {item_of("m", "Intro.mp4", K::video, T::Manual{}),
                  item_of("e", "Intro.mp4", K::video, T::Gifts{}),
                  item_of("one", "clip.final.webm", K::video, T::Gifts{{5655}}),
                  item_of("three", "backup.tar.gz", K::image, T::Gifts{{5655, 42, 6369}}),
                  item_of("min", "version 1.2", K::audio, T::MinGift{100}),
                  item_of("sh", "notes.backup01", K::image, T::Share{}),
                  item_of("sub", ".mp4", K::image, T::Subscribe{}),
                  item_of("lk", "photo.", K::image, T::Likes{50}),
                  item_of("cmd", "Animation TikTok · Rose", K::tiktok, T::Command{"boum"}),
                  item_of("img", "Animation TikTok · Rose", K::image, T::Arrival{}),
                  item_of("tk", "Animation TikTok · ", K::tiktok, T::Arrival{"Léa"}),
                  sticker,
                  item_of("off", "Off.png", K::image, T::Follow{}, false)};
  const BoardView view = screen_legend_view(screen, gifts, false);
  struct Row {
    std::string rule, icon, name, text;
    std::optional<std::uint32_t> coins;
  };
  const std::vector<Row> expected = {
      {"one", "gift", "Rose", "clip.final", 1},
      {"three-5655", "gift", "Rose", "backup.tar", 1},
      {"three-42", "gift", "Cadeau", "backup.tar", {}},
      {"three-6369", "gift", "Lion", "backup.tar", 29999},
      {"min", "coins", "Cadeau ≥ 100 pièces", "version 1", 100},
      {"sh", "share", "Partage", "notes.backup01", {}},
      {"sub", "subscribe", "Abonnement", ".mp4", {}},
      {"lk", "like", "50 likes", "photo.", {}},
      {"cmd", "command", "!boum", "Rose", {}},
      {"img", "follow", "A rejoint le live", "Animation TikTok · Rose", {}},
      {"tk", "follow", "Léa a rejoint", "Animation TikTok ·", {}},
      {"st", "follow", "Follow", "3 stickers", {}},
  };
  ASSERT_EQ(view.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(view.items[i].rule, expected[i].rule) << i;
    EXPECT_EQ(view.items[i].icon, expected[i].icon) << i;
    EXPECT_EQ(view.items[i].name, expected[i].name) << i;
    EXPECT_EQ(view.items[i].text, expected[i].text) << i;
    EXPECT_EQ(view.items[i].coins, expected[i].coins) << i;
    EXPECT_EQ(view.items[i].side, "gauche") << i;
  }
  EXPECT_EQ(view.items[2].image, std::nullopt);
  EXPECT_EQ(view.settings, default_legend_settings());

  const BoardView editor = screen_legend_view(screen, gifts, true);
  ASSERT_EQ(editor.items.size(), expected.size() + 1);
  EXPECT_TRUE(editor.items.back().disabled);
}

TEST(LegendView, CardsGiveTextSideRankAndHiding) {
  using T = screens::ScreenTrigger;
  screens::Screen screen{.id = "0000000a", .name = "Écran"};
  screen.items = {item_of("a", "A.png", screens::MediaKind::image, T::Follow{}),
                  item_of("b", "B.png", screens::MediaKind::image, T::Follow{}),
                  item_of("c", "C.png", screens::MediaKind::image, T::Follow{})};
  screens::Item one_sticker = item_of("d", "", screens::MediaKind::sticker, T::Follow{});
  one_sticker.display.copies = 0;
  screen.items.push_back(one_sticker);
  boards::SceneOverlay legend = default_legend_settings();
  legend.items["a"].text = "   ";
  legend.items["a"].side = "droite";
  legend.items["b"].side = "";
  legend.items["b"].pos = 4;
  legend.items["c"].hidden = true;
  legend.items["c"].gift2 = "a";  // stored, but a legend draws no second logo
  screen.legend = legend;
  const BoardView view = screen_legend_view(screen, gifts, false);
  EXPECT_EQ(view.items[0].text, "A");
  EXPECT_EQ(view.items[0].side, "droite");
  EXPECT_EQ(view.items[1].side, "gauche");
  EXPECT_EQ(view.items[1].pos, 4);
  EXPECT_TRUE(view.items[2].hidden);
  EXPECT_FALSE(view.items[2].gift2);
  EXPECT_EQ(view.items[3].text, "1 sticker");
  const BoardView page = page_board_view(view);
  EXPECT_EQ(page.items.size(), 3u);
  EXPECT_TRUE(page.settings.items.empty());
}

}  // namespace
}  // namespace trovalen::board_view::view_tests
