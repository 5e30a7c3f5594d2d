#include "core/messages_ranking.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;
using testing::to_hex;

template <class T>
void expect_round_trip(const T& record) {
  auto back = wire::decode<T>(wire::encode(record));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, record);
}

TEST(RankingMessages, LoggedKindsSurviveEncodeAndDecode) {
  WebcastRankUpdateMessage update;
  update.common.emplace().message_id = 11;
  update.items.resize(2);
  update.items[0].number_1 = 1;
  update.items[0].text_3.emplace().key = "pm_mt_rank";
  update.items[1].flag_11 = true;
  update.items[1].number_10 = -2;
  update.rows.emplace_back().string_2 = "Top 10";
  update.flag_8 = true;
  expect_round_trip(update);

  WebcastRankTextMessage text;
  text.number_2 = -7;
  text.text_6.emplace().string_2 = "classement";
  text.number_7 = 3;
  expect_round_trip(text);

  WebcastHourlyRankMessage hourly;
  HourlyRankBody& body = hourly.body.emplace();
  body.number_1 = 4'000'000'000u;
  body.item.emplace().text_2.emplace().pieces.emplace_back().string_11 = "onze";
  body.item->text_2->attributes.emplace().number_6 = 6;
  body.block.emplace().string_4 = "bloc";
  body.text_4.emplace().string_1 = "un";
  hourly.number_3 = 1;
  expect_round_trip(hourly);

  WebcastGoalUpdateMessage goal;
  goal.pair.emplace().string_1 = "p";
  GoalUpdateEntry& entry = goal.body.emplace().entries.emplace_back();
  entry.image_2.emplace().url_list = {"https://g/1"};
  entry.badges.emplace_back();
  entry.flag_10 = true;
  goal.body->values.emplace().number_2 = 99;
  goal.body->number_12 = -1;
  goal.flag_14 = true;
  expect_round_trip(goal);

  // Field numbers are pinned by a hand-checked encoding.
  WebcastRankTextMessage small;
  small.number_2 = 1;
  small.number_3 = 2;
  small.number_4 = 3;
  small.text_5.emplace();
  small.number_7 = 4;
  EXPECT_EQ(to_hex(wire::encode(small)), "10 01 18 02 20 03 2A 00 38 04");
}

TEST(RankingMessages, IntroAndPollDecode) {
  auto poll = wire::decode<WebcastPollMessage>("");
  ASSERT_TRUE(poll);
  EXPECT_EQ(*poll, WebcastPollMessage{});

  // A poll with entries in blocks A and C; items keep their order.
  const std::string bytes =
      Fields()
          .varint(2, 1)
          .len(4, Fields().len(3, Fields().varint(1, 1).len(4, Fields().len(2, "a")).len(4, Fields().len(2, "b"))))
          .len(6, Fields().len(2, Fields().len(2, "oui")).len(2, Fields().len(2, "non")))
          .varint(7, 3)
          .bytes;
  poll = wire::decode<WebcastPollMessage>(bytes);
  ASSERT_TRUE(poll && poll->block_a && poll->block_c);
  ASSERT_EQ(poll->block_a->entries.size(), 1u);
  ASSERT_EQ(poll->block_a->entries[0].items.size(), 2u);
  EXPECT_EQ(poll->block_a->entries[0].items[1].string_2, "b");
  ASSERT_EQ(poll->block_c->entries.size(), 2u);
  EXPECT_EQ(poll->block_c->entries[1].string_2, "non");
  EXPECT_FALSE(poll->block_b);
  EXPECT_EQ(poll->number_7, 3);

  auto intro = wire::decode<WebcastZezaIntroMessage>(
      Fields().varint(3, 5).len(4, "bienvenue").len(5, Fields().len(3, "Zoé")).len(7, "").len(7, "").bytes);
  ASSERT_TRUE(intro);
  EXPECT_EQ(intro->number_3, 5);
  EXPECT_EQ(intro->string_4, "bienvenue");
  EXPECT_EQ(intro->user.value_or_default().nickname, "Zoé");
  EXPECT_EQ(intro->badges.size(), 2u);
}

TEST(RankingMessages, DecodingRules) {
  // A second body replaces the first whole: number_1 of the first does not survive.
  auto hourly = wire::decode<WebcastHourlyRankMessage>(
      Fields().len(2, Fields().varint(1, 5)).len(2, Fields().varint(3, 1)).bytes);
  ASSERT_TRUE(hourly && hourly->body);
  EXPECT_EQ(hourly->body->number_1, 0u);
  EXPECT_EQ(hourly->body->number_3, 1u);

  // Items and rows keep their own arrival order, interleaved with other fields.
  auto update = wire::decode<WebcastRankUpdateMessage>(Fields()
                                                           .len(2, Fields().varint(1, 1))
                                                           .len(6, Fields().varint(1, 10))
                                                           .varint(3, 9)
                                                           .len(2, Fields().varint(1, 2))
                                                           .len(6, Fields().varint(1, 20))
                                                           .len(2, Fields().varint(1, 3))
                                                           .bytes);
  ASSERT_TRUE(update);
  ASSERT_EQ(update->items.size(), 3u);
  EXPECT_EQ(update->items[0].number_1, 1);
  EXPECT_EQ(update->items[1].number_1, 2);
  EXPECT_EQ(update->items[2].number_1, 3);
  ASSERT_EQ(update->rows.size(), 2u);
  EXPECT_EQ(update->rows[1].number_1, 20);
  EXPECT_EQ(update->number_3, 9);

  // Field 3 of a rank text sent length-delimited goes to the unrecognised fields and is written
  // back after the known fields.
  auto text = wire::decode<WebcastRankTextMessage>(hex("1A 01 41 10 02"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->number_3, 0);
  EXPECT_EQ(text->number_2, 2);
  EXPECT_EQ(to_hex(wire::encode(*text)), "10 02 1A 01 41");

  // int32 and uint32 ranges.
  EXPECT_FALSE(wire::decode<WebcastRankTextMessage>(hex("10 80 80 80 80 08")));
  text = wire::decode<WebcastRankTextMessage>(hex("10 FF FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->number_2, -1);
  EXPECT_FALSE(wire::decode<WebcastHourlyRankMessage>(hex("18 FF FF FF FF FF FF FF FF FF 01")));
  EXPECT_TRUE(wire::decode<WebcastHourlyRankMessage>(hex("18 FF FF FF FF 0F")));
  // Deep inside: a uint32 of a piece record above 32 bits fails the whole message.
  EXPECT_FALSE(wire::decode<WebcastHourlyRankMessage>(
      Fields().len(2, Fields().len(4, Fields().len(4, Fields().varint(1, 1ull << 32)))).bytes));
  // Invalid UTF-8 in a goal entry's string.
  EXPECT_FALSE(
      wire::decode<WebcastGoalUpdateMessage>(Fields().len(3, Fields().len(11, Fields().len(3, hex("C0 AF")))).bytes));

  // Canonical re-encoding: the boolean 2 becomes 1, an over-long varint shrinks, fields sort.
  auto goal = wire::decode<WebcastGoalUpdateMessage>(hex("68 02 48 85 80 00 32 01 78"));
  ASSERT_TRUE(goal);
  EXPECT_TRUE(goal->flag_13);
  EXPECT_EQ(goal->number_9, 5);
  EXPECT_EQ(to_hex(wire::encode(*goal)), "32 01 78 48 05 68 01");
}

}  // namespace
}  // namespace castwell
