#include "core/codec.h"

#include "core/envelope.h"
#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace castwell {
namespace {

using testing::hex;
using testing::to_hex;
using wire::Box;

// A record that exercises every kind of field, including itself nested.
struct Probe {
  std::int64_t i64 = 0;               // 1
  std::int32_t i32 = 0;               // 2
  std::uint32_t u32 = 0;              // 3
  bool flag = false;                  // 4
  std::string text;                   // 5
  std::string raw;                    // 6 (bytes)
  Box<Probe> child;                   // 7
  std::vector<Probe> children;        // 8
  std::vector<std::string> texts;     // 9
  std::vector<std::int64_t> numbers;  // 10
  wire::StringMap map;                // 11
  wire::Int32StringMap int_map;       // 12
  Box<Probe> left;                    // 21, one-of 1
  Box<Probe> right;                   // 22, one-of 1
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const Probe&, const Probe&) = default;
};

CASTWELL_SCHEMA(Probe, CW_FIELD(1, i64), CW_FIELD(2, i32), CW_FIELD(3, u32), CW_FIELD(4, flag), CW_FIELD(5, text),
                CW_BYTES(6, raw), CW_FIELD(7, child), CW_FIELD(8, children), CW_FIELD(9, texts), CW_FIELD(10, numbers),
                CW_FIELD(11, map), CW_FIELD(12, int_map), CW_ONEOF(21, left, 1), CW_ONEOF(22, right, 1))

std::string nested(int levels) {
  std::string inner;
  for (int i = 0; i < levels; ++i) {
    std::string outer;
    wire::put_tag(outer, 7, wire::kLen);
    wire::put_varint(outer, inner.size());
    outer += inner;
    inner = outer;
  }
  return inner;
}

TEST(WireRules, DecodingTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"empty record", "", true},
      {"int64 full range", hex("08 FF FF FF FF FF FF FF FF FF 01"), true},
      {"int32 -1 in ten bytes", hex("10 FF FF FF FF FF FF FF FF FF 01"), true},
      {"int32 2147483648", hex("10 80 80 80 80 08"), false},
      {"uint32 max", hex("18 FF FF FF FF 0F"), true},
      {"uint32 above 32 bits", hex("18 80 80 80 80 10"), false},
      {"eleven-byte varint", hex("08 FF FF FF FF FF FF FF FF FF FF 01"), false},
      {"tenth byte above 1", hex("08 FF FF FF FF FF FF FF FF FF 02"), false},
      {"truncated varint", hex("08 FF"), false},
      {"field number 0", hex("00 01"), false},
      {"wire type 6", hex("0E 01"), false},
      {"wire type 7", hex("0F 01"), false},
      {"tag above 32 bits", hex("80 80 80 80 10 01"), false},
      {"string past the end", hex("2A 05 61 62"), false},
      {"invalid UTF-8 string", hex("2A 02 FF FE"), false},
      {"invalid UTF-8 bytes are fine", hex("32 02 FF FE"), true},
      {"surrogate in string", hex("2A 03 ED A0 80"), false},
      {"overlong in string", hex("2A 02 C0 AF"), false},
      {"known number with another wire type", hex("2D 01 02 03 04"), true},
      {"unknown varint, fixed64, len, fixed32",
       hex("F8 01 05 F9 01 01 02 03 04 05 06 07 08 FA 01 01 41 FD 01 01 02 03 04"), true},
      {"group skipped", hex("FB 01 08 01 FC 01 08 05"), true},
      {"nested group skipped", hex("FB 01 83 02 08 01 84 02 FC 01"), true},
      {"stray group end", hex("FC 01"), false},
      // The next group end at the group's own level closes it, whatever its number.
      {"group closed by another number's end", hex("FB 01 84 02"), true},
      {"nested group closed by other numbers' ends", hex("FB 01 83 02 08 01 8C 03 94 04 08 07"), true},
      {"unterminated group", hex("FB 01 08 01"), false},
      {"packed run cut in a varint", hex("52 02 01 FF"), false},
      {"map entry with unknown field", hex("5A 07 0A 01 6B 18 07 12 00"), true},
      {"map entry with bad tag", hex("5A 02 00 01"), false},
      {"map key with invalid UTF-8", hex("5A 03 0A 01 FF"), false},
      {"int map key out of int32 range", hex("62 06 08 80 80 80 80 08"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wire::decode<Probe>(c.bytes).has_value(), c.ok);
  }
}

TEST(WireRules, ValuesLandWhereTheRulesSay) {
  // Last scalar wins; int32 -1 from ten bytes; bool from any non-zero varint.
  auto p = wire::decode<Probe>(hex("08 01 08 02 10 FF FF FF FF FF FF FF FF FF 01 20 05"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->i64, 2);
  EXPECT_EQ(p->i32, -1);
  EXPECT_TRUE(p->flag);

  // A singular record that arrives twice is replaced, nothing merged.
  p = wire::decode<Probe>(hex("3A 02 08 07 3A 02 10 03"));
  ASSERT_TRUE(p && p->child);
  EXPECT_EQ(p->child->i64, 0);
  EXPECT_EQ(p->child->i32, 3);

  // Repeated records append; packed and plain repeated int64 mix in arrival order.
  p = wire::decode<Probe>(hex("42 02 08 01 42 02 08 02 52 04 01 AC 02 05 50 07"));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->children.size(), 2u);
  EXPECT_EQ(p->children[1].i64, 2);
  EXPECT_EQ(p->numbers, (std::vector<std::int64_t>{1, 300, 5, 7}));

  // Maps: a repeated key keeps the later value; a key alone maps to the empty string.
  p = wire::decode<Probe>(hex("5A 06 0A 01 61 12 01 31 5A 06 0A 01 61 12 01 32 5A 03 0A 01 62"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->map, (wire::StringMap{{"a", "2"}, {"b", ""}}));

  // One-of: the member read last wins.
  p = wire::decode<Probe>(hex("AA 01 00 B2 01 02 08 01"));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->left);
  EXPECT_TRUE(p->right);
  p = wire::decode<Probe>(hex("B2 01 00 AA 01 00"));
  EXPECT_TRUE(p->left);
  EXPECT_FALSE(p->right);

  // A known number under another wire type goes to the unrecognised store, the field keeps its value.
  p = wire::decode<Probe>(hex("2A 01 61 2D 01 02 03 04"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text, "a");
  wire::UnknownValue v;
  ASSERT_TRUE(p->unknown.lookup(5, v));
  EXPECT_EQ(v.type, wire::kFixed32);
  EXPECT_EQ(v.number, 0x04030201u);
}

TEST(WireRules, NestingLimitIsOneHundredLevels) {
  EXPECT_TRUE(wire::decode<Probe>(nested(100)));
  EXPECT_FALSE(wire::decode<Probe>(nested(101)));
}

TEST(WireRules, UnknownLookupOrderAndRoundTrip) {
  // For one number: 32-bit values are preferred, then 64-bit, varints, byte strings.
  auto p = wire::decode<Probe>(hex("F8 01 05 FA 01 01 41 F8 01 06"));
  ASSERT_TRUE(p);
  wire::UnknownValue v;
  ASSERT_TRUE(p->unknown.lookup(31, v));
  EXPECT_EQ(v.type, wire::kVarint);
  EXPECT_EQ(v.number, 6u);
  EXPECT_FALSE(p->unknown.lookup(32, v));

  // Written back after the known fields, varints before byte strings; groups are not kept.
  auto q = wire::decode<Probe>(hex("FA 01 01 41 F8 01 05 FB 01 FC 01 08 01"));
  ASSERT_TRUE(q);
  EXPECT_EQ(to_hex(wire::encode(*q)), "08 01 F8 01 05 FA 01 01 41");
}

// Past a few entries the map and the unknown fields are indexed while a record decodes: the rules
// must not change. (How the decoding time grows with many distinct keys or numbers is measured by
// the webcast benchmark.)
TEST(WireRules, ManyDistinctMapKeysAndUnknownNumbersKeepTheirRules) {
  testing::Fields frame;
  for (int i = 0; i < 1000; ++i) {
    frame.len(5, testing::Fields().len(1, "k" + std::to_string(i)).len(2, "v" + std::to_string(i)));
  }
  frame.len(5, testing::Fields().len(1, "k500").len(2, "last"));  // the last value of a key wins, in place
  frame.len(5, testing::Fields().len(1, "k3").len(2, "again"));   // also for a key seen before the index
  for (std::uint32_t n = 100; n < 1100; ++n) frame.varint(n, n);
  frame.varint(150, 7);  // a number seen before: its values stay together, in arrival order
  const auto decoded = wire::decode<WebcastPushFrame>(frame.bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->map_5.size(), 1000u);
  EXPECT_EQ(decoded->map_5[0], (std::pair<std::string, std::string>{"k0", "v0"}));
  EXPECT_EQ(decoded->map_5[3].second, "again");
  EXPECT_EQ(decoded->map_5[500], (std::pair<std::string, std::string>{"k500", "last"}));
  EXPECT_EQ(decoded->map_5[999], (std::pair<std::string, std::string>{"k999", "v999"}));
  ASSERT_EQ(decoded->unknown.groups().size(), 1000u);
  EXPECT_EQ(decoded->unknown.groups()[50].first, 150u);
  EXPECT_EQ(decoded->unknown.find(150)->varints, (std::vector<std::uint64_t>{150, 7}));
  EXPECT_EQ(decoded->unknown.find(1099)->varints, (std::vector<std::uint64_t>{1099}));
  EXPECT_EQ(decoded->unknown.find(99), nullptr);
  // Encoding gives back the same record.
  EXPECT_EQ(wire::decode<WebcastPushFrame>(wire::encode(*decoded)), decoded);
}

// A frame within the size cap made of distinct unknown numbers took hundreds of megabytes: a record
// keeps a bounded number of them, and so does one decode over all its records; the rest are read
// past and counted.
TEST(WireRules, AFloodOfDistinctUnknownNumbersIsBoundedAndCounted) {
  testing::Fields one;
  one.varint(1, 42);
  for (std::uint32_t n = 100; n < 1600; ++n) one.varint(n, n);
  one.varint(100, 7);  // a number kept earlier still takes its later values
  one.len(5, "texte");
  const auto record = wire::decode<Probe>(one.bytes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->i64, 42);
  EXPECT_EQ(record->text, "texte");
  EXPECT_EQ(record->unknown.groups().size(), wire::UnknownFields::kMaxNumbers);
  EXPECT_EQ(record->unknown.dropped(), 1500u - wire::UnknownFields::kMaxNumbers);
  EXPECT_EQ(record->unknown.find(100)->varints, (std::vector<std::uint64_t>{100, 7}));
  EXPECT_EQ(record->unknown.find(1599), nullptr);

  // Many records of one decode share its bound.
  testing::Fields many;
  for (int child = 0; child < 100; ++child) {
    testing::Fields inner;
    for (std::uint32_t n = 100; n < 1100; ++n) inner.varint(n, 1);
    many.len(8, inner);
  }
  const auto parent = wire::decode<Probe>(many.bytes);
  ASSERT_TRUE(parent);
  ASSERT_EQ(parent->children.size(), 100u);
  std::size_t kept = 0;
  std::size_t dropped = 0;
  for (const Probe& child : parent->children) {
    kept += child.unknown.groups().size();
    dropped += child.unknown.dropped();
  }
  EXPECT_EQ(kept, 65'536u);
  EXPECT_EQ(kept + dropped, 100'000u);
  EXPECT_EQ(parent->children.front().unknown.groups().size(), 1000u) << "the first records keep all of theirs";
}

// Records of many shapes, each decoded into a record that held another one before (the dispatcher
// refills one record per kind): the outcome must be exactly that of a fresh decode, whatever the
// earlier record held (more or fewer list elements, longer texts, other nested records, another
// one-of member, unrecognised fields, a flood of them, or a decode that failed part way).
TEST(WireRules, DecodingAgainIntoAnEarlierRecordEqualsAFreshDecode) {
  using testing::Fields;
  Fields many_keys;
  for (int i = 0; i < 12; ++i) many_keys.len(11, Fields().len(1, "key" + std::to_string(i)).len(2, "value"));
  many_keys.len(11, Fields().len(1, "key3").len(2, "later"));
  Fields flood;
  for (std::uint32_t n = 100; n < 1300; ++n) flood.varint(n, n);
  const std::string long_text(300, 'x');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"scalars", Fields().varint(1, 5).varint(2, 0xFFFFFFFFFFFFFFFFull).varint(3, 7).varint(4, 1).bytes},
      {"texts", Fields().len(5, long_text).len(6, "\xFF\xFE").bytes},
      {"short texts", Fields().len(5, "a").len(6, "b").bytes},
      {"child", Fields().len(7, Fields().varint(1, 9).len(5, long_text).len(9, "t")).bytes},
      {"child twice, replaced", Fields().len(7, Fields().varint(1, 9).len(9, "t")).len(7, Fields().varint(2, 3)).bytes},
      {"grandchild", Fields().len(7, Fields().len(7, Fields().len(5, "deep").len(8, Fields().varint(1, 1)))).bytes},
      {"three children", Fields()
                             .len(8, Fields().varint(1, 1).len(9, "a").len(9, "b"))
                             .len(8, Fields().len(7, Fields().varint(1, 2)))
                             .len(8, Fields().len(11, Fields().len(1, "k").len(2, "v")))
                             .bytes},
      {"one child", Fields().len(8, Fields().varint(2, 4)).bytes},
      {"texts list", Fields().len(9, long_text).len(9, "").len(9, "z").len(9, long_text).bytes},
      {"numbers packed and plain", Fields().len(10, "\x01\xAC\x02").varint(10, 5).bytes},
      {"map", Fields().len(11, Fields().len(1, "a").len(2, "1")).len(11, Fields().len(1, "a").len(2, "2")).bytes},
      {"map of many keys", many_keys.bytes},
      {"int map", Fields().len(12, Fields().varint(1, 3).len(2, "three")).len(12, Fields().len(2, "zero")).bytes},
      {"one-of left", Fields().len(21, Fields().varint(1, 1)).bytes},
      {"one-of right after left", Fields().len(21, Fields().varint(1, 1)).len(22, Fields().len(5, "r")).bytes},
      {"unknown fields",
       Fields()
           .varint(40, 1)
           .len(41, long_text)
           .len(40, "x")
           .varint(5, 2)
           .raw(testing::hex("FD 02 01 02 03 04"))
           .bytes},
      {"unknown fields in a child", Fields().len(7, Fields().varint(40, 2).varint(50, 3)).bytes},
      {"a flood of unknown numbers", flood.bytes},
  };
  for (const Case& first : cases) {
    for (const Case& second : cases) {
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      const auto fresh = wire::decode<Probe>(second.bytes);
      ASSERT_TRUE(fresh);
      Probe record;
      ASSERT_TRUE(wire::decode_again(Probe::schema(), &record, first.bytes));
      ASSERT_TRUE(wire::decode_again(Probe::schema(), &record, second.bytes));
      EXPECT_EQ(record, *fresh);
      EXPECT_EQ(record.unknown.dropped(), fresh->unknown.dropped());
      EXPECT_EQ(to_hex(wire::encode(record)), to_hex(wire::encode(*fresh)));
      // A copy carries the values only, and reads the same.
      const Probe copy = record;
      EXPECT_EQ(copy, *fresh);
      EXPECT_EQ(copy.child.has_value(), fresh->child.has_value());
      EXPECT_EQ(record.child.value_or_default(), fresh->child.value_or_default());

      // After a decode that failed part way (a bad text after good fields, deep inside).
      Probe after_failure;
      ASSERT_TRUE(wire::decode_again(Probe::schema(), &after_failure, first.bytes));
      const std::string failing = Fields()
                                      .raw(first.bytes)
                                      .len(8, Fields().varint(1, 1))
                                      .len(8, Fields().len(9, "ok").len(9, "\xC0\xAF"))
                                      .bytes;
      EXPECT_FALSE(wire::decode_again(Probe::schema(), &after_failure, failing));
      ASSERT_TRUE(wire::decode_again(Probe::schema(), &after_failure, second.bytes));
      EXPECT_EQ(after_failure, *fresh);
    }
  }
}

// The text check reads many bytes at a time: a bad or multi-byte sequence must be found wherever
// it falls against those blocks, and in the last bytes of a text.
TEST(WireRules, TextCheckFindsEverySequenceAtEveryPlace) {
  struct Case {
    const char* name;
    std::string_view sequence;
    bool valid;
  };
  const Case cases[] = {
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE2\x9C\xA8", true},
      {"four bytes", "\xF0\x9F\x94\xA5", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"cut two bytes", "\xC3", false},
      {"cut four bytes", "\xF0\x9F\x94", false},
      {"overlong", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above the highest code point", "\xF4\x90\x80\x80", false},
      {"byte FF", "\xFF", false},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= 80; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65}) {
        const std::string text = std::string(before, 'a') + std::string(c.sequence) + std::string(after, 'b');
        ASSERT_EQ(wire::valid_utf8(text), c.valid) << c.name << " after " << before << " bytes, before " << after;
      }
    }
  }
  for (std::size_t size = 0; size <= 200; ++size) {
    EXPECT_TRUE(wire::valid_utf8(std::string(size, '~'))) << size;
  }
}

TEST(WireRules, EncodingIsCanonical) {
  Probe p;
  p.i32 = -1;
  p.u32 = 5;
  p.flag = true;
  p.child.emplace();  // present with all defaults: still written
  p.texts = {"", "x"};
  p.numbers = {1, 300};
  p.map = {{"", ""}};
  EXPECT_EQ(to_hex(wire::encode(p)),
            "10 FF FF FF FF FF FF FF FF FF 01 18 05 20 01 3A 00 4A 00 4A 01 78 52 03 01 AC 02 5A 04 0A 00 12 00");
  auto back = wire::decode<Probe>(wire::encode(p));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

TEST(Envelope, OutgoingFramesAreByteExact) {
  EXPECT_EQ(to_hex(heartbeat_frame(7)), "32 02 70 62 3A 02 68 62 42 02 08 07");
  EXPECT_EQ(to_hex(heartbeat_frame(0)), "32 02 70 62 3A 02 68 62 42 02 08 00");
  EXPECT_EQ(to_hex(ack_frame(5, "x")), "10 05 3A 03 61 63 6B 42 01 78");
  EXPECT_EQ(to_hex(ack_frame(0, "")), "3A 03 61 63 6B");
  auto frame = wire::decode<WebcastPushFrame>(enter_room_frame(7));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload_encoding, "pb");
  EXPECT_EQ(frame->payload_type, "im_enter_room");
  EXPECT_EQ(to_hex(frame->payload), "08 07 20 0C 2A 08 61 75 64 69 65 6E 63 65 4A 01 30");
  EXPECT_EQ(to_hex(enter_room_frame(7)).substr(0, 23), "32 02 70 62 3A 0D 69 6D");
  // A negative room number takes ten bytes.
  EXPECT_EQ(to_hex(heartbeat_frame(-1)), "32 02 70 62 3A 02 68 62 42 0B 08 FF FF FF FF FF FF FF FF FF 01");
}

TEST(Envelope, ResponsesDecodeWithTheirRules) {
  auto empty = wire::decode<WebcastResponse>("");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->ack_required);
  EXPECT_TRUE(empty->messages.empty());

  // number_6 outside the signed 32-bit range fails the whole response.
  EXPECT_FALSE(wire::decode<WebcastResponse>(hex("30 80 80 80 80 08")));
  // Field 2 of a message under wire type 0 goes to the unrecognised store.
  auto msg = wire::decode<WebcastMessage>(hex("0A 01 41 10 05"));
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->payload, "");
  EXPECT_FALSE(msg->unknown.empty());
}

TEST(Envelope, RoomNumberFromTheAddress) {
  struct Case {
    const char* url;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"wss://h/ws?room_id=123&x=1", 123},
      {"wss://h/ws?a=1&room_id=-5", -5},
      {"wss://h/ws?room_id=%2B7", 7},
      {"wss://h/ws?room_id=12a", 0},
      {"wss://h/ws?room_id=", 0},
      {"wss://h/ws?room_id=-", 0},
      {"wss://h/ws?room_id=+", 0},
      {"wss://h/ws?room_id=9223372036854775808", 0},
      {"wss://h/ws?room_id=1&room_id=2", 1},
      {"wss://h/ws", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(room_number_of(c.url), c.expected);
  }
}

}  // namespace
}  // namespace castwell
