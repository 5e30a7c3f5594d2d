#include "core/records_common.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;
using testing::to_hex;

WebcastImage image(std::vector<std::string> urls) {
  WebcastImage out;
  out.url_list = std::move(urls);
  return out;
}

MessageCommon realistic_common() {
  MessageCommon c;
  c.string_1 = "WebcastChatMessage";
  c.message_id = 7'301'234'567'890'123'456;
  c.create_time_ms = 1'718'000'000'123;
  c.number_5 = -1;
  c.flag_6 = true;
  WebcastText& text = c.display_text.emplace();
  text.key = "pm_mt_msg_viewer";
  text.string_2 = "{0:user} a rejoint";
  text.attributes.emplace().number_4 = 12;
  WebcastTextPiece& who = text.pieces.emplace_back();
  who.number_1 = 11;
  who.user_part.emplace().user.emplace().nickname = "Léa";
  who.record_24.emplace().string_1 = "k";
  text.pieces.emplace_back().value_part.emplace().number_4 = 99;
  c.strings_17 = {"a", ""};
  c.record_18.emplace().pair.emplace().string_2 = "v";
  c.record_19.emplace().string_1 = "x";
  c.record_20.emplace();
  c.number_26 = 3;
  return c;
}

TEST(CommonRecords, RealisticHeaderRoundTrips) {
  MessageCommon c = realistic_common();
  std::string bytes = wire::encode(c);
  auto back = wire::decode<MessageCommon>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
  EXPECT_EQ(wire::encode(*back), bytes);
  EXPECT_EQ(back->display_text->pieces[0].user_part->user->nickname, "Léa");
}

TEST(CommonRecords, HeaderDecodingCases) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"create time 0", Fields().varint(2, 5).varint(4, 0).bytes, true},
      {"create time negative", Fields().varint(4, static_cast<std::uint64_t>(-1000)).bytes, true},
      {"message id 0", Fields().varint(2, 0).bytes, true},
      {"int32 -1 in ten bytes", hex("28 FF FF FF FF FF FF FF FF FF 01"), true},
      {"int32 2147483648", hex("28 80 80 80 80 08"), false},
      {"int32 number_26 above range", hex("D0 01 80 80 80 80 08"), false},
      {"string FF FE", hex("0A 02 FF FE"), false},
      {"bad UTF-8 deep in a text piece", Fields().len(8, Fields().len(4, Fields().len(11, hex("FF FE")))).bytes, false},
      {"truncated display text", hex("42 05 0A 01"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wire::decode<MessageCommon>(c.bytes).has_value(), c.ok);
  }

  auto minus_one = wire::decode<MessageCommon>(hex("28 FF FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(minus_one);
  EXPECT_EQ(minus_one->number_5, -1);
}

TEST(CommonRecords, SecondDisplayTextReplacesTheFirst) {
  std::string first = Fields().len(1, "a_follow").len(2, "only in the first").bytes;
  std::string second = Fields().len(1, "b_share").bytes;
  auto c = wire::decode<MessageCommon>(Fields().len(8, first).len(8, second).bytes);
  ASSERT_TRUE(c && c->display_text);
  EXPECT_EQ(c->display_text->key, "b_share");
  EXPECT_EQ(c->display_text->string_2, "");
}

TEST(CommonRecords, TextPieceKeepsThePartReadLast) {
  std::string user_part = Fields().varint(2, 1).bytes;
  std::string value_part = Fields().varint(1, 4).bytes;
  auto piece = wire::decode<WebcastTextPiece>(Fields().len(21, user_part).len(22, value_part).len(24, "").bytes);
  ASSERT_TRUE(piece);
  EXPECT_FALSE(piece->user_part);
  ASSERT_TRUE(piece->value_part);
  EXPECT_EQ(piece->value_part->number_1, 4);
  EXPECT_TRUE(piece->record_24);  // an ordinary field beside the pair

  piece = wire::decode<WebcastTextPiece>(Fields().len(22, value_part).len(21, user_part).bytes);
  ASSERT_TRUE(piece);
  EXPECT_TRUE(piece->user_part);
  EXPECT_FALSE(piece->value_part);
}

TEST(CommonRecords, ImageKeepsUnlistedFieldsAside) {
  auto img = wire::decode<WebcastImage>(Fields().len(1, "https://a").len(2, "side").len(1, "https://b").bytes);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->url_list, (std::vector<std::string>{"https://a", "https://b"}));
  wire::UnknownValue v;
  ASSERT_TRUE(img->unknown.lookup(2, v));
  EXPECT_EQ(v.bytes, "side");

  auto empty = wire::decode<WebcastImage>(Fields().varint(9, 1).bytes);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->url_list.empty());
  EXPECT_TRUE(empty->flag_9);
}

// ---- Badges

WebcastBadge badge_with_unknown(std::uint32_t number, std::string bytes) {
  WebcastBadge b;
  b.unknown.at(number).lens.push_back(std::move(bytes));
  return b;
}

TEST(Badges, KindComesFromVarintFieldThree) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::uint64_t> kind;
  };
  const Case cases[] = {
      {"varint 10", Fields().varint(3, 10).bytes, 10},
      {"32-bit value", hex("1D 0A 00 00 00"), std::nullopt},
      {"sent twice", Fields().varint(3, 8).varint(3, 10).bytes, 10},
      {"absent", Fields().varint(1, 5).bytes, std::nullopt},
      {"bytes", Fields().len(3, "10").bytes, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = wire::decode<WebcastBadge>(c.bytes);
    ASSERT_TRUE(b);
    EXPECT_EQ(badge_kind(*b), c.kind);
  }
}

TEST(Badges, LevelScan) {
  auto level5 = [](std::string_view text) { return Fields().len(5, text).bytes; };
  struct Case {
    const char* name;
    std::string level_bytes;
    std::optional<std::uint32_t> level;
  };
  const Case cases[] = {
      {"spaces around 12", level5(" 12 "), 12},
      {"other white space around", level5("\t12\xC2\xA0"), 12},
      {"0", level5("0"), std::nullopt},
      {"51", level5("51"), std::nullopt},
      {"50", level5("50"), 50},
      {"-3", level5("-3"), std::nullopt},
      {"1e2", level5("1e2"), std::nullopt},
      {"empty", level5(""), std::nullopt},
      {"+7", level5("+7"), 7},
      {"+ alone", level5("+"), std::nullopt},
      {"overflow", level5("4294967312"), std::nullopt},
      {"12 then x", level5("12") + level5("x"), std::nullopt},
      {"x then 12", level5("x") + level5("12"), 12},
      {"other fields skipped", Fields().varint(1, 3).len(2, "abc").raw(hex("1D 01 02 03 04")).bytes + level5("9"), 9},
      {"cut short after 9", level5("9") + hex("2A 05 31"), 9},
      {"group tag ends the scan", level5("9") + hex("33") + level5("10"), 9},
      {"invalid UTF-8 clears", level5("9") + level5("\xFF"), std::nullopt},
      {"field 5 as varint skipped", Fields().varint(5, 12).bytes, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(badge_level(badge_with_unknown(12, c.level_bytes)), c.level);
  }

  // Field 12 under another wire type gives no level.
  WebcastBadge b;
  b.unknown.at(12).varints.push_back(12);
  EXPECT_EQ(badge_level(b), std::nullopt);
}

TEST(Badges, ColourOfCompositePart) {
  struct Case {
    std::string text;
    std::optional<std::string> color;
  };
  const Case cases[] = {
      {" #FF00AA ", "#FF00AA"},   {"#FF00AA1", std::nullopt}, {"FF00AA", std::nullopt}, {"#GG0000", std::nullopt},
      {"#ff00aacc", "#ff00aacc"}, {"", std::nullopt},         {"#ff00a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WebcastBadge b;
    b.composite_part.emplace().record_11.emplace().string_2 = c.text;
    EXPECT_EQ(badge_color(b), c.color);
  }
  WebcastBadge text_badge;
  text_badge.text_part.emplace().string_3 = "#FF00AA";
  EXPECT_EQ(badge_color(text_badge), std::nullopt);
}

TEST(Badges, DisplayPartDecidesTextImagesAndSearchText) {
  // Field 20 then field 23: only the composite part stays, and the images come from it.
  std::string image_part = Fields().len(2, Fields().len(1, "https://img/a.png")).bytes;
  std::string composite =
      Fields().len(2, Fields().len(1, "https://IMG/U.png")).len(3, Fields().len(3, "Level")).len(4, "Super Fan").bytes;
  auto b = wire::decode<WebcastBadge>(Fields().len(20, image_part).len(23, composite).bytes);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->image_part);
  ASSERT_TRUE(b->composite_part);
  EXPECT_EQ(badge_image_urls(*b), (std::vector<std::string>{"https://IMG/U.png"}));
  EXPECT_EQ(badge_text(*b), "Super Fan");
  EXPECT_EQ(badge_search_text(*b), "super fan level https://img/u.png ");

  auto img = wire::decode<WebcastBadge>(Fields().len(20, image_part).bytes);
  ASSERT_TRUE(img);
  EXPECT_EQ(badge_text(*img), std::nullopt);
  EXPECT_EQ(badge_search_text(*img), "https://img/a.png ");

  WebcastBadge text;
  text.text_part.emplace().string_3 = "ÉQUIPE";
  EXPECT_EQ(badge_text(text), "ÉQUIPE");
  EXPECT_EQ(badge_search_text(text), "équipe ");
  EXPECT_TRUE(badge_image_urls(text).empty());

  WebcastBadge str;
  str.string_part.emplace().string_2 = "Mod";
  EXPECT_EQ(badge_text(str), "Mod");
  EXPECT_EQ(badge_search_text(str), "mod ");

  WebcastBadge none;
  EXPECT_EQ(badge_text(none), std::nullopt);
  EXPECT_EQ(badge_search_text(none), "");
  WebcastBadge bare_composite;
  bare_composite.composite_part.emplace();  // absent image and second text read as empty
  EXPECT_EQ(badge_search_text(bare_composite), "  ");
}

TEST(Badges, RoundTripKeepsKindAndLevelBytes) {
  WebcastBadge b;
  b.number_1 = 2;
  BadgeComposite& c = b.composite_part.emplace();
  c.image_2 = wire::Box<WebcastImage>(image({"https://p16/badge.png"}));
  c.string_4 = "Fan";
  c.record_7.emplace().record_4.emplace().entries_2.emplace_back().record_2.emplace().string_3 = "deep";
  c.record_11.emplace().string_2 = "#112233";
  c.number_18 = -5;
  b.unknown.at(3).varints.push_back(10);
  b.unknown.at(12).lens.push_back(Fields().len(5, "14").bytes);

  auto back = wire::decode<WebcastBadge>(wire::encode(b));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  EXPECT_EQ(badge_kind(*back), 10u);
  EXPECT_EQ(badge_level(*back), 14u);
}

// ---- The two small carried records

TEST(SmallRecords, VisualRecordNumbersMixPackedAndPlain) {
  auto v = wire::decode<WebcastVisualRecord>(hex("4A 04 01 AC 02 05 48 07"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->numbers_9, (std::vector<std::int64_t>{1, 300, 5, 7}));
  EXPECT_FALSE(wire::decode<WebcastVisualRecord>(hex("4A 02 01 AC")));

  WebcastVisualRecord r;
  r.number_1 = 1;
  r.image_2 = wire::Box<WebcastImage>(image({"https://x"}));
  r.text_4.emplace().key = "k";
  r.number_6 = -2;
  r.numbers_9 = {3, -1};
  auto back = wire::decode<WebcastVisualRecord>(wire::encode(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
}

TEST(SmallRecords, InfoRecordRoundTrip) {
  WebcastInfoRecord r;
  r.string_1 = "a";
  r.string_3 = "c";
  r.number_4 = -4;
  r.number_5 = 2147483647;
  r.number_6 = 6;
  r.unknown.at(9).varints.push_back(1);
  std::string bytes = wire::encode(r);
  EXPECT_EQ(to_hex(bytes), "0A 01 61 1A 01 63 20 FC FF FF FF FF FF FF FF FF 01 28 FF FF FF FF 07 30 06 48 01");
  auto back = wire::decode<WebcastInfoRecord>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
}

}  // namespace
}  // namespace castwell
