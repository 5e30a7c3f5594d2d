#include "core/messages_moderation.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;

TEST(ModerationMessages, RealisticRecordsSurviveEncodeAndDecode) {
  WebcastMsgDetectMessage detect;
  detect.common.emplace().message_id = 3;
  detect.flags.emplace().flag_5 = true;
  detect.values.emplace().number_3 = -3;
  detect.string_6 = "détection";
  auto detect_back = wire::decode<WebcastMsgDetectMessage>(wire::encode(detect));
  ASSERT_TRUE(detect_back);
  EXPECT_EQ(*detect_back, detect);

  WebcastUnauthorizedMemberMessage member;
  member.number_2 = 2;
  member.text_3.emplace().key = "k";
  member.string_4 = "quatre";
  member.text_5.emplace().string_2 = "cinq";
  auto member_back = wire::decode<WebcastUnauthorizedMemberMessage>(wire::encode(member));
  ASSERT_TRUE(member_back);
  EXPECT_EQ(*member_back, member);

  WebcastOecZezaShoppingMessage shop;
  shop.number_2 = 4'294'967'295u;
  shop.body.emplace().string_9 = "neuf";
  shop.body->number_11 = 11;
  shop.values.emplace().number_1 = 1;
  shop.extra.emplace().piece.emplace().string_11 = "pièce";
  shop.extra->number_4 = 4;
  auto shop_back = wire::decode<WebcastOecZezaShoppingMessage>(wire::encode(shop));
  ASSERT_TRUE(shop_back);
  EXPECT_EQ(*shop_back, shop);
}

TEST(ModerationMessages, DecodingRules) {
  // Field 4 of an unauthorized-member message must be UTF-8.
  EXPECT_FALSE(wire::decode<WebcastUnauthorizedMemberMessage>(Fields().len(4, hex("FF FE")).bytes));
  // Field 2 of a live-shopping message above 32 bits fails.
  EXPECT_FALSE(wire::decode<WebcastOecZezaShoppingMessage>(Fields().varint(2, 4'294'967'296u).bytes));
  // The varint 7 in a flag reads as true.
  auto detect = wire::decode<WebcastMsgDetectMessage>(Fields().len(3, Fields().varint(3, 7)).bytes);
  ASSERT_TRUE(detect);
  EXPECT_TRUE(detect->flags.value_or_default().flag_3);
  EXPECT_FALSE(detect->flags.value_or_default().flag_2);
  // A later piece replaces the earlier one whole.
  auto shop = wire::decode<WebcastOecZezaShoppingMessage>(
      Fields().len(9, Fields().len(6, Fields().len(2, "a")).len(6, Fields().varint(1, 1))).bytes);
  ASSERT_TRUE(shop);
  const WebcastPieceRecord& piece = shop->extra.value_or_default().piece.value_or_default();
  EXPECT_EQ(piece.string_2, "");
  EXPECT_EQ(piece.number_1, 1u);
  // A failing nested record fails the whole message.
  EXPECT_FALSE(wire::decode<WebcastOecZezaShoppingMessage>(
      Fields().len(9, Fields().len(6, Fields().varint(1, 1ull << 32))).bytes));
  EXPECT_FALSE(wire::decode<WebcastMsgDetectMessage>(Fields().varint(5, 1ull << 31).bytes));
}

}  // namespace
}  // namespace castwell
