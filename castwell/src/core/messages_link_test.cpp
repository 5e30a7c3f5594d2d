#include "core/messages_link.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;
using testing::to_hex;

TEST(LinkMessage, RealisticMessageSurvivesEncodeAndDecode) {
  WebcastLinkMessage m;
  m.common.emplace().message_id = 5;
  m.number_2 = -2;
  m.number_3 = 3;
  m.record_5.emplace().user_8.emplace().nickname = "hôte";
  m.record_6.emplace().record_3.emplace().string_8 = "huit";
  m.record_6->record_8.emplace().number_6 = 6;
  m.record_7.emplace().number_3 = 3;
  m.record_8.emplace();
  m.record_9.emplace().records_1.resize(2);
  m.record_9->records_1[1].number_10 = -10;
  m.record_9->record_3.emplace().number_7 = 7;
  m.record_14.emplace().number_1 = 14;
  m.record_16.emplace().number_2 = 16;
  m.record_17.emplace().string_4 = "quatre";
  m.record_20.emplace().records_3.emplace_back().string_3 = "trois";
  m.record_23.emplace().number_1 = 23;
  m.record_101.emplace().string_2 = "deux";
  m.record_102.emplace().text_3.emplace().key = "k";
  m.string_200 = "deux cents";
  m.number_201 = -201;
  m.string_202 = "x";
  auto back = parse_link_message(wire::encode(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

TEST(LinkMessage, EmptyPayloadAndEmptyRecords) {
  auto m = parse_link_message("");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, WebcastLinkMessage{});

  // Field 8 with length 0: a present, empty record.
  m = parse_link_message(hex("42 00"));
  ASSERT_TRUE(m && m->record_8);
  EXPECT_TRUE(m->record_8->unknown.empty());
  EXPECT_FALSE(m->record_13);

  // With content, the content lives only in its unrecognised fields and is written back.
  m = parse_link_message(Fields().len(8, Fields().varint(1, 5).len(2, "x")).bytes);
  ASSERT_TRUE(m && m->record_8);
  wire::UnknownValue v;
  ASSERT_TRUE(m->record_8->unknown.lookup(1, v));
  EXPECT_EQ(v.number, 5u);
  ASSERT_TRUE(m->record_8->unknown.lookup(2, v));
  EXPECT_EQ(v.bytes, "x");
  EXPECT_EQ(to_hex(wire::encode(*m)), "42 05 08 05 12 01 78");
}

TEST(LinkMessage, RecordsAndLists) {
  // Field 5 twice: only the second record, string_3 empty.
  auto m = parse_link_message(Fields().len(5, Fields().len(3, "trois")).len(5, Fields().varint(9, 9)).bytes);
  ASSERT_TRUE(m && m->record_5);
  EXPECT_EQ(m->record_5->string_3, "");
  EXPECT_EQ(m->record_5->number_9, 9);

  // Field 9 with three list elements, in wire order.
  m = parse_link_message(Fields()
                             .len(9, Fields()
                                         .len(1, Fields().varint(2, 1))
                                         .varint(2, 7)
                                         .len(1, Fields().varint(2, 2))
                                         .len(1, Fields().varint(2, 3)))
                             .bytes);
  ASSERT_TRUE(m && m->record_9);
  ASSERT_EQ(m->record_9->records_1.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->record_9->records_1[i].number_2, i + 1);
  EXPECT_EQ(m->record_9->number_2, 7);

  // Field 20 with its three lists interleaved.
  m = parse_link_message(Fields()
                             .len(20, Fields()
                                          .len(2, Fields().varint(2, 21))
                                          .len(1, Fields().varint(2, 11))
                                          .len(3, Fields().varint(2, 31))
                                          .len(1, Fields().varint(2, 12))
                                          .len(2, Fields().varint(2, 22)))
                             .bytes);
  ASSERT_TRUE(m && m->record_20);
  const LinkRecord20& r = *m->record_20;
  ASSERT_EQ(r.records_1.size(), 2u);
  ASSERT_EQ(r.records_2.size(), 2u);
  ASSERT_EQ(r.records_3.size(), 1u);
  EXPECT_EQ(r.records_1[0].number_2, 11);
  EXPECT_EQ(r.records_1[1].number_2, 12);
  EXPECT_EQ(r.records_2[0].number_2, 21);
  EXPECT_EQ(r.records_2[1].number_2, 22);
  EXPECT_EQ(r.records_3[0].number_2, 31);

  // Field 6 of LinkRecord9B is not one of its fields.
  m = parse_link_message(Fields().len(9, Fields().len(3, Fields().varint(6, 6).varint(7, 7))).bytes);
  ASSERT_TRUE(m);
  const LinkRecord9B& b = m->record_9.value_or_default().record_3.value_or_default();
  EXPECT_EQ(b.number_7, 7);
  wire::UnknownValue v;
  EXPECT_TRUE(b.unknown.lookup(6, v));
}

TEST(LinkMessage, ValueRules) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"int32 2147483648", hex("10 80 80 80 80 08"), false},
      {"int32 -1 in ten bytes", hex("10 FF FF FF FF FF FF FF FF FF 01"), true},
      {"int32 -1 as five-byte 4294967295", hex("10 FF FF FF FF 0F"), false},
      {"int64 largest ten-byte varint", hex("18 FF FF FF FF FF FF FF FF FF 01"), true},
      {"int32 deep inside", Fields().len(20, Fields().len(3, Fields().varint(5, 1ull << 31))).bytes, false},
      {"invalid UTF-8 deep inside", Fields().len(6, Fields().len(5, Fields().len(8, hex("FF")))).bytes, false},
      {"length past the enclosing record", hex("2A 02 1A 05 41 41 41 41 41"), false},
      {"unlisted numbers 24 and 103", Fields().varint(24, 1).len(103, "z").bytes, true},
      {"end-group outside a group", hex("0C"), false},
      {"group skipped", hex("CB 01 08 01 CC 01"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_link_message(c.bytes).has_value(), c.ok);
  }

  auto m = parse_link_message(hex("10 FF FF FF FF FF FF FF FF FF 01 18 FF FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->number_2, -1);
  EXPECT_EQ(static_cast<std::uint64_t>(m->number_3), 0xFFFF'FFFF'FFFF'FFFFu);

  // Field 2 under wire type 2: unrecognised, number_2 stays 0.
  m = parse_link_message(hex("12 01 41"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->number_2, 0);
  wire::UnknownValue v;
  ASSERT_TRUE(m->unknown.lookup(2, v));
  EXPECT_EQ(v.bytes, "A");
  // Unlisted numbers are kept.
  m = parse_link_message(Fields().varint(24, 1).len(103, "z").bytes);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->unknown.lookup(24, v));
  EXPECT_TRUE(m->unknown.lookup(103, v));
}

}  // namespace
}  // namespace castwell
