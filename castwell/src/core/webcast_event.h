// The typed events of the webcast client and the dispatcher that turns one message entry into one
// event: the method name selects the record, the payload is decoded into it, and every handler of
// the client is called with the event in registration order.
#pragma once

#include "core/envelope.h"
#include "core/messages_battle.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "core/messages_link.h"
#include "core/messages_link_layer.h"
#include "core/messages_moderation.h"
#include "core/messages_ranking.h"
#include "core/messages_room.h"
#include "core/zeza_client.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace castwell {

// The kinds of WebcastEvent; the ordinals are fixed and consumers may switch on them.
enum class WebcastEventKind : std::uint8_t {
  Like,
  QuestionNew,
  LinkMicBattlePunishFinish,
  RankUpdate,
  LinkMicFanTicketMethod,
  ZezaIntro,
  Member,
  Chat,
  LinkMicArmies,
  LinkLayer,
  Response,
  NestedResponse,
  PushFrame,
  RankText,
  System,
  LinkmicBattleTask,
  Gift,
  InRoomBanner,
  MsgDetect,
  Control,
  LinkMicMethod,
  GoalUpdate,
  Caption,
  HourlyRank,
  Disconnected,
  Barrage,
  SubNotify,
  RoomVerify,
  Social,
  EmoteChat,
  Poll,
  RoomPin,
  Room,
  Envelope,
  UnknownMethod,
  Connected,
  ImDelete,
  RoomUserSeq,
  UnauthorizedMember,
  OecZezaShopping,
  Link,
  LinkMicBattle,
};

// One event handed to the handlers: a message record decoded by the dispatcher, a whole response
// from the read loop, an unrecognised message, or a change of the connection.
class WebcastEvent {
 public:
  template <class Record>
  struct Of {
    Record message;
  };
  using Like = Of<WebcastLikeMessage>;
  using QuestionNew = Of<WebcastQuestionNewMessage>;
  using LinkMicBattlePunishFinish = Of<WebcastLinkMicBattlePunishFinish>;
  using RankUpdate = Of<WebcastRankUpdateMessage>;
  using LinkMicFanTicketMethod = Of<WebcastLinkMicFanTicketMethod>;
  using ZezaIntro = Of<WebcastZezaIntroMessage>;
  using Member = Of<WebcastMemberMessage>;
  using Chat = Of<WebcastChatMessage>;
  using LinkMicArmies = Of<WebcastLinkMicArmies>;
  using LinkLayer = Of<WebcastLinkLayerMessage>;
  // The response just decoded from a push frame, its messages included.
  struct Response {
    WebcastResponse response;
  };
  // A message entry named "WebcastResponse"; its messages are not dispatched.
  struct NestedResponse {
    WebcastResponse response;
  };
  // A message entry named "WebcastPushFrame"; its payload stays undecoded.
  struct PushFrame {
    WebcastPushFrame frame;
  };
  using RankText = Of<WebcastRankTextMessage>;
  using System = Of<WebcastSystemMessage>;
  using LinkmicBattleTask = Of<WebcastLinkmicBattleTaskMessage>;
  using Gift = Of<WebcastGiftMessage>;
  using InRoomBanner = Of<WebcastInRoomBannerMessage>;
  using MsgDetect = Of<WebcastMsgDetectMessage>;
  using Control = Of<WebcastControlMessage>;
  using LinkMicMethod = Of<WebcastLinkMicMethod>;
  using GoalUpdate = Of<WebcastGoalUpdateMessage>;
  using Caption = Of<WebcastCaptionMessage>;
  using HourlyRank = Of<WebcastHourlyRankMessage>;
  // The connection ended.
  struct Disconnected {};
  using Barrage = Of<WebcastBarrageMessage>;
  using SubNotify = Of<WebcastSubNotifyMessage>;
  using RoomVerify = Of<RoomVerifyMessage>;
  using Social = Of<WebcastSocialMessage>;
  using EmoteChat = Of<WebcastEmoteChatMessage>;
  using Poll = Of<WebcastPollMessage>;
  using RoomPin = Of<WebcastRoomPinMessage>;
  using Room = Of<WebcastRoomMessage>;
  using Envelope = Of<WebcastEnvelopeMessage>;
  // A message entry whose method name matched none: the name and the whole entry, undecoded.
  struct UnknownMethod {
    std::string method;
    WebcastMessage message;
  };
  // The connection is up (raised before any event of the read loop).
  struct Connected {};
  using ImDelete = Of<WebcastImDeleteMessage>;
  using RoomUserSeq = Of<WebcastRoomUserSeqMessage>;
  using UnauthorizedMember = Of<WebcastUnauthorizedMemberMessage>;
  using OecZezaShopping = Of<WebcastOecZezaShoppingMessage>;
  using Link = Of<WebcastLinkMessage>;
  using LinkMicBattle = Of<WebcastLinkMicBattle>;

  // The alternatives in the order of WebcastEventKind.
  using Variant = std::variant<Like, QuestionNew, LinkMicBattlePunishFinish, RankUpdate, LinkMicFanTicketMethod,
                               ZezaIntro, Member, Chat, LinkMicArmies, LinkLayer, Response, NestedResponse, PushFrame,
                               RankText, System, LinkmicBattleTask, Gift, InRoomBanner, MsgDetect, Control,
                               LinkMicMethod, GoalUpdate, Caption, HourlyRank, Disconnected, Barrage, SubNotify,
                               RoomVerify, Social, EmoteChat, Poll, RoomPin, Room, Envelope, UnknownMethod, Connected,
                               ImDelete, RoomUserSeq, UnauthorizedMember, OecZezaShopping, Link, LinkMicBattle>;

  template <class Alternative, class... Args>
  explicit WebcastEvent(std::in_place_type_t<Alternative> type, Args&&... args)
      : value_(type, std::forward<Args>(args)...) {}
  template <class Alternative>
  requires(!std::is_same_v<std::remove_cvref_t<Alternative>, WebcastEvent>)
      WebcastEvent(Alternative&& alternative)  // NOLINT(google-explicit-constructor): events read as their kind
      : value_(std::forward<Alternative>(alternative)) {}

  // Defined in webcast_event.cpp: the variant's copy, move and destruction over every kind are
  // compiled there once, not in each file that handles events.
  WebcastEvent(const WebcastEvent& other);
  WebcastEvent(WebcastEvent&& other) noexcept;
  WebcastEvent& operator=(const WebcastEvent& other);
  WebcastEvent& operator=(WebcastEvent&& other) noexcept;
  ~WebcastEvent();

  [[nodiscard]] WebcastEventKind kind() const noexcept { return static_cast<WebcastEventKind>(value_.index()); }

  // The alternative when the event is of that kind, else null.
  template <class Alternative>
  [[nodiscard]] const Alternative* get_if() const noexcept {
    return std::get_if<Alternative>(&value_);
  }
  template <class Alternative>
  [[nodiscard]] Alternative* get_if() noexcept {
    return std::get_if<Alternative>(&value_);
  }

  [[nodiscard]] const Variant& value() const noexcept { return value_; }
  [[nodiscard]] Variant& value() noexcept { return value_; }

 private:
  Variant value_;
};

// Calls every handler of the client in list order with the event.
void emit_webcast_event(const ZezaClient& client, const WebcastEvent& event);

// Emits at most one event for a message entry: the kind its method name selects with the payload
// decoded into its record, or UnknownMethod when no name matches. A payload that does not decode
// drops the entry silently. Never fails toward its caller. The record is refilled by the next
// message of its kind on the same thread: a handler that needs values later copies them.
void dispatch_webcast_message(const ZezaClient& client, WebcastMessage message);

}  // namespace castwell
