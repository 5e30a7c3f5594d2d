#include "tiktok/webcast_conversion.h"

#include "base/json.h"
#include "base/text.h"
#include "core/messages_gift.h"
#include "tiktok/internal/zeza_user.h"

#include <boost/json.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace trovalen::tiktok {

namespace bjson = boost::json;
namespace cw = castwell;
using Event = cw::WebcastEvent;
using Kind = cw::WebcastEventKind;

// ----- room information ---------------------------------------------------------------------------

namespace {

bool usable_room_id(std::string_view text) {
  return !text.empty() && text != "0" && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A signed 64-bit decimal: one optional sign, then digits only, no overflow.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

using json::member;

std::optional<std::int64_t> text_id(const bjson::value* value) {
  if (value == nullptr || !value->is_string()) {
    return std::nullopt;
  }
  const auto& s = value->get_string();
  return parse_i64(std::string_view(s.data(), s.size()));
}

}  // namespace

RoomIdentity read_room_identity(std::string_view room_information) {
  RoomIdentity out;
  auto parsed = json::parse_strict(room_information);
  if (!parsed) {
    return out;
  }
  const bjson::value* data_value = member(parsed->if_object(), "data");
  const bjson::object* data = data_value != nullptr ? data_value->if_object() : nullptr;

  if (const bjson::value* id_str = member(data, "id_str"); id_str != nullptr && id_str->is_string()) {
    const auto& s = id_str->get_string();
    const std::string_view text(s.data(), s.size());
    if (usable_room_id(text)) {
      out.room_id = std::string(text);
    }
  } else if (const bjson::value* id = member(data, "id"); id != nullptr) {
    std::optional<std::string> text;
    if (const auto* i = id->if_int64(); i != nullptr && *i >= 0) {
      text = std::to_string(*i);
    } else if (const auto* u = id->if_uint64()) {
      text = std::to_string(*u);
    }
    if (text && usable_room_id(*text)) {
      out.room_id = std::move(text);
    }
  }

  const bjson::value* owner_value = member(data, "owner");
  const bjson::object* owner = owner_value != nullptr ? owner_value->if_object() : nullptr;
  std::optional<std::int64_t> owner_id = text_id(member(owner, "id_str"));
  if (!owner_id) owner_id = json::whole_int64(member(owner, "id"));
  if (!owner_id) owner_id = text_id(member(data, "owner_user_id_str"));
  if (!owner_id) owner_id = json::whole_int64(member(data, "owner_user_id"));
  if (owner_id) {
    out.owner_id = *owner_id;
    out.owner_known = *owner_id > 0;
  }
  return out;
}

// ----- conversion ---------------------------------------------------------------------------------

namespace {

template <class Message>
ZezaHeader header_of(const Message& message) {
  const cw::MessageCommon& common = message.common.value_or_default();
  return ZezaHeader{common.message_id, common.create_time_ms};
}

std::uint32_t positive_u32(std::int64_t value) {
  if (value <= 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// An event of the room itself, stamped now.
ZezaItem room_event(ZezaEventKind kind) {
  ZezaItem item;
  item.event.ts = unix_seconds_now();
  item.event.kind = std::move(kind);
  return item;
}

void push(ConvertedEvents& out, ZezaItem item) { out.items[out.count++] = std::move(item); }

}  // namespace

void clean_live_viewer(ZezaUser& viewer, const gifts::CdnImageUrlCache& images) {
  viewer.nick = sanitize_text(viewer.nick, kNickMaxChars);
  if (viewer.avatar) viewer.avatar = images.check(*viewer.avatar);
}

ConvertedEvents convert_webcast_event(const Event& event, bool owner_known, std::int64_t owner_id,
                                      const gifts::CdnImageUrlCache& images) {
  ConvertedEvents out;
  auto viewer = [&](const cw::WebcastUser& user, const cw::ViewerStatusFlags* identity = nullptr) {
    std::optional<ZezaUser> converted = convert_zeza_user(user, identity, owner_known, owner_id, images);
    if (converted) clean_live_viewer(*converted, images);
    return converted;
  };
  switch (event.kind()) {
    case Kind::Like: {
      const auto& m = event.get_if<Event::Like>()->message;
      ZezaEventKind::Like like{positive_u32(m.count), m.total > 0 ? static_cast<std::uint64_t>(m.total) : 0};
      push(out, ZezaItem{build_zeza_event(header_of(m), viewer(m.user.value_or_default()), like), 0});
      break;
    }
    case Kind::Member: {
      const auto& m = event.get_if<Event::Member>()->message;
      push(out, ZezaItem{build_zeza_event(header_of(m), viewer(m.user.value_or_default()), ZezaEventKind::Join{}), 0});
      break;
    }
    case Kind::Chat: {
      const auto& m = event.get_if<Event::Chat>()->message;
      auto user = viewer(m.user.value_or_default(), &m.status_flags.value_or_default());
      ZezaEventKind::Chat chat{std::string(first_chars(m.text, kChatTextMaxChars))};
      push(out, ZezaItem{build_zeza_event(header_of(m), std::move(user), std::move(chat)), 0});
      break;
    }
    case Kind::Gift: {
      const auto& m = event.get_if<Event::Gift>()->message;
      cw::GiftEventFields fields = cw::gift_event_fields(m);
      ZezaEventKind::Gift gift{fields.gift_id,
                               std::move(fields.gift_name),
                               fields.count,
                               fields.diamonds,
                               fields.streak_finished,
                               fields.streakable,
                               std::move(fields.gift_image_url),
                               fields.details_present};
      auto user = viewer(m.user.value_or_default(), &m.status_flags.value_or_default());
      push(out, ZezaItem{build_zeza_event(header_of(m), std::move(user), std::move(gift)), fields.group_id});
      break;
    }
    case Kind::Control: {
      if (event.get_if<Event::Control>()->message.action == cw::kControlActionLiveEnded) {
        push(out, room_event(ZezaEventKind::Disconnected{}));
      }
      break;
    }
    case Kind::Disconnected: push(out, room_event(ZezaEventKind::Disconnected{})); break;
    case Kind::SubNotify: {
      const auto& m = event.get_if<Event::SubNotify>()->message;
      push(out, ZezaItem{build_zeza_event(header_of(m), viewer(m.user.value_or_default()),
                                          ZezaEventKind::Subscribe{positive_u32(m.months)}),
                         0});
      break;
    }
    case Kind::Social: {
      const auto& m = event.get_if<Event::Social>()->message;
      const auto action = cw::social_action(m);
      if (action == cw::SocialAction::Follow) {
        push(out,
             ZezaItem{build_zeza_event(header_of(m), viewer(m.user.value_or_default()), ZezaEventKind::Follow{}), 0});
      } else if (action == cw::SocialAction::Share) {
        push(out,
             ZezaItem{build_zeza_event(header_of(m), viewer(m.user.value_or_default()), ZezaEventKind::Share{}), 0});
      }
      break;
    }
    case Kind::Connected: push(out, room_event(ZezaEventKind::Connected{})); break;
    case Kind::RoomUserSeq: {
      const auto& m = event.get_if<Event::RoomUserSeq>()->message;
      const ZezaHeader header = header_of(m);
      const std::uint64_t viewers = m.viewer_count > 0 ? static_cast<std::uint64_t>(m.viewer_count) : 0;
      push(out, ZezaItem{build_zeza_event(header, std::nullopt, ZezaEventKind::RoomStats{viewers}), 0});
      if (m.viewer_total > 0) {
        ZezaItem total;
        total.event.ts = zeza_event_time(header.create_time_ms);
        total.event.kind = ZezaEventKind::ViewerTotal{static_cast<std::uint64_t>(m.viewer_total)};
        push(out, std::move(total));
      }
      break;
    }
    default: break;
  }
  return out;
}

std::optional<std::string_view> raw_log_method(const Event& event) {
  namespace p = cw::protocol;
  switch (event.kind()) {
    case Kind::RankUpdate: return p::kMethodRankUpdate;
    case Kind::RankText: return p::kMethodRankText;
    case Kind::System: return p::kMethodSystem;
    case Kind::InRoomBanner: return p::kMethodInRoomBanner;
    case Kind::GoalUpdate: return p::kMethodGoalUpdate;
    case Kind::HourlyRank: return p::kMethodHourlyRank;
    case Kind::Barrage: return p::kMethodBarrage;
    case Kind::Room: return p::kMethodRoom;
    case Kind::UnknownMethod: return std::string_view(event.get_if<Event::UnknownMethod>()->method);
    default: return std::nullopt;
  }
}

namespace {

// The bytes the raw log keeps: the message encoded again, or the undecoded payload.
std::string raw_payload(const Event& event) {
  switch (event.kind()) {
    case Kind::RankUpdate: return cw::wire::encode(event.get_if<Event::RankUpdate>()->message);
    case Kind::RankText: return cw::wire::encode(event.get_if<Event::RankText>()->message);
    case Kind::System: return cw::wire::encode(event.get_if<Event::System>()->message);
    case Kind::InRoomBanner: return cw::wire::encode(event.get_if<Event::InRoomBanner>()->message);
    case Kind::GoalUpdate: return cw::wire::encode(event.get_if<Event::GoalUpdate>()->message);
    case Kind::HourlyRank: return cw::wire::encode(event.get_if<Event::HourlyRank>()->message);
    case Kind::Barrage: return cw::wire::encode(event.get_if<Event::Barrage>()->message);
    case Kind::Room: return cw::wire::encode(event.get_if<Event::Room>()->message);
    case Kind::UnknownMethod: return event.get_if<Event::UnknownMethod>()->message.payload;
    default: return {};
  }
}

}  // namespace

// ----- the handler --------------------------------------------------------------------------------

WebcastHandler::WebcastHandler(RawMessageLog::FolderSource raw_log_folder) : raw_log_(std::move(raw_log_folder)) {}

void WebcastHandler::on_event(const cw::ZezaClient& client, const Event& event) {
  std::optional<LevelUpCandidate> level_up;
  {
    auto lock = slot_.lock();
    HandlerContext& context = slot_.context();
    // A client is known by its stop record, which its run keeps alive until the context is cleared.
    const void* identity = &client.stop_record();
    switch (context.binding) {
      case Binding::Cleared: return;
      case Binding::Unbound: {
        if (event.kind() != Kind::Connected) {
          return;
        }
        context.binding = Binding::Bound;
        context.bound_client = identity;
        RoomIdentity room = read_room_identity(client.room().room_info_json);
        context.room_id = std::move(room.room_id);
        context.owner_known = room.owner_known;
        context.owner_id = room.owner_id;
        break;
      }
      case Binding::Bound:
        if (context.bound_client != identity) {
          return;
        }
        break;
    }
    slot_.received_events().fetch_add(1, std::memory_order_relaxed);

    if (const auto method = raw_log_method(event)) {
      // Encoded only when the log's quota admits the line.
      raw_log_.log(*method, [&event] { return raw_payload(event); });
    }

    ConvertedEvents converted = convert_webcast_event(event, context.owner_known, context.owner_id, images_);
    for (std::size_t i = 0; i < converted.count; ++i) {
      deliver_item(context, std::move(converted.items[i]));
    }

    if (const auto* barrage = event.get_if<Event::Barrage>()) {
      level_up = extract_level_up(barrage->message, context.owner_known, context.owner_id, images_);
    }
  }
  // The dock's locks are taken only once the context is released.
  if (level_up) {
    dock_.apply(*level_up);
  }
}

cw::WebcastEventHandler webcast_event_handler(std::shared_ptr<WebcastHandler> handler) {
  return [handler = std::move(handler)](const cw::ZezaClient& client, const Event& event) {
    handler->on_event(client, event);
  };
}

}  // namespace trovalen::tiktok
