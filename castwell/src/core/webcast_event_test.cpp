#include "core/webcast_event.h"

#include "core/protocol.h"
#include "core/test_bytes.h"
#include "core/test_events.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace castwell
