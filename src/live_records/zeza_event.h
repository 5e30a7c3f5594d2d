// The live events: what happens in the streamer's room (a gift, a like, a chat line, a follow, a
// viewer entering, a viewer count, the connection opening or closing) as one record type that
// the live adapter makes and every consumer of the live reads. Their JSON form is write-only.
#pragma once

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace trovalen {

// Viewer nicknames are cut to this many characters wherever the application shows or keeps them.
inline constexpr std::size_t kNickMaxChars = 64;

// A chat line is cut to this many characters (code points) where the live adapter makes its
// event: far more than the platform lets a viewer send, so a pasted huge line costs every
// consumer of the live no more than a long one.
inline constexpr std::size_t kChatTextMaxChars = 1'000;

// The viewer who caused an event. The live adapter hands it on cleaned: the nick through
// sanitize_text cut to kNickMaxChars, the avatar only when it is an accepted image address.
struct ZezaUser {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  std::optional<std::string> handle;
  bool follow = false;
  std::optional<std::uint32_t> team_level;  // 1 to 50 when present
  std::optional<std::string> team_badge;
  std::optional<std::string> team_name;
  std::optional<std::uint32_t> gifter_level;  // 1 to 50 when present
  std::optional<std::string> gifter_badge;
  std::optional<std::string> gifter_color;
  bool super_fan = false;
  bool subscriber = false;
  bool moderator = false;

  friend bool operator==(const ZezaUser&, const ZezaUser&) = default;
};

// What happened; the alternatives keep this order.
class ZezaEventKind {
 public:
  struct Connected {
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  // A gift, or a part of a gift streak. Its value is diamonds x count (64-bit).
  struct Gift {
    std::uint64_t gift_id = 0;
    std::string gift_name;
    std::uint32_t count = 1;
    std::uint32_t diamonds = 0;  // price of one unit
    bool streak_finished = true;
    bool streakable = false;
    std::optional<std::string> gift_image_url;  // starts with "https://" when present
    // Whether the message said if the gift streaks (it carried the gift's description); when not,
    // `streakable` is only a default and must not be learned. Not part of the JSON form.
    bool streak_known = true;
    friend bool operator==(const Gift&, const Gift&) = default;
  };
  struct Like {
    std::uint32_t count = 0;  // likes in this message
    std::uint64_t total = 0;  // the room's like total
    friend bool operator==(const Like&, const Like&) = default;
  };
  struct Follow {
    friend bool operator==(const Follow&, const Follow&) = default;
  };
  struct Share {
    friend bool operator==(const Share&, const Share&) = default;
  };
  struct Subscribe {
    std::uint32_t months = 0;
    friend bool operator==(const Subscribe&, const Subscribe&) = default;
  };
  struct Chat {
    std::string text;
    friend bool operator==(const Chat&, const Chat&) = default;
  };
  struct Join {
    friend bool operator==(const Join&, const Join&) = default;
  };
  struct RoomStats {
    std::uint64_t viewers = 0;
    friend bool operator==(const RoomStats&, const RoomStats&) = default;
  };
  struct ViewerTotal {
    std::uint64_t viewer_total = 0;
    friend bool operator==(const ViewerTotal&, const ViewerTotal&) = default;
  };

  using Variant =
      std::variant<Connected, Disconnected, Gift, Like, Follow, Share, Subscribe, Chat, Join, RoomStats, ViewerTotal>;

  ZezaEventKind() = default;
  template <class Alternative>
  requires(!std::is_same_v<std::remove_cvref_t<Alternative>, ZezaEventKind>)
      ZezaEventKind(Alternative&& alternative)  // NOLINT(google-explicit-constructor): kinds read as their alternative
      : value_(std::forward<Alternative>(alternative)) {}

  [[nodiscard]] std::size_t index() const noexcept { return value_.index(); }

  template <class Alternative>
  [[nodiscard]] bool is() const noexcept {
    return std::holds_alternative<Alternative>(value_);
  }
  template <class Alternative>
  [[nodiscard]] const Alternative* get_if() const noexcept {
    return std::get_if<Alternative>(&value_);
  }
  template <class Alternative>
  [[nodiscard]] Alternative* get_if() noexcept {
    return std::get_if<Alternative>(&value_);
  }

  [[nodiscard]] const Variant& value() const noexcept { return value_; }

  friend bool operator==(const ZezaEventKind&, const ZezaEventKind&) = default;

 private:
  Variant value_;
};

// One event of the live.
struct ZezaEvent {
  std::int64_t ts = 0;  // Unix time in whole seconds
  std::optional<ZezaUser> user;
  ZezaEventKind kind;
  // The platform's message id as decimal text, possibly followed by ":suite" or ":fin".
  std::optional<std::string> source_id;
  // Made up by the application (a simulated live) rather than received from the platform: the
  // event goes through the same pipeline, but stores that keep the live's data leave it out.
  // Not part of the JSON form.
  bool simulated = false;

  friend bool operator==(const ZezaEvent&, const ZezaEvent&) = default;
};

// An event on its way from the adapter to the live task, with the combo id of the gift message it
// came from (0 when none). The group id is never written with the event.
struct ZezaItem {
  ZezaEvent event;
  std::uint64_t group_id = 0;

  friend bool operator==(const ZezaItem&, const ZezaItem&) = default;
};

// The two numbers of a webcast message's common header that an event takes.
struct ZezaHeader {
  std::int64_t message_id = 0;
  std::int64_t create_time_ms = 0;  // milliseconds since the Unix epoch
};

// The current system time in whole Unix seconds (0 before 1970).
[[nodiscard]] std::int64_t unix_seconds_now();

// The event time of a header: create time / 1000 when the create time is above 0, else now.
[[nodiscard]] std::int64_t zeza_event_time(std::int64_t create_time_ms);

// An event from a message: ts from the header (see zeza_event_time), source_id the message id in
// signed decimal (none when it is 0).
[[nodiscard]] ZezaEvent build_zeza_event(ZezaHeader header, std::optional<ZezaUser> user, ZezaEventKind kind);

// A deep copy of a kind, for consumers that each take their own.
[[nodiscard]] inline ZezaEventKind clone_zeza_event_kind(const ZezaEventKind& kind) { return kind; }

// The `type` tag of a kind: "connected", "gift", "room_stats", ...
[[nodiscard]] std::string_view zeza_event_kind_tag(const ZezaEventKind& kind) noexcept;

// The JSON form: keys ts, user (null when absent), kind (type first, then the variant's fields),
// source_id (left out when absent); in the user, avatar always (null when absent), the other
// optional fields only when present, the flags only when true.
[[nodiscard]] boost::json::object zeza_event_json(const ZezaEvent& event);
[[nodiscard]] boost::json::object zeza_user_json(const ZezaUser& user);

// The JSON form as compact text.
[[nodiscard]] std::string zeza_event_json_text(const ZezaEvent& event);

}  // namespace trovalen
