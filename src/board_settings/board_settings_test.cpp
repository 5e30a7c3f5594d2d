#include "board_settings/board_settings.h"

#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::boards {
namespace {

std::expected<SceneOverlay, std::string> read_text(std::string_view text) {
  auto read = json::read_document<SceneOverlay>(text);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

TEST(BoardSettingsReading, AnEmptyObjectGivesTheDefaultsAndAnArrayReadsByPosition) {
  auto empty = read_text("{}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, default_board_settings());
  EXPECT_EQ(empty->key, "");
  EXPECT_EQ(empty->title, "Les déclencheurs");
  EXPECT_TRUE(empty->items.empty());

  auto positional = read_text(R"(["abcd0123", "Titre", false])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->key, "abcd0123");
  EXPECT_EQ(positional->title, "Titre");
  EXPECT_FALSE(positional->show_title);
  EXPECT_EQ(positional->gap, 10u) << "the later fields keep their defaults";
}

TEST(BoardSettingsReading, WrongKindsWidthsAndRepeatsFailTheWholeRecord) {
  struct Case {
    std::string text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"gap": 5.0})", false},
      {R"({"gap": -1})", false},
      {R"({"gap": "5"})", false},
      {R"({"gap": null})", false},
      {R"({"show_title": null})", false},
      {R"({"gap": 4294967295})", true},
      {R"({"gap": 4294967296})", false},
      {R"({"items": null})", false},
      {R"({"title": "a", "title": "b"})", false},
      {R"({"per_row": 3, "other": [1, {"x": 2}]})", true},
      {R"({"items": {"r1": {"gift_x": null}}})", true},
      {R"({"items": {"r1": {"gift_x": 256}}})", false},
      {R"({"items": {"r1": {"gift_x": -1}}})", false},
      {R"({"items": {"r1": {"pos": 1.5}}})", false},
      {R"({"items": {"r1": {"hidden": null}}})", false},
      {R"({"items": {"r1": {}, "r1": {}}})", false},
      {R"({"items": {"r1": ["texte", true]}})", true},
      {R"({"items": {"r1": ["", ""]}})", false},
      {"[1]", false},
      {"true", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_text(c.text).has_value(), c.reads) << c.text;
  }
  // A card given as an array of 20 values is one too many.
  std::string twenty = R"({"items": {"r1": [)";
  for (int i = 0; i < 20; ++i) twenty += i == 0 ? "\"\"" : ", null";
  twenty += "]}}";
  EXPECT_FALSE(read_text(twenty).has_value());
  // A board of 41 values is one too many too.
  std::string forty_one = "[";
  for (int i = 0; i < 41; ++i) forty_one += i == 0 ? "\"\"" : ", \"\"";
  forty_one += "]";
  EXPECT_FALSE(read_text(forty_one).has_value());
  // A record of the wrong kind is named as the scenes' format names it.
  EXPECT_EQ(read_text("true").error(),
            "il faut les réglages d'un tableau (un objet ou une liste), pas la valeur vrai (attendu : struct "
            "SceneOverlay)");
  EXPECT_EQ(read_text(R"({"items": {"r1": 5}})").error(),
            "items.r1 : il faut les réglages d'une carte (un objet ou une liste), pas un nombre entier (attendu : "
            "struct ItemSettings)");
}

TEST(BoardSettingsWriting, MembersInOrderWithTheOptionalOnesLeftOut) {
  SceneOverlay settings;
  const std::string plain = json::to_compact(json::to_json(settings));
  EXPECT_EQ(json::parse_strict(plain)->as_object().size(), 39u) << plain;
  EXPECT_TRUE(plain.ends_with(R"("rotate":false,"rotate_s":4,"items":{}})")) << plain;
  settings.win_id = "win-1";
  ItemSettings hidden;
  hidden.hidden = true;
  settings.items["r2"] = hidden;
  ItemSettings full;
  full.pos = -3;
  full.gift_x = 7;
  full.image_outline = true;
  settings.items["r1"] = full;
  const std::string written = json::to_compact(json::to_json(settings));
  EXPECT_TRUE(written.ends_with(
      R"("rotate_s":4,"win_id":"win-1","items":{"r1":{"text":"","hidden":false,"pos":-3,"gift_x":7,"image_outline":true},"r2":{"text":"","hidden":true}}})"))
      << written;
  auto back = read_text(written);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, settings);
}

TEST(BoardSettingsNormalising, EveryFieldIsBroughtIntoItsRange) {
  SceneOverlay s;
  s.key = "ABCD0123";
  s.title = "  " + std::string(70, 'x') + "\t ";
  s.gift_size = 0;
  s.text_size = 161;
  s.per_row = 13;
  s.col_w = 119;
  s.gift_pct = 95;
  s.scroll_speed = 5;
  s.rotate_s = 31;
  s.outline_px = 0;
  s.text_outline_px = 13;
  s.bg_opacity = 101;
  s.radius = 41;
  s.depth = 101;
  s.edge_px = 250;
  s.gap = 4294967295u;
  s.text_color = "#ABCDEF";
  s.accent_color = "white";
  s.outline_color = "#fff";
  s.align = "Center";
  s.gift_pos = "center";
  s.image_fit = "fill";
  s.layout = "Ligne";
  s.format = "Portrait";
  s.style = "Style";
  s.font = "";
  s.win_id = "WIN";
  s.scroll = true;
  s.rotate = true;
  const SceneOverlay n = normalize_board_settings(s);
  EXPECT_TRUE(is_short_id(n.key));
  EXPECT_NE(n.key, "abcd0123");
  EXPECT_EQ(n.title, std::string(60, 'x'));
  EXPECT_EQ(n.gift_size, 24u);
  EXPECT_EQ(n.text_size, 160u);
  EXPECT_EQ(n.per_row, 12u);
  EXPECT_EQ(n.col_w, 120u);
  EXPECT_EQ(n.gift_pct, 90u);
  EXPECT_EQ(n.scroll_speed, 10u);
  EXPECT_EQ(n.rotate_s, 30u);
  EXPECT_EQ(n.outline_px, 1u);
  EXPECT_EQ(n.text_outline_px, 12u);
  EXPECT_EQ(n.bg_opacity, 100u);
  EXPECT_EQ(n.radius, 40u);
  EXPECT_EQ(n.depth, 100u);
  EXPECT_EQ(n.edge_px, 200u);
  EXPECT_EQ(n.gap, 60u);
  EXPECT_EQ(n.text_color, "#abcdef");
  EXPECT_EQ(n.accent_color, "#d4af37");
  EXPECT_EQ(n.outline_color, "#ffffff");
  EXPECT_EQ(n.align, "left");
  EXPECT_EQ(n.gift_pos, "bas-droite");
  EXPECT_EQ(n.image_fit, "cover");
  EXPECT_EQ(n.layout, "carre");
  EXPECT_EQ(n.format, "paysage");
  EXPECT_EQ(n.style, "cartes-arrondies");
  EXPECT_EQ(n.font, "style");
  EXPECT_EQ(n.win_id, "");
  EXPECT_FALSE(n.scroll);
  EXPECT_TRUE(n.rotate);
  EXPECT_EQ(normalize_board_settings(n), n) << "a normalised record stays as it is";

  const struct {
    std::uint32_t in;
    std::uint32_t out;
  } widths[] = {{0, 0}, {1, 120}, {120, 120}, {901, 900}};
  for (const auto& w : widths) {
    SceneOverlay c;
    c.col_w = w.in;
    EXPECT_EQ(normalize_board_settings(c).col_w, w.out) << w.in;
  }
  SceneOverlay defaults;
  SceneOverlay normalised = normalize_board_settings(defaults);
  EXPECT_TRUE(is_short_id(normalised.key));
  normalised.key.clear();
  EXPECT_EQ(normalised, defaults) << "the defaults are in range but for the key";
}

TEST(BoardCardsNormalising, CardsAreCleanedAndEmptyOnesDropped) {
  BoardItems items;
  ItemSettings text;
  text.text = "a\n\n  b  \nc\nd";
  items["text"] = text;
  ItemSettings long_first;
  long_first.text = std::string(79, 'x') + "\nsecond";
  items["long"] = long_first;
  ItemSettings room;
  room.text = std::string(78, 'y') + "\nabc";
  items["room"] = room;
  ItemSettings numbers;
  numbers.pos = 5000;
  numbers.gift_x = 250;
  numbers.gift_scale = 3;
  numbers.image_scale = 5;
  numbers.image_outline_px = 0;
  numbers.image_outline = true;
  numbers.image_outline_color = "#ABCDEF";
  items["numbers"] = numbers;
  ItemSettings words;
  words.side = "Gauche";
  words.text_pos = "dessus ";
  words.gift2 = "gift:12345";
  words.image = "f-0123456789ABCDEF.png";
  items["words"] = words;
  ItemSettings self;
  self.gift2 = "self";
  self.hidden = true;
  items["self"] = self;
  ItemSettings outline_only;
  outline_only.image_outline_color = "#ffffff";
  outline_only.image_outline_px = 3;
  items["outline-only"] = outline_only;
  items[""] = numbers;
  items[std::string(65, 'k')] = numbers;

  const BoardItems out = normalize_board_items(items, 300);
  EXPECT_EQ(out.at("text").text, "a\nb\nc");
  EXPECT_EQ(out.at("long").text, std::string(79, 'x'));
  EXPECT_EQ(out.at("room").text, std::string(78, 'y') + "\na");
  EXPECT_EQ(out.at("numbers").pos, 999);
  EXPECT_EQ(out.at("numbers").gift_x, 100);
  EXPECT_EQ(out.at("numbers").gift_scale, 10);
  EXPECT_EQ(out.at("numbers").image_scale, 20);
  EXPECT_EQ(out.at("numbers").image_outline_px, 1);
  EXPECT_EQ(out.at("numbers").image_outline_color, "#abcdef");
  EXPECT_EQ(out.at("words").side, "");
  EXPECT_EQ(out.at("words").text_pos, "");
  EXPECT_EQ(out.at("words").gift2, "gift:12345");
  EXPECT_EQ(out.at("words").image, "");
  EXPECT_EQ(out.at("self").gift2, "") << "a card never names itself";
  EXPECT_TRUE(out.at("self").hidden);
  EXPECT_FALSE(out.contains("outline-only")) << "outline settings alone hold no card";
  EXPECT_FALSE(out.contains(""));
  EXPECT_FALSE(out.contains(std::string(65, 'k')));
}

TEST(BoardCardsNormalising, OnlyTheFirst300ValidKeysAreLookedAt) {
  BoardItems items;
  ItemSettings hidden;
  hidden.hidden = true;
  for (int i = 0; i < 301; ++i) items[fmt::format("r{:03}", i)] = i == 5 ? ItemSettings{} : hidden;
  items[""] = hidden;
  const BoardItems out = normalize_board_items(items, 300);
  EXPECT_EQ(out.size(), 299u) << "the empty card counts among the 300, the 301st is dropped";
  EXPECT_FALSE(out.contains("r300"));
  EXPECT_TRUE(out.contains("r299"));
}

TEST(BoardHelpers, GiftReferencesColoursLinesAndShortIds) {
  const struct {
    std::string text;
    std::optional<std::uint64_t> gift;
  } gifts[] = {{"gift:5655", 5655},
               {"gift:007", 7},
               {"gift:123456789012", 123456789012u},
               {"gift:", std::nullopt},
               {"gift:1234567890123", std::nullopt},
               {"gift:+5", std::nullopt},
               {"gift: 5", std::nullopt},
               {"Gift:5", std::nullopt},
               {"gift:5a", std::nullopt}};
  for (const auto& g : gifts) EXPECT_EQ(parse_gift_icon(g.text), g.gift) << g.text;

  EXPECT_EQ(normalize_hex_color("#A1B2C3", "#000000"), "#a1b2c3");
  for (std::string_view bad : {"#fff", "#12345678", "white", "", " #ffffff"}) {
    EXPECT_EQ(normalize_hex_color(bad, "#d4af37"), "#d4af37") << bad;
  }

  EXPECT_EQ(card_text_lines("a\n\n  b  \nc\nd", 80, 3), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(card_text_lines("\n \n\n", 80, 3).empty());
  EXPECT_EQ(card_text_lines(std::string(100, 'z'), 80, 3), std::vector<std::string>{std::string(80, 'z')});

  for (int i = 0; i < 20; ++i) EXPECT_TRUE(is_short_id(new_short_id()));
  EXPECT_FALSE(is_short_id("ABCD0123"));
  EXPECT_FALSE(is_short_id("abcd012"));
  EXPECT_FALSE(is_short_id("abcd0123a"));
  EXPECT_FALSE(is_short_id("abcg0123"));
}

}  // namespace
}  // namespace trovalen::boards
