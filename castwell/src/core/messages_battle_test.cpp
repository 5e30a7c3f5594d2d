#include "core/messages_battle.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;

Fields user_named(const char* nickname) { return Fields().len(3, nickname); }

TEST(BattleMessages, RealisticRecordsSurviveEncodeAndDecode) {
  WebcastLinkMicBattle battle;
  battle.common.emplace().message_id = 1;
  battle.block.emplace().number_5 = 4'000'000'000u;
  battle.entries_5.emplace_back().detail.emplace().string_6 = "win";
  battle.groups_9.emplace_back().users.emplace_back().nickname = "a";
  battle.groups_10.emplace_back().number_1 = -1;
  battle.entries_13.emplace_back().number_1 = 13;
  auto back = wire::decode<WebcastLinkMicBattle>(wire::encode(battle));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, battle);

  WebcastLinkMicFanTicketMethod ticket;
  ticket.body.emplace().items.emplace_back().number_4 = -3;
  ticket.body->string_5 = "fans";
  auto ticket_back = wire::decode<WebcastLinkMicFanTicketMethod>(wire::encode(ticket));
  ASSERT_TRUE(ticket_back);
  EXPECT_EQ(*ticket_back, ticket);

  WebcastLinkmicBattleTaskMessage task;
  task.body.emplace().inner.emplace().number_1 = 7;
  task.pair.emplace().number_2 = 8;
  auto task_back = wire::decode<WebcastLinkmicBattleTaskMessage>(wire::encode(task));
  ASSERT_TRUE(task_back);
  EXPECT_EQ(*task_back, task);

  WebcastLinkMicBattlePunishFinish punish;
  punish.body.emplace().number_8 = 8;
  punish.number_4 = 4;
  auto punish_back = wire::decode<WebcastLinkMicBattlePunishFinish>(wire::encode(punish));
  ASSERT_TRUE(punish_back);
  EXPECT_EQ(*punish_back, punish);
}

TEST(BattleMessages, ListsKeepTheirOwnOrder) {
  // Fields 5 and 13 interleaved: two separate lists.
  auto battle = wire::decode<WebcastLinkMicBattle>(Fields()
                                                       .len(5, Fields().varint(1, 1))
                                                       .len(13, Fields().varint(1, 10))
                                                       .len(5, Fields().varint(1, 2))
                                                       .len(13, Fields().varint(1, 20))
                                                       .len(9, Fields().len(2, user_named("n")))
                                                       .bytes);
  ASSERT_TRUE(battle);
  ASSERT_EQ(battle->entries_5.size(), 2u);
  ASSERT_EQ(battle->entries_13.size(), 2u);
  EXPECT_EQ(battle->entries_5[1].number_1, 2);
  EXPECT_EQ(battle->entries_13[0].number_1, 10);
  EXPECT_EQ(battle->entries_13[1].number_1, 20);
  ASSERT_EQ(battle->groups_9.size(), 1u);
  EXPECT_EQ(battle->groups_9[0].users.at(0).nickname, "n");
  EXPECT_TRUE(battle->groups_10.empty());

  // Armies: two groups, the first with two user lists of three users each.
  Fields list_a = Fields().len(1, user_named("a1")).len(1, user_named("a2")).len(1, user_named("a3"));
  Fields list_b = Fields().len(1, user_named("b1")).len(1, user_named("b2")).len(1, user_named("b3")).varint(2, 5);
  auto armies = wire::decode<WebcastLinkMicArmies>(
      Fields().len(3, Fields().len(2, list_a).len(2, list_b)).len(3, Fields().varint(1, 2)).bytes);
  ASSERT_TRUE(armies);
  ASSERT_EQ(armies->groups.size(), 2u);
  const auto& lists = armies->groups[0].user_lists;
  ASSERT_EQ(lists.size(), 2u);
  const char* expected[2][3] = {{"a1", "a2", "a3"}, {"b1", "b2", "b3"}};
  for (int l = 0; l < 2; ++l) {
    ASSERT_EQ(lists[l].users.size(), 3u);
    for (int u = 0; u < 3; ++u) EXPECT_EQ(lists[l].users[u].nickname, expected[l][u]);
  }
  EXPECT_EQ(lists[1].number_2, 5u);
  EXPECT_EQ(armies->groups[1].number_1, 2);
  EXPECT_TRUE(armies->groups[1].user_lists.empty());
}

TEST(BattleMessages, DecodingRules) {
  // A battle detail's uint32 above 32 bits fails the whole battle.
  EXPECT_FALSE(
      wire::decode<WebcastLinkMicBattle>(Fields().len(5, Fields().len(2, Fields().varint(2, 4'294'967'296u))).bytes));
  EXPECT_TRUE(
      wire::decode<WebcastLinkMicBattle>(Fields().len(5, Fields().len(2, Fields().varint(2, 4'294'967'295u))).bytes));
  // A fan-ticket item: field 4 is int32, field 3 int64.
  EXPECT_FALSE(wire::decode<WebcastLinkMicFanTicketMethod>(
      Fields().len(2, Fields().len(1, Fields().varint(4, 2'147'483'648u))).bytes));
  auto ticket = wire::decode<WebcastLinkMicFanTicketMethod>(
      Fields().len(2, Fields().len(1, Fields().varint(3, 2'147'483'648u))).bytes);
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->body.value_or_default().items.at(0).number_3, 2'147'483'648);
  // An empty payload is the default record.
  auto method = wire::decode<WebcastLinkMicMethod>("");
  ASSERT_TRUE(method);
  EXPECT_EQ(*method, WebcastLinkMicMethod{});
  // A later block replaces the earlier one whole.
  auto battle = wire::decode<WebcastLinkMicBattle>(
      Fields().len(3, Fields().varint(1, 1).varint(2, 2)).len(3, Fields().varint(3, 3)).bytes);
  ASSERT_TRUE(battle && battle->block);
  EXPECT_EQ(battle->block->number_1, 0);
  EXPECT_EQ(battle->block->number_3, 3u);
  // Invalid UTF-8 in the method's string.
  EXPECT_FALSE(wire::decode<WebcastLinkMicMethod>(Fields().len(12, hex("ED A0 80")).bytes));
}

}  // namespace
}  // namespace castwell
