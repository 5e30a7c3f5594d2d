#include "core/messages_gift.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;

WebcastImage gift_image_of(std::vector<std::string> urls) {
  WebcastImage image;
  image.url_list = std::move(urls);
  return image;
}

TEST(GiftMessage, RealisticMessageSurvivesEncodeAndDecode) {
  WebcastGiftMessage m;
  m.common.emplace().message_id = 7301;
  m.common->create_time_ms = 1'700'000'000'123;
  m.gift_id = 5655;
  m.repeat_count = 3;
  m.repeat_end = 0;
  m.group_id = 1'700'000'000'000'042;
  m.user.emplace().user_id = 6'800'000'001;
  m.user->nickname = "Zoé";
  m.user_8.emplace().nickname = "hôte";
  m.number_4 = -1;
  m.string_16 = "x";
  m.flag_25 = true;
  m.record_23.emplace().string_10 = "ten";
  GiftDetails& d = m.details.emplace();
  d.gift_id = 5655;
  d.gift_type = 1;
  d.diamond_count = 1;
  d.name = "Rose";
  d.image = wire::Box<WebcastImage>(gift_image_of({"http://a/rose.png", "https://a/rose.webp"}));
  d.fallback_image = wire::Box<WebcastImage>(gift_image_of({"https://b/rose.png"}));
  d.record_48.emplace().strings_5 = {"p", "q"};
  d.record_48->text_1.emplace().key = "k";
  d.flag_53 = true;
  m.status_flags.emplace().follower_3 = true;

  auto back = wire::decode<WebcastGiftMessage>(wire::encode(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  EXPECT_TRUE(back->unknown.empty());

  GiftEventFields f = gift_event_fields(*back);
  EXPECT_TRUE(f.details_present);
  EXPECT_EQ(f.gift_name, "Rose");
  EXPECT_EQ(f.gift_image_url, "https://a/rose.webp");
  EXPECT_EQ(f.gift_id, 5655u);
  EXPECT_EQ(f.count, 3u);
  EXPECT_EQ(f.diamonds, 1u);
  EXPECT_TRUE(f.streakable);
  EXPECT_FALSE(f.streak_finished);
  EXPECT_EQ(f.group_id, 1'700'000'000'000'042u);
}

TEST(GiftMessage, HandWrittenBytesLandInTheirFields) {
  // gift_id 42, repeat_count 7, repeat_end 1, group_id 9, details {gift_id 5, type 1, price 99,
  // name "Rose"}, status flags {moderator}, and an unlisted field 10.
  const std::string bytes = Fields()
                                .varint(2, 42)
                                .varint(5, 7)
                                .varint(9, 1)
                                .varint(10, 4)
                                .varint(11, 9)
                                .len(15, Fields().varint(5, 5).varint(11, 1).varint(12, 99).len(16, "Rose"))
                                .len(32, Fields().varint(5, 1))
                                .bytes;
  auto m = wire::decode<WebcastGiftMessage>(bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->gift_id, 42);
  EXPECT_EQ(m->repeat_count, 7);
  EXPECT_EQ(m->repeat_end, 1);
  EXPECT_EQ(m->group_id, 9);
  ASSERT_TRUE(m->details);
  EXPECT_EQ(m->details->gift_id, 5);
  EXPECT_EQ(m->details->gift_type, 1);
  EXPECT_EQ(m->details->diamond_count, 99);
  EXPECT_EQ(m->details->name, "Rose");
  EXPECT_TRUE(m->status_flags.value_or_default().moderator);
  wire::UnknownValue v;
  ASSERT_TRUE(m->unknown.lookup(10, v));
  EXPECT_EQ(v.number, 4u);
}

TEST(GiftMessage, DecodeFailuresAndReplacedDetails) {
  // repeat_count of 2,147,483,648 is outside int32: the whole message fails.
  EXPECT_FALSE(wire::decode<WebcastGiftMessage>(Fields().varint(5, 2'147'483'648u).bytes));
  // The same inside the details' price.
  EXPECT_FALSE(wire::decode<WebcastGiftMessage>(Fields().len(15, Fields().varint(12, 1ull << 31)).bytes));
  // Invalid UTF-8 in the gift's name.
  EXPECT_FALSE(wire::decode<WebcastGiftMessage>(Fields().len(15, Fields().len(16, hex("FF"))).bytes));
  // -1 sent as ten bytes is a valid int32.
  auto m = wire::decode<WebcastGiftMessage>(hex("28 FF FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->repeat_count, -1);
  // An empty payload is the default record.
  m = wire::decode<WebcastGiftMessage>("");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, WebcastGiftMessage{});

  // Two field-15 records: only the second survives, nothing of the first.
  m = wire::decode<WebcastGiftMessage>(
      Fields().len(15, Fields().len(16, "Rose").varint(12, 1)).len(15, Fields().varint(5, 8)).bytes);
  ASSERT_TRUE(m && m->details);
  EXPECT_EQ(m->details->name, "");
  EXPECT_EQ(m->details->diamond_count, 0);
  EXPECT_EQ(m->details->gift_id, 8);
}

TEST(GiftMessage, EventFieldRules) {
  struct Case {
    const char* name;
    std::int64_t message_id;
    std::optional<std::int64_t> details_id;  // nothing: no details at all
    std::int32_t repeat_count;
    std::int32_t repeat_end;
    std::int32_t gift_type;
    std::int32_t diamond_count;
    std::int64_t group_id;
    std::uint64_t gift_id;
    std::uint32_t count;
    bool streakable;
    bool finished;
    std::uint32_t diamonds;
    std::uint64_t group;
  };
  const Case cases[] = {
      {"id from the message", 42, 0, 1, 0, 0, 5, 3, 42, 1, false, true, 5, 3},
      {"id from the details", 0, 42, 1, 0, 0, 5, 3, 42, 1, false, true, 5, 3},
      {"larger id wins", 42, 7, 1, 0, 0, 5, 3, 42, 1, false, true, 5, 3},
      {"larger id wins, other side", -3, 7, 1, 0, 0, 5, 3, 7, 1, false, true, 5, 3},
      {"both ids negative", -1, -9, 1, 0, 0, 5, 3, 0, 1, false, true, 5, 3},
      {"largest id", std::numeric_limits<std::int64_t>::max(), 1, 1, 0, 0, 0, 0,
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), 1, false, true, 0, 0},
      {"count 0 reads 1", 1, 0, 0, 0, 0, 0, 0, 1, 1, false, true, 0, 0},
      {"negative count reads 1", 1, 0, -5, 0, 0, 0, 0, 1, 1, false, true, 0, 0},
      {"count 7", 1, 0, 7, 0, 0, 0, 0, 1, 7, false, true, 0, 0},
      {"streak running", 1, 0, 2, 0, 1, 1, 0, 1, 2, true, false, 1, 0},
      {"streak over", 1, 0, 2, 1, 1, 1, 0, 1, 2, true, true, 1, 0},
      {"streak end other than 1", 1, 0, 2, 2, 1, 1, 0, 1, 2, true, false, 1, 0},
      {"type 2 is never a streak", 1, 0, 1, 0, 2, 1, 0, 1, 1, false, true, 1, 0},
      {"negative price", 1, 0, 1, 0, 0, -1, 0, 1, 1, false, true, 0, 0},
      {"negative group", 1, 0, 1, 0, 0, 0, -4, 1, 1, false, true, 0, 0},
      {"no details", 42, std::nullopt, 3, 0, 0, 0, 0, 42, 3, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebcastGiftMessage m;
    m.gift_id = c.message_id;
    m.repeat_count = c.repeat_count;
    m.repeat_end = c.repeat_end;
    m.group_id = c.group_id;
    if (c.details_id) {
      GiftDetails& d = m.details.emplace();
      d.gift_id = *c.details_id;
      d.gift_type = c.gift_type;
      d.diamond_count = c.diamond_count;
    }
    GiftEventFields f = gift_event_fields(m);
    EXPECT_EQ(f.gift_id, c.gift_id);
    EXPECT_EQ(f.count, c.count);
    EXPECT_EQ(f.streakable, c.streakable);
    EXPECT_EQ(f.streak_finished, c.finished);
    EXPECT_EQ(f.diamonds, c.diamonds);
    EXPECT_EQ(f.group_id, c.group);
  }
  // No details: no name, no picture.
  GiftEventFields f = gift_event_fields(WebcastGiftMessage{});
  EXPECT_FALSE(f.details_present) << "a message without the gift's description says nothing of its streak";
  EXPECT_EQ(f.gift_name, "");
  EXPECT_EQ(f.gift_image_url, std::nullopt);
}

TEST(GiftMessage, PictureChoice) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> image;
    std::optional<std::vector<std::string>> fallback;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain http skipped", std::vector<std::string>{"http://a/1", "https://a/2"}, std::nullopt, "https://a/2"},
      {"first https entry", std::vector<std::string>{"https://a/1", "https://a/2"}, std::nullopt, "https://a/1"},
      {"fallback when the image has none", std::vector<std::string>{"http://a/1", ""},
       std::vector<std::string>{"", "https://b/1"}, "https://b/1"},
      {"fallback when the image is absent", std::nullopt, std::vector<std::string>{"https://b/1"}, "https://b/1"},
      {"image before fallback", std::vector<std::string>{"https://a/1"}, std::vector<std::string>{"https://b/1"},
       "https://a/1"},
      {"capital scheme does not count", std::vector<std::string>{"HTTPS://a/1", "Https://a/2"}, std::nullopt,
       std::nullopt},
      {"exactly the scheme counts", std::vector<std::string>{"https:/", "https://"}, std::nullopt, "https://"},
      {"leading space does not count", std::vector<std::string>{" https://a"}, std::nullopt, std::nullopt},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GiftDetails d;
    if (c.image) d.image = wire::Box<WebcastImage>(gift_image_of(*c.image));
    if (c.fallback) d.fallback_image = wire::Box<WebcastImage>(gift_image_of(*c.fallback));
    EXPECT_EQ(gift_image_url(d), c.expected);
  }
}

}  // namespace
}  // namespace castwell
