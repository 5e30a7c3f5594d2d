#include "core/messages_link_layer.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;

TEST(LinkLayerMessage, RealisticMessageSurvivesEncodeAndDecode) {
  WebcastLinkLayerMessage m;
  m.common.emplace().message_id = 9;
  m.number_2 = -1;
  m.number_4 = 4;
  m.record_100.emplace().record_1.emplace().number_2 = 2;
  m.record_104.emplace().string_2 = "cent quatre";
  LinkLayerRecord102A& lists = m.record_102.emplace().record_2.emplace();
  lists.records_5.emplace_back().record_3.emplace().record_2.emplace().number_2 = -2;
  lists.records_2.emplace_back().user_1.emplace().nickname = "invitée";
  LinkLayerRecord103A& a = m.record_103.emplace().record_2.emplace();
  a.records_2.emplace_back().record_2.emplace().number_4 = 4;
  a.record_1.emplace().string_3 = "trois";
  m.record_103->record_7.emplace().string_2 = "sept";
  m.record_113.emplace().record_1.emplace().records_2.emplace_back().record_7.emplace().number_1 = 7;
  m.record_115.emplace().records_1.resize(3);
  m.record_117.emplace().records_1.emplace_back().string_8 = "huit";
  LinkLayerRecord200G& g = m.record_200.emplace().record_200.emplace().record_1.emplace();
  g.record_3.emplace().records_12.emplace_back().string_2 = "douze";
  g.record_3->text_5.emplace().key = "cinq";
  g.record_4.emplace();
  LinkLayerRecord200L& l = g.record_101.emplace().records_3.emplace_back();
  l.record_7.emplace().image_3.emplace().url_list = {"https://i/1"};
  l.flag_13 = true;
  m.record_200->record_100.emplace().record_2.emplace().record_1.emplace().number_7 = 7;
  auto back = parse_link_layer_message(wire::encode(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

TEST(LinkLayerMessage, SharedRecordTypesStaySeparate) {
  auto m = parse_link_layer_message("");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, WebcastLinkLayerMessage{});

  // Fields 104 and 108 each hold their own record; 104 twice keeps only the second.
  m = parse_link_layer_message(Fields()
                                   .len(104, Fields().len(2, "first"))
                                   .len(108, Fields().len(2, "other"))
                                   .len(104, Fields().len(1, Fields().varint(1, 1)))
                                   .bytes);
  ASSERT_TRUE(m && m->record_104 && m->record_108);
  EXPECT_EQ(m->record_104->string_2, "");
  EXPECT_EQ(m->record_104->record_1.value_or_default().number_1, 1);
  EXPECT_EQ(m->record_108->string_2, "other");
  EXPECT_FALSE(m->record_100);

  // The four lists of LinkLayerRecord102A, interleaved; its field 1 is unrecognised.
  Fields lists;
  for (int i = 0; i < 2; ++i)
    for (int n = 2; n <= 5; ++n) lists.len(n, Fields().varint(2, n * 10 + i));
  lists.varint(1, 99);
  m = parse_link_layer_message(Fields().len(102, Fields().len(2, lists)).bytes);
  ASSERT_TRUE(m);
  const LinkLayerRecord102A& r = m->record_102.value_or_default().record_2.value_or_default();
  const std::vector<LinkLayerRecord102B>* all[] = {&r.records_2, &r.records_3, &r.records_4, &r.records_5};
  for (int n = 2; n <= 5; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(all[n - 2]->size(), 2u);
    EXPECT_EQ((*all[n - 2])[0].number_2, n * 10);
    EXPECT_EQ((*all[n - 2])[1].number_2, n * 10 + 1);
  }
  wire::UnknownValue v;
  ASSERT_TRUE(r.unknown.lookup(1, v));
  EXPECT_EQ(v.number, 99u);

  // Field 103 whose 103A holds two 103C elements.
  m = parse_link_layer_message(
      Fields().len(103, Fields().len(2, Fields().len(2, Fields().varint(1, 1)).len(2, Fields().varint(1, 2)))).bytes);
  ASSERT_TRUE(m);
  const auto& elements = m->record_103.value_or_default().record_2.value_or_default().records_2;
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[1].number_1, 2);
}

TEST(LinkLayerMessage, UnlistedNumbersAndDeepFailures) {
  // A LinkLayerRecord200L with fields 1 to 3: all unrecognised, listed fields untouched.
  Fields l = Fields().varint(1, 1).len(2, "deux").len(3, Fields().varint(1, 3));
  auto m = parse_link_layer_message(
      Fields().len(200, Fields().len(200, Fields().len(1, Fields().len(101, Fields().len(2, l))))).bytes);
  ASSERT_TRUE(m);
  const LinkLayerRecord200L& rec = m->record_200.value_or_default()
                                       .record_200.value_or_default()
                                       .record_1.value_or_default()
                                       .record_101.value_or_default()
                                       .record_2.value_or_default();
  wire::UnknownValue v;
  EXPECT_TRUE(rec.unknown.lookup(1, v));
  EXPECT_TRUE(rec.unknown.lookup(2, v));
  EXPECT_TRUE(rec.unknown.lookup(3, v));
  EXPECT_EQ(rec, (LinkLayerRecord200L{.unknown = rec.unknown}));

  // Unlisted top-level numbers 5, 101 and 118.
  m = parse_link_layer_message(Fields().varint(5, 5).len(101, "x").varint(118, 1).varint(3, 3).bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->number_3, 3);
  EXPECT_TRUE(m->unknown.lookup(5, v));
  EXPECT_TRUE(m->unknown.lookup(101, v));
  EXPECT_TRUE(m->unknown.lookup(118, v));

  // An int32 of 2147483648 in a LinkLayerRecord103D fails the message at any depth.
  Fields bad_d = Fields().varint(3, 1ull << 31);
  EXPECT_FALSE(parse_link_layer_message(Fields().len(103, Fields().len(2, Fields().len(3, bad_d))).bytes));
  EXPECT_FALSE(
      parse_link_layer_message(Fields().len(114, Fields().len(4, Fields().len(2, Fields().len(2, bad_d)))).bytes));
  Fields good_d = Fields().varint(3, 0x7FFF'FFFF);
  EXPECT_TRUE(
      parse_link_layer_message(Fields().len(114, Fields().len(4, Fields().len(2, Fields().len(2, good_d)))).bytes));
  // Invalid UTF-8 deep inside, and a shared link record's int32.
  EXPECT_FALSE(parse_link_layer_message(Fields().len(116, Fields().len(3, hex("F8 88 80 80 80"))).bytes));
  EXPECT_FALSE(parse_link_layer_message(
      Fields().len(200, Fields().len(100, Fields().len(4, Fields().len(1, Fields().varint(7, 1ull << 31))))).bytes));
}

}  // namespace
}  // namespace castwell
