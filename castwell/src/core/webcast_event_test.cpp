#include "core/webcast_event.h"

#include "core/protocol.h"
#include "core/test_bytes.h"
#include "core/test_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace castwell {
namespace {

namespace p = protocol;
using testing::EventLog;
using testing::Fields;
using Kind = WebcastEventKind;

WebcastMessage entry(std::string method, std::string payload = {}) {
  WebcastMessage message;
  message.method = std::move(method);
  message.payload = std::move(payload);
  return message;
}

struct Dispatch {
  EventLog log;
  ZezaClient client = build_zeza_client(default_client_settings(""), {log.handler()});
};

TEST(WebcastEventTest, EveryMethodNameSelectsItsKindAndTheEmptyPayloadIsTheDefaultRecord) {
  const std::vector<std::pair<std::string_view, Kind>> table = {
      {p::kMethodLike, Kind::Like},
      {p::kMethodQuestionNew, Kind::QuestionNew},
      {p::kMethodLinkMicBattlePunishFinish, Kind::LinkMicBattlePunishFinish},
      {p::kMethodRankUpdate, Kind::RankUpdate},
      {p::kMethodLinkMicFanTicketMethod, Kind::LinkMicFanTicketMethod},
      {p::kMethodZezaIntro, Kind::ZezaIntro},
      {p::kMethodMember, Kind::Member},
      {p::kMethodChat, Kind::Chat},
      {p::kMethodLinkMicArmies, Kind::LinkMicArmies},
      {p::kMethodLinkLayer, Kind::LinkLayer},
      {p::kMethodResponse, Kind::NestedResponse},
      {p::kMethodPushFrame, Kind::PushFrame},
      {p::kMethodRankText, Kind::RankText},
      {p::kMethodSystem, Kind::System},
      {p::kMethodLinkmicBattleTask, Kind::LinkmicBattleTask},
      {p::kMethodGift, Kind::Gift},
      {p::kMethodInRoomBanner, Kind::InRoomBanner},
      {p::kMethodMsgDetect, Kind::MsgDetect},
      {p::kMethodControl, Kind::Control},
      {p::kMethodLinkMicMethod, Kind::LinkMicMethod},
      {p::kMethodGoalUpdate, Kind::GoalUpdate},
      {p::kMethodCaption, Kind::Caption},
      {p::kMethodHourlyRank, Kind::HourlyRank},
      {p::kMethodBarrage, Kind::Barrage},
      {p::kMethodSubNotify, Kind::SubNotify},
      {p::kMethodRoomVerify, Kind::RoomVerify},
      {p::kMethodSocial, Kind::Social},
      {p::kMethodEmoteChat, Kind::EmoteChat},
      {p::kMethodPoll, Kind::Poll},
      {p::kMethodRoomPin, Kind::RoomPin},
      {p::kMethodRoom, Kind::Room},
      {p::kMethodEnvelope, Kind::Envelope},
      {p::kMethodImDelete, Kind::ImDelete},
      {p::kMethodRoomUserSeq, Kind::RoomUserSeq},
      {p::kMethodUnauthorizedMember, Kind::UnauthorizedMember},
      {p::kMethodOecZezaShopping, Kind::OecZezaShopping},
      {p::kMethodLink, Kind::Link},
      {p::kMethodLinkMicBattle, Kind::LinkMicBattle},
  };
  ASSERT_EQ(table.size(), 38u);
  for (const auto& [name, kind] : table) {
    Dispatch d;
    dispatch_webcast_message(d.client, entry(std::string(name)));
    const auto kinds = d.log.kinds();
    ASSERT_EQ(kinds.size(), 1u) << name;
    EXPECT_EQ(kinds[0], kind) << name;
    // The ordinal is the position in the documented order.
    EXPECT_EQ(static_cast<int>(kinds[0]), static_cast<int>(kind)) << name;
  }
  EXPECT_EQ(static_cast<int>(Kind::Response), 10);
  EXPECT_EQ(static_cast<int>(Kind::Disconnected), 24);
  EXPECT_EQ(static_cast<int>(Kind::UnknownMethod), 34);
  EXPECT_EQ(static_cast<int>(Kind::Connected), 35);
  EXPECT_EQ(static_cast<int>(Kind::LinkMicBattle), 41);
}

TEST(WebcastEventTest, NamesThatDifferInAnyByteAreUnknownAndKeepTheWholeEntry) {
  for (const std::string name : {"webcastLikeMessage", "WebcastLikeMessage ", "", "WebcastRoomVerifyMessage",
                                 "WebcastLinkMicBattleTaskMessage", "WebcastLikeMessag"}) {
    Dispatch d;
    std::vector<std::string> methods;
    std::vector<WebcastMessage> carried;
    ZezaClient client = build_zeza_client(default_client_settings(""), {[&](const ZezaClient&, const WebcastEvent& e) {
                                            const auto* unknown = e.get_if<WebcastEvent::UnknownMethod>();
                                            ASSERT_NE(unknown, nullptr);
                                            methods.push_back(unknown->method);
                                            carried.push_back(unknown->message);
                                          }});
    WebcastMessage message = entry(name, "\x08\x01");
    message.number_3 = 77;
    message.flag_6 = true;
    dispatch_webcast_message(client, message);
    ASSERT_EQ(methods.size(), 1u) << name;
    EXPECT_EQ(methods[0], name);
    EXPECT_EQ(carried[0], message);
  }
}

TEST(WebcastEventTest, UndecodablePayloadsDropOnlyTheirOwnEntry) {
  const std::string truncated_gift = Fields().varint(2, 5).bytes + std::string(
                                                                       "\x2A\x10"
                                                                       "abc",
                                                                       5);
  const std::string like_out_of_range = Fields().varint(2, 4294967296ULL).bytes;
  const std::string banner_bad_utf8 = Fields().len(2, "\xC3\x28").bytes;
  const std::string task_uint32_overflow = Fields().varint(2, 4294967296ULL).bytes;
  Dispatch d;
  dispatch_webcast_message(d.client, entry(std::string(p::kMethodGift), truncated_gift));
  dispatch_webcast_message(d.client, entry(std::string(p::kMethodLike), like_out_of_range));
  dispatch_webcast_message(d.client, entry(std::string(p::kMethodInRoomBanner), banner_bad_utf8));
  dispatch_webcast_message(d.client, entry(std::string(p::kMethodLinkmicBattleTask), task_uint32_overflow));
  dispatch_webcast_message(d.client, entry(std::string(p::kMethodLike), Fields().varint(2, 3).bytes));
  const auto entries = d.log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, Kind::Like);
  EXPECT_EQ(entries[0].detail, "3");
}

TEST(WebcastEventTest, ContainersAreHandedWholeWithoutFurtherDispatch) {
  WebcastResponse nested;
  nested.messages.push_back(entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes));
  nested.cursor = "c";
  WebcastPushFrame frame;
  frame.payload = "not decoded";
  frame.payload_type = "msg";

  std::vector<WebcastEvent::Variant> seen;
  ZezaClient client = build_zeza_client(default_client_settings(""),
                                        {[&](const ZezaClient&, const WebcastEvent& e) { seen.push_back(e.value()); }});
  dispatch_webcast_message(client, entry(std::string(p::kMethodResponse), wire::encode(nested)));
  dispatch_webcast_message(client, entry(std::string(p::kMethodPushFrame), wire::encode(frame)));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::get<WebcastEvent::NestedResponse>(seen[0]).response, nested);
  EXPECT_EQ(std::get<WebcastEvent::PushFrame>(seen[1]).frame, frame);
}

TEST(WebcastEventTest, SystemRoomAndBannerShareALayoutButStayThreeKinds) {
  const std::string payload = Fields().len(2, "notice").bytes;
  std::vector<std::string> texts;
  std::vector<Kind> kinds;
  ZezaClient client = build_zeza_client(default_client_settings(""), {[&](const ZezaClient&, const WebcastEvent& e) {
                                          kinds.push_back(e.kind());
                                          if (auto* s = e.get_if<WebcastEvent::System>())
                                            texts.push_back(s->message.string_2);
                                          if (auto* r = e.get_if<WebcastEvent::Room>())
                                            texts.push_back(r->message.string_2);
                                          if (auto* b = e.get_if<WebcastEvent::InRoomBanner>())
                                            texts.push_back(b->message.string_2);
                                        }});
  dispatch_webcast_message(client, entry(std::string(p::kMethodSystem), payload));
  dispatch_webcast_message(client, entry(std::string(p::kMethodRoom), payload));
  dispatch_webcast_message(client, entry(std::string(p::kMethodInRoomBanner), payload));
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::System, Kind::Room, Kind::InRoomBanner}));
  EXPECT_EQ(texts, (std::vector<std::string>{"notice", "notice", "notice"}));
}

TEST(WebcastEventTest, HandlersRunInRegistrationOrderAndNoHandlerIsFine) {
  EventLog log;
  ZezaClient client = build_zeza_client(default_client_settings(""), {log.handler("first"), log.handler("second")});
  dispatch_webcast_message(client, entry(std::string(p::kMethodLike), Fields().varint(2, 9).bytes));
  dispatch_webcast_message(client, entry("Nope"));
  std::vector<std::string> details;
  for (const auto& e : log.entries()) details.push_back(e.detail);
  EXPECT_EQ(details, (std::vector<std::string>{"first:9", "second:9", "first:Nope", "second:Nope"}));

  ZezaClient silent = build_zeza_client(default_client_settings(""), {});
  dispatch_webcast_message(silent, entry(std::string(p::kMethodChat), Fields().len(3, "hi").bytes));
  dispatch_webcast_message(silent, entry("Nope"));
}

// The dispatcher decodes each message of a kind into the record the previous one of that kind
// used: every event must read exactly as the message decoded alone, whatever came before it
// (a richer or a poorer record, one that failed to decode, one too large to be kept).
TEST(WebcastEventTest, EachMessageReadsAsDecodedAloneThoughTheRecordIsRefilled) {
  auto viewer = [](int badges, std::string nickname) {
    WebcastUser user;
    user.user_id = 7000000000000000000 + badges;
    user.nickname = std::move(nickname);
    WebcastImage avatar;
    for (int i = 0; i < badges + 1; ++i) avatar.url_list.push_back("https://example.test/avatar/" + std::to_string(i));
    user.avatar_1 = wire::Box<WebcastImage>(avatar);
    for (int b = 0; b < badges; ++b) {
      WebcastBadge badge;
      badge.number_1 = b + 1;
      badge.text_part.emplace().string_3 = "level " + std::to_string(b);
      badge.unknown.at(3).varints.push_back(static_cast<std::uint64_t>(b));  // the badge kind
      user.badges.push_back(std::move(badge));
    }
    return user;
  };
  auto chat = [](std::string text, std::optional<WebcastUser> user, bool flags) {
    WebcastChatMessage message;
    message.text = std::move(text);
    if (user) message.user = wire::Box<WebcastUser>(std::move(*user));
    if (flags) message.status_flags.emplace().moderator = true;
    if (flags) message.map_19 = {{1, "one"}, {2, "two"}};
    return wire::encode(message);
  };
  const std::vector<std::string> payloads = {
      chat("a first chat line, long enough to leave the small-string buffer", viewer(3, "Viewer ✨ first"), true),
      chat("b", std::nullopt, false),
      chat("c", viewer(1, "v"), false),
      Fields().len(3, "\xC3\x28").bytes,  // does not decode: no event
      chat(std::string(70 * 1024, 'L'), viewer(2, "large"), true),
      chat("d", viewer(3, "Viewer ✨ again"), false),
      "",
      chat("e", viewer(0, ""), true),
  };
  std::vector<WebcastChatMessage> seen;
  ZezaClient client = build_zeza_client(default_client_settings(""), {[&](const ZezaClient&, const WebcastEvent& e) {
                                          seen.push_back(e.get_if<WebcastEvent::Chat>()->message);
                                        }});
  std::vector<WebcastChatMessage> expected;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& payload : payloads) {
      dispatch_webcast_message(client, entry(std::string(p::kMethodChat), payload));
      if (auto alone = wire::decode<WebcastChatMessage>(payload)) expected.push_back(std::move(*alone));
    }
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i], expected[i]);
    EXPECT_EQ(wire::encode(seen[i]), wire::encode(expected[i]));
  }
}

// A handler may dispatch a message of the same kind while it handles one (on the same thread): the
// inner event gets a record of its own and the outer one is left as it was. A handler that throws
// leaves the dispatcher usable.
TEST(WebcastEventTest, NestedDispatchAndThrowingHandlersKeepEachRecordIntact) {
  const std::string outer = Fields().varint(2, 1).varint(3, 100).bytes;
  const std::string inner = Fields().varint(2, 2).bytes;
  std::vector<std::string> seen;
  bool throw_next = false;
  const ZezaClient* self = nullptr;
  ZezaClient client = build_zeza_client(default_client_settings(""), {[&](const ZezaClient&, const WebcastEvent& e) {
                                          const auto& like = e.get_if<WebcastEvent::Like>()->message;
                                          if (throw_next) {
                                            throw_next = false;
                                            throw std::runtime_error("handler failure");
                                          }
                                          if (like.count == 1) {
                                            dispatch_webcast_message(*self, entry(std::string(p::kMethodLike), inner));
                                          }
                                          seen.push_back(std::to_string(like.count) + "/" + std::to_string(like.total));
                                        }});
  self = &client;
  dispatch_webcast_message(client, entry(std::string(p::kMethodLike), outer));
  EXPECT_EQ(seen, (std::vector<std::string>{"2/0", "1/100"}));

  throw_next = true;
  EXPECT_THROW(dispatch_webcast_message(client, entry(std::string(p::kMethodLike), inner)), std::runtime_error);
  seen.clear();
  dispatch_webcast_message(client, entry(std::string(p::kMethodLike), outer));
  EXPECT_EQ(seen, (std::vector<std::string>{"2/0", "1/100"}));
}

}  // namespace
}  // namespace castwell
