#include "live_records/zeza_event.h"

#include "base/json.h"

#include <chrono>

namespace trovalen {

namespace bjson = boost::json;

std::int64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

std::int64_t zeza_event_time(std::int64_t create_time_ms) {
  return create_time_ms > 0 ? create_time_ms / 1000 : unix_seconds_now();
}

ZezaEvent build_zeza_event(ZezaHeader header, std::optional<ZezaUser> user, ZezaEventKind kind) {
  ZezaEvent event;
  event.ts = zeza_event_time(header.create_time_ms);
  event.user = std::move(user);
  event.kind = std::move(kind);
  if (header.message_id != 0) {
    event.source_id = std::to_string(header.message_id);
  }
  return event;
}

std::string_view zeza_event_kind_tag(const ZezaEventKind& kind) noexcept {
  static constexpr std::string_view kTags[] = {"connected", "disconnected", "gift",        "like",
                                               "follow",    "share",        "subscribe",   "chat",
                                               "join",      "room_stats",   "viewer_total"};
  static_assert(std::size(kTags) == std::variant_size_v<ZezaEventKind::Variant>);
  return kTags[kind.index()];
}

namespace {

void put_text(bjson::object& out, std::string_view key, const std::optional<std::string>& text) {
  if (text) {
    out.emplace(key, *text);
  }
}

void put_flag(bjson::object& out, std::string_view key, bool flag) {
  if (flag) {
    out.emplace(key, true);
  }
}

bjson::object kind_json(const ZezaEventKind& kind) {
  bjson::object out(8);
  out.emplace("type", zeza_event_kind_tag(kind));
  std::visit(
      [&out](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ZezaEventKind::Gift>) {
          out.emplace("gift_id", value.gift_id);
          out.emplace("gift_name", value.gift_name);
          out.emplace("count", value.count);
          out.emplace("diamonds", value.diamonds);
          out.emplace("streak_finished", value.streak_finished);
          out.emplace("streakable", value.streakable);
          put_text(out, "gift_image_url", value.gift_image_url);
        } else if constexpr (std::is_same_v<T, ZezaEventKind::Like>) {
          out.emplace("count", value.count);
          out.emplace("total", value.total);
        } else if constexpr (std::is_same_v<T, ZezaEventKind::Subscribe>) {
          out.emplace("months", value.months);
        } else if constexpr (std::is_same_v<T, ZezaEventKind::Chat>) {
          out.emplace("text", value.text);
        } else if constexpr (std::is_same_v<T, ZezaEventKind::RoomStats>) {
          out.emplace("viewers", value.viewers);
        } else if constexpr (std::is_same_v<T, ZezaEventKind::ViewerTotal>) {
          out.emplace("viewer_total", value.viewer_total);
        }
      },
      kind.value());
  return out;
}

}  // namespace

bjson::object zeza_user_json(const ZezaUser& user) {
  bjson::object out(16);  // room for every field: no rehash on the live path
  out.emplace("id", user.id);
  out.emplace("nick", user.nick);
  if (user.avatar) {
    out.emplace("avatar", *user.avatar);
  } else {
    out.emplace("avatar", nullptr);
  }
  put_text(out, "handle", user.handle);
  put_flag(out, "follow", user.follow);
  if (user.team_level) {
    out.emplace("team_level", *user.team_level);
  }
  put_text(out, "team_badge", user.team_badge);
  put_text(out, "team_name", user.team_name);
  if (user.gifter_level) {
    out.emplace("gifter_level", *user.gifter_level);
  }
  put_text(out, "gifter_badge", user.gifter_badge);
  put_text(out, "gifter_color", user.gifter_color);
  put_flag(out, "super_fan", user.super_fan);
  put_flag(out, "subscriber", user.subscriber);
  put_flag(out, "moderator", user.moderator);
  return out;
}

bjson::object zeza_event_json(const ZezaEvent& event) {
  bjson::object out(4);
  out.emplace("ts", event.ts);
  if (event.user) {
    out.emplace("user", zeza_user_json(*event.user));
  } else {
    out.emplace("user", nullptr);
  }
  out.emplace("kind", kind_json(event.kind));
  put_text(out, "source_id", event.source_id);
  return out;
}

std::string zeza_event_json_text(const ZezaEvent& event) { return json::to_compact(zeza_event_json(event)); }

}  // namespace trovalen
