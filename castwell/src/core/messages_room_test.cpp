#include "core/messages_room.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;
using testing::to_hex;

TEST(RoomMessages, ViewerCountsRoundTrip) {
  WebcastRoomUserSeqMessage m;
  m.common.emplace().create_time_ms = 1'718'000'000'000;
  RoomViewerEntry& top = m.entries_2.emplace_back();
  top.number_1 = 1;
  top.user.emplace().nickname = "Top";
  top.number_4 = 5000;
  m.viewer_count = 1234;
  m.viewer_total = 98'765;
  m.entries_5.emplace_back().number_3 = -1;
  auto back = wire::decode<WebcastRoomUserSeqMessage>(wire::encode(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);

  auto negative =
      wire::decode<WebcastRoomUserSeqMessage>(hex("18 FF FF FF FF FF FF FF FF FF 01 38 FB FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->viewer_count, -1);
  EXPECT_EQ(negative->viewer_total, -5);
  EXPECT_FALSE(wire::decode<WebcastRoomUserSeqMessage>(hex("38 80 80 80 80 08")));  // viewer_total past int32
}

TEST(RoomMessages, ControlMessage) {
  auto info = [](Fields f) { return Fields().len(7, f).bytes; };
  auto m = wire::decode<WebcastControlMessage>(
      Fields().varint(2, 3).bytes + info(Fields().len(1, "first").varint(4, 4)) + info(Fields().len(2, "second")));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->action, kControlActionLiveEnded);
  ASSERT_TRUE(m->record_7);
  EXPECT_EQ(m->record_7->string_1, "");  // only the second record stays, nothing merged
  EXPECT_EQ(m->record_7->number_4, 0);
  EXPECT_EQ(m->record_7->string_2, "second");

  auto none = wire::decode<WebcastControlMessage>("");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->action, 0);

  WebcastControlMessage full;
  full.action = 4;
  full.record_4.emplace().text_7.emplace().key = "live_end";
  full.text_6.emplace().string_2 = "fin";
  full.record_7.emplace().number_5 = -7;
  full.number_9 = 1;
  auto back = wire::decode<WebcastControlMessage>(wire::encode(full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

TEST(RoomMessages, NoticeKindsShareOneLayoutAndReEncode) {
  static_assert(!std::is_same_v<WebcastRoomMessage, WebcastSystemMessage>);
  static_assert(!std::is_same_v<WebcastRoomMessage, WebcastInRoomBannerMessage>);

  // A field 9 that the layout does not know is kept and written after fields 1 and 2.
  std::string bytes = hex("48 01 12 02 68 69 0A 02 10 05");
  auto system = wire::decode<WebcastSystemMessage>(bytes);
  auto room = wire::decode<WebcastRoomMessage>(bytes);
  auto banner = wire::decode<WebcastInRoomBannerMessage>(bytes);
  ASSERT_TRUE(system && room && banner);
  EXPECT_EQ(system->string_2, "hi");
  EXPECT_EQ(room->common->message_id, 5);
  EXPECT_EQ(to_hex(wire::encode(*system)), "0A 02 10 05 12 02 68 69 48 01");
  EXPECT_EQ(wire::encode(*room), wire::encode(*system));
  EXPECT_EQ(wire::encode(*banner), wire::encode(*system));
}

TEST(RoomMessages, BarrageReEncodesWhole) {
  WebcastBarrageMessage m;
  MessageCommon& c = m.common.emplace();
  c.message_id = 11;
  c.display_text.emplace().key = "pm_barrage";
  c.unknown.at(40).lens.push_back("kept");
  m.record_2.emplace().string_1 = "a";
  m.number_3 = -3;
  m.image_4.emplace().url_list = {"https://i/4.png"};
  m.text_5.emplace().pieces.emplace_back().value_part.emplace().number_1 = 2;
  m.record_100.emplace().user.emplace().badges.emplace_back().string_part.emplace().string_2 = "b";
  m.record_101.emplace().number_2 = 9;
  m.record_102.emplace().flag_2 = true;
  std::string bytes = wire::encode(m);
  auto back = wire::decode<WebcastBarrageMessage>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  EXPECT_EQ(wire::encode(*back), bytes);
}

TEST(RoomMessages, DecodingCases) {
  // Packed and plain entries of one list mix in arrival order.
  auto del = wire::decode<WebcastImDeleteMessage>(hex("12 02 01 02 10 03 1A 01 07"));
  ASSERT_TRUE(del);
  EXPECT_EQ(del->numbers_2, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(del->numbers_3, (std::vector<std::int64_t>{7}));
  EXPECT_FALSE(wire::decode<WebcastImDeleteMessage>(hex("12 02 01 82")));  // run ends inside a varint

  auto question = [](std::uint64_t n) {
    return wire::decode<WebcastQuestionNewMessage>(Fields().len(2, Fields().varint(20, n)).bytes);
  };
  auto max = question(4'294'967'295);
  ASSERT_TRUE(max);
  EXPECT_EQ(max->record_2->number_20, 4'294'967'295u);
  EXPECT_FALSE(question(4'294'967'296));

  auto pin = wire::decode<WebcastRoomPinMessage>(Fields().len(2, hex("FF FE 00")).len(30, "ok").varint(31, 1).bytes);
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->bytes_2, hex("FF FE 00"));
  EXPECT_FALSE(wire::decode<WebcastRoomPinMessage>(Fields().len(30, hex("FF FE")).bytes));

  auto empty_verify = wire::decode<RoomVerifyMessage>("");
  ASSERT_TRUE(empty_verify);
  EXPECT_EQ(*empty_verify, RoomVerifyMessage{});

  EXPECT_FALSE(wire::decode<WebcastEnvelopeMessage>(Fields().len(2, Fields().varint(13, 1ull << 31)).bytes));
  EXPECT_FALSE(wire::decode<WebcastCaptionMessage>(Fields().len(4, Fields().len(2, hex("C0 AF"))).bytes));
}

TEST(RoomMessages, OtherKindsRoundTrip) {
  WebcastCaptionMessage caption;
  caption.number_2 = 5;
  caption.record_4.emplace().string_2 = "bonjour";
  auto c2 = wire::decode<WebcastCaptionMessage>(wire::encode(caption));
  ASSERT_TRUE(c2);
  EXPECT_EQ(*c2, caption);

  WebcastEnvelopeMessage envelope;
  EnvelopeRecord2& r = envelope.record_2.emplace();
  r.string_1 = "env";
  r.number_7 = -1;
  r.image_9.emplace().flag_9 = true;
  r.number_13 = 13;
  auto e2 = wire::decode<WebcastEnvelopeMessage>(wire::encode(envelope));
  ASSERT_TRUE(e2);
  EXPECT_EQ(*e2, envelope);

  WebcastQuestionNewMessage question;
  QuestionRecord2& q = question.record_2.emplace();
  q.string_2 = "Tu joues à quoi ?";
  q.user.emplace().user_id = 77;
  q.number_20 = 4'000'000'000u;
  auto q2 = wire::decode<WebcastQuestionNewMessage>(wire::encode(question));
  ASSERT_TRUE(q2);
  EXPECT_EQ(*q2, question);

  RoomVerifyMessage verify;
  verify.number_2 = 2;
  verify.flag_5 = true;
  auto v2 = wire::decode<RoomVerifyMessage>(wire::encode(verify));
  ASSERT_TRUE(v2);
  EXPECT_EQ(*v2, verify);
}

}  // namespace
}  // namespace castwell
