#include "core/webcast_event.h"

#include "core/protocol.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace castwell {

namespace p = protocol;

// Moving an event never throws, as the variant's own moves promise.
static_assert(std::is_nothrow_move_constructible_v<WebcastEvent::Variant> &&
              std::is_nothrow_move_assignable_v<WebcastEvent::Variant>);

WebcastEvent::WebcastEvent(const WebcastEvent& other) = default;
WebcastEvent::WebcastEvent(WebcastEvent&& other) noexcept = default;
WebcastEvent& WebcastEvent::operator=(const WebcastEvent& other) = default;
WebcastEvent& WebcastEvent::operator=(WebcastEvent&& other) noexcept = default;
WebcastEvent::~WebcastEvent() = default;

void emit_webcast_event(const ZezaClient& client, const WebcastEvent& event) {
  for (const auto& handler : client.handlers()) {
    if (handler) {
      handler(client, event);
    }
  }
}

namespace {

// The record an alternative holds, whatever its member is called.
template <class Alternative>
auto& record_of(Alternative& alternative) {
  if constexpr (requires { alternative.message; }) {
    return alternative.message;
  } else if constexpr (requires { alternative.response; }) {
    return alternative.response;
  } else {
    return alternative.frame;
  }
}

// Each thread keeps the last event of each kind it dispatched, and decodes the next message of that
// kind into the same record: its strings, lists and nested records are filled again in place, so
// that a message of a usual shape costs no allocation. Handlers see the event for their call only,
// which is what lets it be refilled. The storage kept is bounded: a record is made anew once it
// has taken kRemakeAfterBytes of payloads (what it holds then is at most what decoding that many
// bytes at once holds), and a payload above kRecycledPayloadMax decodes into a record of its own,
// released after the call.
constexpr std::size_t kRecycledPayloadMax = 64 * 1024;
constexpr std::size_t kRemakeAfterBytes = 256 * 1024;

template <class Alternative>
struct RecycledEvent {
  std::optional<WebcastEvent> event;
  std::size_t bytes_taken = 0;
  bool in_use = false;  // a handler that dispatches again on this thread gets a record of its own
};

// Decodes the payload into the record of an event of that kind and emits it; a payload that does
// not decode emits nothing.
template <class Alternative>
void decode_and_emit(const ZezaClient& client, std::string_view payload) {
  thread_local RecycledEvent<Alternative> kept;
  if (kept.in_use || payload.size() > kRecycledPayloadMax) {
    WebcastEvent event(std::in_place_type<Alternative>);
    auto& record = record_of(*event.get_if<Alternative>());
    using Record = std::remove_reference_t<decltype(record)>;
    if (wire::decode_into(Record::schema(), &record, payload)) {
      emit_webcast_event(client, event);
    }
    return;
  }
  if (!kept.event || kept.bytes_taken > kRemakeAfterBytes) {
    kept.event.reset();
    kept.event.emplace(std::in_place_type<Alternative>);
    kept.bytes_taken = 0;
  }
  kept.bytes_taken += payload.size();
  struct InUse {
    bool& flag;
    explicit InUse(bool& f) : flag(f) { flag = true; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    ~InUse() { flag = false; }
  } in_use(kept.in_use);  // a handler may throw
  auto& record = record_of(*kept.event->template get_if<Alternative>());
  using Record = std::remove_reference_t<decltype(record)>;
  if (wire::decode_again(Record::schema(), &record, payload)) {
    emit_webcast_event(client, *kept.event);
  }
}

using Decoder = void (*)(const ZezaClient&, std::string_view);

struct MethodEntry {
  std::string_view name;
  Decoder decode;
};

template <class Alternative>
constexpr MethodEntry entry(std::string_view name) {
  return MethodEntry{name, &decode_and_emit<Alternative>};
}

using E = WebcastEvent;

constexpr std::array<MethodEntry, 38> kMethods = {
    entry<E::Like>(p::kMethodLike),
    entry<E::QuestionNew>(p::kMethodQuestionNew),
    entry<E::LinkMicBattlePunishFinish>(p::kMethodLinkMicBattlePunishFinish),
    entry<E::RankUpdate>(p::kMethodRankUpdate),
    entry<E::LinkMicFanTicketMethod>(p::kMethodLinkMicFanTicketMethod),
    entry<E::ZezaIntro>(p::kMethodZezaIntro),
    entry<E::Member>(p::kMethodMember),
    entry<E::Chat>(p::kMethodChat),
    entry<E::LinkMicArmies>(p::kMethodLinkMicArmies),
    entry<E::LinkLayer>(p::kMethodLinkLayer),
    entry<E::NestedResponse>(p::kMethodResponse),
    entry<E::PushFrame>(p::kMethodPushFrame),
    entry<E::RankText>(p::kMethodRankText),
    entry<E::System>(p::kMethodSystem),
    entry<E::LinkmicBattleTask>(p::kMethodLinkmicBattleTask),
    entry<E::Gift>(p::kMethodGift),
    entry<E::InRoomBanner>(p::kMethodInRoomBanner),
    entry<E::MsgDetect>(p::kMethodMsgDetect),
    entry<E::Control>(p::kMethodControl),
    entry<E::LinkMicMethod>(p::kMethodLinkMicMethod),
    entry<E::GoalUpdate>(p::kMethodGoalUpdate),
    entry<E::Caption>(p::kMethodCaption),
    entry<E::HourlyRank>(p::kMethodHourlyRank),
    entry<E::Barrage>(p::kMethodBarrage),
    entry<E::SubNotify>(p::kMethodSubNotify),
    entry<E::RoomVerify>(p::kMethodRoomVerify),
    entry<E::Social>(p::kMethodSocial),
    entry<E::EmoteChat>(p::kMethodEmoteChat),
    entry<E::Poll>(p::kMethodPoll),
    entry<E::RoomPin>(p::kMethodRoomPin),
    entry<E::Room>(p::kMethodRoom),
    entry<E::Envelope>(p::kMethodEnvelope),
    entry<E::ImDelete>(p::kMethodImDelete),
    entry<E::RoomUserSeq>(p::kMethodRoomUserSeq),
    entry<E::UnauthorizedMember>(p::kMethodUnauthorizedMember),
    entry<E::OecZezaShopping>(p::kMethodOecZezaShopping),
    entry<E::Link>(p::kMethodLink),
    entry<E::LinkMicBattle>(p::kMethodLinkMicBattle),
};

// The longest method name; a longer name matches nothing.
constexpr std::size_t kLongestName = [] {
  std::size_t longest = 0;
  for (const auto& method : kMethods) {
    longest = method.name.size() > longest ? method.name.size() : longest;
  }
  return longest;
}();

// Names grouped by length, so a look-up compares bytes only with names of the same length.
struct MethodIndex {
  std::array<std::array<std::uint8_t, kMethods.size()>, kLongestName + 1> by_length{};
  std::array<std::uint8_t, kLongestName + 1> count{};
};

constexpr MethodIndex kIndex = [] {
  MethodIndex index;
  for (std::size_t i = 0; i < kMethods.size(); ++i) {
    const std::size_t length = kMethods[i].name.size();
    index.by_length[length][index.count[length]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}();

Decoder find_decoder(std::string_view method) {
  if (method.size() > kLongestName) {
    return nullptr;
  }
  const auto& candidates = kIndex.by_length[method.size()];
  for (std::size_t i = 0; i < kIndex.count[method.size()]; ++i) {
    const MethodEntry& candidate = kMethods[candidates[i]];
    if (candidate.name == method) {
      return candidate.decode;
    }
  }
  return nullptr;
}

}  // namespace

void dispatch_webcast_message(const ZezaClient& client, WebcastMessage message) {
  const Decoder decode = find_decoder(message.method);
  if (decode == nullptr) {
    std::string method = message.method;
    const WebcastEvent event(std::in_place_type<E::UnknownMethod>, std::move(method), std::move(message));
    emit_webcast_event(client, event);
    return;
  }
  decode(client, message.payload);
}

}  // namespace castwell
