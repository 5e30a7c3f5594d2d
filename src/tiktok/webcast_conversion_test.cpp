#include "tiktok/webcast_conversion.h"

#include "core/messages_gift.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "tiktok/handler_context.h"
#include "tiktok/test_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::tiktok {
namespace {

using namespace testing;
namespace cw = castwell;
using Event = cw::WebcastEvent;
using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

using testing::kOwner;

template <class Alternative, class Message>
Event event_of(Message message) {
  return Event(Alternative{std::move(message)});
}

ConvertedEvents convert(const Event& event) {
  return convert_webcast_event(event, true, kOwner, gifts::CdnImageUrlCache{});
}

std::string kinds(const ConvertedEvents& converted) {
  std::string out;
  for (std::size_t i = 0; i < converted.count; ++i) {
    out += (i ? "," : "") + std::string(zeza_event_kind_tag(converted.items[i].event.kind));
  }
  return out;
}

// ----- conversion, kind by kind ------------------------------------------------------------------------

TEST(WebcastConversionTest, ViewerMessages) {
  const std::int64_t now = unix_seconds_now();
  cw::WebcastUser viewer = user(42, "Léa", "lea");
  struct Case {
    Event event;
    std::string expected;  // JSON of the one live event
  };
  cw::WebcastLikeMessage like;
  like.common.emplace() = common(11, 1'700'000'000'500);
  like.user.emplace() = viewer;
  like.count = 15;
  like.total = 1200;
  cw::WebcastLikeMessage negative_like = like;
  negative_like.count = -3;
  negative_like.total = -1;
  cw::WebcastMemberMessage member;
  member.common.emplace() = common(12, 1'700'000'001'000);
  member.user.emplace() = viewer;
  member.number_3 = 9;  // any action is a join
  cw::WebcastChatMessage chat;
  chat.common.emplace() = common(-13, 1'700'000'002'000);
  chat.user.emplace() = viewer;
  chat.text = "  salut ";
  chat.status_flags.emplace().follower_3 = true;
  cw::WebcastSubNotifyMessage sub;
  sub.common.emplace() = common(14, 1'700'000'003'000);
  sub.user.emplace() = viewer;
  sub.months = 5;
  cw::WebcastSubNotifyMessage negative_sub = sub;
  negative_sub.months = -2;
  const std::string who = R"("user":{"id":"42","nick":"Léa","avatar":null,"handle":"lea"})";
  const std::vector<Case> cases = {
      {event_of<Event::Like>(like),
       R"({"ts":1700000000,)" + who + R"(,"kind":{"type":"like","count":15,"total":1200},"source_id":"11"})"},
      {event_of<Event::Like>(negative_like),
       R"({"ts":1700000000,)" + who + R"(,"kind":{"type":"like","count":0,"total":0},"source_id":"11"})"},
      {event_of<Event::Member>(member), R"({"ts":1700000001,)" + who + R"(,"kind":{"type":"join"},"source_id":"12"})"},
      {event_of<Event::Chat>(chat),
       R"({"ts":1700000002,"user":{"id":"42","nick":"Léa","avatar":null,"handle":"lea","follow":true},)"
       R"("kind":{"type":"chat","text":"  salut "},"source_id":"-13"})"},
      {event_of<Event::SubNotify>(sub),
       R"({"ts":1700000003,)" + who + R"(,"kind":{"type":"subscribe","months":5},"source_id":"14"})"},
      {event_of<Event::SubNotify>(negative_sub),
       R"({"ts":1700000003,)" + who + R"(,"kind":{"type":"subscribe","months":0},"source_id":"14"})"},
  };
  for (const auto& c : cases) {
    const ConvertedEvents out = convert(c.event);
    ASSERT_EQ(out.count, 1u) << c.expected;
    EXPECT_EQ(zeza_event_json_text(out.items[0].event), c.expected);
    EXPECT_EQ(out.items[0].group_id, 0u);
  }

  // A message without header or user: the current time, no source id, no viewer.
  const ConvertedEvents bare = convert(event_of<Event::Member>(cw::WebcastMemberMessage{}));
  ASSERT_EQ(bare.count, 1u);
  EXPECT_GE(bare.items[0].event.ts, now);
  EXPECT_FALSE(bare.items[0].event.source_id);
  EXPECT_FALSE(bare.items[0].event.user);
}

// Every consumer takes the viewer as the conversion gives it: the nick cleaned and cut to 64
// characters, the avatar only when the image address check accepts it.
TEST(WebcastConversionTest, ViewersAreCleanedOnceForEveryConsumer) {
  const std::string cdn = "https://p16-webcast.tiktokcdn.com/a.webp";
  struct Case {
    std::string nickname;
    std::vector<std::string> avatars;
    std::string nick;
    std::optional<std::string> avatar;
  };
  const std::vector<Case> cases = {
      {"  Zoé\u200b\x01 ", {" " + cdn + " "}, "Zoé", cdn},
      {"Léa", {"https://x.example/a.jpg"}, "Léa", std::nullopt},
      {"Léa", {"http://p16-webcast.tiktokcdn.com/a.webp"}, "Léa", std::nullopt},
      {std::string(70, 'a'), {}, std::string(64, 'a'), std::nullopt},
      {"\u200b", {cdn}, "", cdn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nickname);
    cw::WebcastChatMessage chat;
    chat.common.emplace() = common(5, 1'700'000'000'000);
    cw::WebcastUser& viewer = chat.user.emplace() = user(42, c.nickname);
    if (!c.avatars.empty()) viewer.avatar_1.emplace().url_list = c.avatars;
    const ConvertedEvents out = convert(event_of<Event::Chat>(chat));
    ASSERT_EQ(out.count, 1u);
    ASSERT_TRUE(out.items[0].event.user);
    EXPECT_EQ(out.items[0].event.user->nick, c.nick);
    EXPECT_EQ(out.items[0].event.user->avatar, c.avatar);
  }
}

// A megabyte chat line went whole to every consumer of the live (speech, overlays, rules), each
// paying for its length; the conversion cuts it once, at a character boundary.
TEST(WebcastConversionTest, AHugeChatLineIsCutOnceForEveryConsumer) {
  const struct {
    std::string text;
    std::string converted;
  } cases[] = {
      {"  salut ", "  salut "},
      {std::string(1'000'000, 'x'), std::string(kChatTextMaxChars, 'x')},
      {[] {
         std::string e;
         for (int i = 0; i < 1'500; ++i) e += "é";
         return e;
       }(),
       [] {
         std::string e;
         for (std::size_t i = 0; i < kChatTextMaxChars; ++i) e += "é";
         return e;
       }()},
  };
  for (const auto& c : cases) {
    cw::WebcastChatMessage chat;
    chat.common.emplace() = common(5, 1'700'000'000'000);
    chat.user.emplace() = user(42, "Léa");
    chat.text = c.text;
    const ConvertedEvents out = convert(event_of<Event::Chat>(chat));
    ASSERT_EQ(out.count, 1u);
    const auto* converted = out.items[0].event.kind.get_if<ZezaEventKind::Chat>();
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->text, c.converted) << c.text.size();
  }
}

TEST(WebcastConversionTest, Gifts) {
  auto gift_message = [](std::int64_t gift_id, std::int64_t details_id, std::int32_t repeat, std::int32_t type,
                         std::int32_t repeat_end, std::int64_t group) {
    cw::WebcastGiftMessage m;
    m.common.emplace() = common(900, 1'700'000'000'000);
    m.user.emplace() = user(42, "Léa");
    m.gift_id = gift_id;
    m.repeat_count = repeat;
    m.repeat_end = repeat_end;
    m.group_id = group;
    cw::GiftDetails& details = m.details.emplace();
    details.gift_id = details_id;
    details.name = "Rose";
    details.gift_type = type;
    details.diamond_count = 1;
    return m;
  };
  struct Case {
    cw::WebcastGiftMessage message;
    std::uint64_t gift_id;
    std::uint32_t count;
    bool streakable;
    bool finished;
    std::uint64_t group;
  };
  const std::vector<Case> cases = {
      {gift_message(5655, 0, 0, 1, 0, 7), 5655, 1, true, false, 7},
      {gift_message(5655, 0, 1, 1, 1, 7), 5655, 1, true, true, 7},
      {gift_message(0, 5, 9, 1, 0, -4), 5, 9, true, false, 0},
      {gift_message(3, 8, 2, 2, 0, 1), 8, 2, false, true, 1},
      {gift_message(-1, -2, 2, 0, 1, 0), 0, 2, false, true, 0},
  };
  for (const auto& c : cases) {
    const ConvertedEvents out = convert(event_of<Event::Gift>(c.message));
    ASSERT_EQ(out.count, 1u);
    const auto* gift = out.items[0].event.kind.get_if<ZezaEventKind::Gift>();
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->gift_id, c.gift_id);
    EXPECT_EQ(gift->count, c.count);
    EXPECT_EQ(gift->streakable, c.streakable);
    EXPECT_EQ(gift->streak_finished, c.finished);
    EXPECT_EQ(gift->gift_name, "Rose");
    EXPECT_EQ(out.items[0].group_id, c.group);
    EXPECT_EQ(out.items[0].event.source_id, "900");
  }

  // The picture: the first "https://" address of the first image, else of the second.
  cw::WebcastGiftMessage pictured = gift_message(1, 1, 1, 1, 0, 0);
  pictured.details->image.emplace().url_list = {"http://p/a.png", "HTTPS://p/b.png"};
  pictured.details->fallback_image.emplace().url_list = {"x", "https://p/c.png"};
  pictured.status_flags.emplace().moderator = true;
  const ConvertedEvents out = convert(event_of<Event::Gift>(pictured));
  EXPECT_EQ(out.items[0].event.kind.get_if<ZezaEventKind::Gift>()->gift_image_url, "https://p/c.png");
  EXPECT_TRUE(out.items[0].event.user->moderator);
  pictured.details->fallback_image->url_list = {"ftp://p/d.png"};
  EXPECT_FALSE(
      convert(event_of<Event::Gift>(pictured)).items[0].event.kind.get_if<ZezaEventKind::Gift>()->gift_image_url);
}

TEST(WebcastConversionTest, RoomEvents) {
  const std::int64_t now = unix_seconds_now();
  cw::WebcastControlMessage ended;
  ended.common.emplace() = common(5, 1'000);
  ended.action = 3;
  cw::WebcastControlMessage paused = ended;
  paused.action = 1;
  const ConvertedEvents stop = convert(event_of<Event::Control>(ended));
  ASSERT_EQ(kinds(stop), "disconnected");
  EXPECT_GE(stop.items[0].event.ts, now);  // not the header's time
  EXPECT_FALSE(stop.items[0].event.source_id);
  EXPECT_EQ(convert(event_of<Event::Control>(paused)).count, 0u);

  EXPECT_EQ(kinds(convert(Event(Event::Disconnected{}))), "disconnected");
  const ConvertedEvents opened = convert(Event(Event::Connected{}));
  ASSERT_EQ(kinds(opened), "connected");
  EXPECT_FALSE(opened.items[0].event.user);

  cw::WebcastRoomUserSeqMessage seq;
  seq.common.emplace() = common(77, 1'700'000'009'000);
  seq.viewer_count = 321;
  seq.viewer_total = 0;
  EXPECT_EQ(kinds(convert(event_of<Event::RoomUserSeq>(seq))), "room_stats");
  seq.viewer_total = 120;
  const ConvertedEvents both = convert(event_of<Event::RoomUserSeq>(seq));
  ASSERT_EQ(kinds(both), "room_stats,viewer_total");
  EXPECT_EQ(zeza_event_json_text(both.items[0].event),
            R"({"ts":1700000009,"user":null,"kind":{"type":"room_stats","viewers":321},"source_id":"77"})");
  EXPECT_EQ(zeza_event_json_text(both.items[1].event),
            R"({"ts":1700000009,"user":null,"kind":{"type":"viewer_total","viewer_total":120}})");
  seq.viewer_count = -5;
  EXPECT_EQ(convert(event_of<Event::RoomUserSeq>(seq)).items[0].event.kind.get_if<ZezaEventKind::RoomStats>()->viewers,
            0u);
}

TEST(WebcastConversionTest, SocialKeys) {
  struct Case {
    std::string key;
    std::string kinds;
  };
  const std::vector<Case> cases = {
      {"pm_mt_msg_viewer_follow_x", "follow"},
      {"pm_main_SHARE_room", "share"},
      {"share_then_FOLLOW", "follow"},
      {"pm_mt_guidance", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    cw::WebcastSocialMessage social;
    social.common.emplace().display_text.emplace().key = c.key;
    social.user.emplace() = user(1, "a");
    EXPECT_EQ(kinds(convert(event_of<Event::Social>(social))), c.kinds) << c.key;
  }
}

TEST(WebcastConversionTest, KindsWithoutLiveEvents) {
  EXPECT_EQ(convert(event_of<Event::EmoteChat>(cw::WebcastEmoteChatMessage{})).count, 0u);
  EXPECT_EQ(convert(event_of<Event::Barrage>(cw::WebcastBarrageMessage{})).count, 0u);
  EXPECT_EQ(convert(Event(Event::Response{})).count, 0u);
  EXPECT_EQ(raw_log_method(event_of<Event::Barrage>(cw::WebcastBarrageMessage{})), "WebcastBarrageMessage");
  EXPECT_EQ(raw_log_method(event_of<Event::Room>(cw::WebcastRoomMessage{})), "WebcastRoomMessage");
  EXPECT_EQ(raw_log_method(Event(Event::UnknownMethod{"WebcastNewThing", {}})), "WebcastNewThing");
  EXPECT_FALSE(raw_log_method(event_of<Event::Chat>(cw::WebcastChatMessage{})));
}

TEST(WebcastConversionTest, RoomIdentity) {
  struct Case {
    std::string json;
    RoomIdentity identity;
  };
  const std::vector<Case> cases = {
      {R"({"data":{"id_str":"7301234567890123456","owner":{"id_str":"99"}}})", {"7301234567890123456", true, 99}},
      {R"({"data":{"id":735,"owner":{"id":12}}})", {"735", true, 12}},
      {R"({"data":{"id_str":"0","id":735}})", {std::nullopt, false, 0}},
      {R"({"data":{"id_str":"","id":735}})", {std::nullopt, false, 0}},
      {R"({"data":{"id_str":12,"id":735}})", {"735", false, 0}},
      {R"({"data":{"id":-3}})", {std::nullopt, false, 0}},
      {R"({"data":{"owner":{"id_str":"-5","id":9}}})", {std::nullopt, false, -5}},
      {R"({"data":{"owner":{"id_str":"abc","id":9}}})", {std::nullopt, true, 9}},
      {R"({"data":{"owner":{"id":9.0},"owner_user_id_str":"+8"}})", {std::nullopt, true, 8}},
      {R"({"data":{"owner_user_id_str":"99999999999999999999","owner_user_id":4}})", {std::nullopt, true, 4}},
      {R"({"data":{"owner_user_id":0}})", {std::nullopt, false, 0}},
      {"not json", {std::nullopt, false, 0}},
      {"", {std::nullopt, false, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_room_identity(c.json), c.identity) << c.json;
  }
}

// ----- the handler and its context -------------------------------------------------------------------------

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { publish(channel); }
  void TearDown() override {
    auto lock = handler.slot().lock();
    handler.slot().context() = HandlerContext{};
  }

  void publish(const ZezaChannel& events, std::uint64_t connection = 900'001) {
    auto lock = handler.slot().lock();
    HandlerContext fresh;
    fresh.binding = Binding::Unbound;
    fresh.user_name = "streamer";
    fresh.events = events;
    fresh.lost_events = lost;
    fresh.connection = connection;
    handler.slot().context() = std::move(fresh);
  }

  static Event like_from(std::int64_t viewer, std::int32_t count, std::int32_t total = 0) {
    cw::WebcastLikeMessage like;
    like.user.emplace() = user(viewer, "v" + std::to_string(viewer));
    like.count = count;
    like.total = total;
    return event_of<Event::Like>(like);
  }

  std::size_t queued() {
    auto lock = handler.slot().lock();
    return handler.slot().context().overflow.size();
  }

  WebcastHandler handler{[] { return std::optional<std::filesystem::path>(); }};
  ZezaChannel channel{4};
  EventCounter lost = std::make_shared<std::atomic<std::uint64_t>>(0);
  cw::ZezaClient client = cw::build_zeza_client(cw::default_client_settings("streamer"), {});
  cw::ZezaClient other = cw::build_zeza_client(cw::default_client_settings("streamer"), {});
};

TEST_F(HandlerTest, BindsToTheFirstClientThatConnects) {
  const std::uint64_t before = handler.slot().received_events().load();
  handler.on_event(client, like_from(1, 1));  // not bound yet: ignored, not counted
  EXPECT_EQ(handler.slot().received_events().load(), before);
  handler.on_event(client, Event(Event::Connected{}));
  handler.on_event(other, Event(Event::Connected{}));  // another client: ignored
  handler.on_event(other, like_from(2, 1));
  handler.on_event(client, like_from(3, 1));
  handler.on_event(client, Event(Event::Response{}));  // counted, makes nothing
  EXPECT_EQ(handler.slot().received_events().load(), before + 3);
  ASSERT_EQ(channel.size(), 2u);
  EXPECT_TRUE(channel.try_receive()->event.kind.is<ZezaEventKind::Connected>());
  EXPECT_EQ(channel.try_receive()->event.user->id, "3");
  {
    auto lock = handler.slot().lock();
    EXPECT_EQ(handler.slot().context().binding, Binding::Bound);
    EXPECT_FALSE(handler.slot().context().room_id);  // the client fetched no room information
  }
  // Once cleared, nothing is taken or counted.
  TearDown();
  handler.on_event(client, like_from(3, 1));
  EXPECT_EQ(handler.slot().received_events().load(), before + 3);
  EXPECT_EQ(channel.size(), 0u);
}

// Two handlers (two adapters) share nothing: each has its context, its counts and its raw log.
TEST_F(HandlerTest, EachHandlerKeepsItsOwnContextAndRawLog) {
  TempDir dir;
  WebcastHandler second([&dir] { return std::optional(dir.path()); });
  ZezaChannel second_channel{4};
  {
    auto lock = second.slot().lock();
    HandlerContext fresh;
    fresh.binding = Binding::Unbound;
    fresh.events = second_channel;
    fresh.lost_events = lost;
    fresh.connection = second.slot().next_connection_number();
    second.slot().context() = std::move(fresh);
  }
  cw::WebcastMessage unknown;
  unknown.method = "WebcastNewThing";
  unknown.payload = "abc";
  second.on_event(client, Event(Event::Connected{}));
  second.on_event(client, Event(Event::UnknownMethod{"WebcastNewThing", unknown}));

  EXPECT_EQ(second.slot().received_events().load(), 2u);
  EXPECT_EQ(second_channel.size(), 1u);
  EXPECT_EQ(handler.slot().received_events().load(), 0u);
  EXPECT_EQ(channel.size(), 0u);
  {
    auto lock = handler.slot().lock();
    EXPECT_EQ(handler.slot().context().binding, Binding::Unbound) << "the first handler still waits for its client";
  }
  EXPECT_THAT(read_file(dir / "tiktok-messages.jsonl"), ::testing::HasSubstr(R"("len":3,"method":"WebcastNewThing")"));
}

TEST_F(HandlerTest, OverflowQueueKeepsOrderAndMergesLikes) {
  handler.on_event(client, Event(Event::Connected{}));
  for (int i = 0; i < 3; ++i) {
    handler.on_event(client, like_from(100 + i, 1));
  }
  ASSERT_EQ(channel.size(), 4u);  // full
  // Ten queued items, the fifth a like of viewer 42 with count 3.
  for (int i = 0; i < 10; ++i) {
    handler.on_event(client, i == 4 ? like_from(42, 3, 50) : event_of<Event::Member>(cw::WebcastMemberMessage{}));
  }
  EXPECT_EQ(queued(), 10u);
  handler.on_event(client, like_from(42, 4, 40));
  EXPECT_EQ(queued(), 10u);
  {
    auto lock = handler.slot().lock();
    const auto* merged = handler.slot().context().overflow[4].event.kind.get_if<ZezaEventKind::Like>();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->count, 7u);
    EXPECT_EQ(merged->total, 50u);
  }
  handler.on_event(client, like_from(43, 4));
  EXPECT_EQ(queued(), 11u);
  EXPECT_EQ(lost->load(), 0u);

  // Room in the channel: the queue moves first, in order, before anything new.
  for (int i = 0; i < 4; ++i) {
    (void)channel.try_receive();
  }
  handler.slot().drain_overflow_queue(900'002);  // another run's hook: moves nothing
  EXPECT_EQ(queued(), 11u);
  handler.slot().drain_overflow_queue(900'001);
  EXPECT_EQ(queued(), 7u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(channel.try_receive()->event.kind.is<ZezaEventKind::Join>());
  }
  handler.on_event(client, like_from(7, 1));
  EXPECT_EQ(queued(), 4u);  // three more moved, the new like queued behind the rest
  const auto fifth = channel.try_receive();
  ASSERT_TRUE(fifth->event.kind.is<ZezaEventKind::Like>());
  EXPECT_EQ(fifth->event.user->id, "42");
}

TEST_F(HandlerTest, LossesAreCountedAndReportedAtPowersOfTwo) {
  LogCapture logs;
  handler.on_event(client, Event(Event::Connected{}));
  {
    auto lock = handler.slot().lock();
    HandlerContext& context = handler.slot().context();
    while (context.events->try_send(ZezaItem{}) == async::SendResult::Ok) {
    }
    context.overflow.resize(kOverflowCapacity);
  }
  for (int i = 0; i < 8; ++i) {
    handler.on_event(client, event_of<Event::Member>(cw::WebcastMemberMessage{}));
  }
  EXPECT_EQ(lost->load(), 8u);
  EXPECT_EQ(queued(), kOverflowCapacity);
  const auto warned = logs.find(spdlog::level::warn, "session buffer full or closed");
  ASSERT_EQ(warned.size(), 4u);
  EXPECT_EQ(warned[0].message, "tiktok event dropped (1 so far): session buffer full or closed");
  EXPECT_EQ(warned[3].message, "tiktok event dropped (8 so far): session buffer full or closed");

  // A closed channel: the queue is discarded (not counted) and the new event is lost.
  channel.close();
  handler.on_event(client, event_of<Event::Member>(cw::WebcastMemberMessage{}));
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(lost->load(), 9u);
}

TEST_F(HandlerTest, DrainingIntoAClosedChannelLosesNothing) {
  {
    auto lock = handler.slot().lock();
    handler.slot().context().overflow.resize(3);
  }
  channel.close();
  handler.slot().drain_overflow_queue(900'001);
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(lost->load(), 0u);
}

}  // namespace
}  // namespace trovalen::tiktok
