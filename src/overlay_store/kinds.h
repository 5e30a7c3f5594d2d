// The 25 kinds of overlay, their stored names and the names new instances of them receive, and
// the enumerations of the settings records with their two JSON forms: the name as a string, or
// an object whose single key is the name with the value null.
#pragma once

#include "base/json_mapping.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay_store {

using json::Json;

// Kinds in their stored order: the index orders kinds wherever they are stored or compared.
enum class OverlayKind : std::uint8_t {
  alerts,
  chat,
  events,
  viewers,
  score,
  tap_card,
  id_card,
  leaderboard,
  goal_bar,
  jar,
  cannon,
  hearts,
  media,
  wheel,
  loup_louve,
  slots,
  battle,
  race,
  throne,
  auction,
  timer,
  action_feed,
  win,
  valorant,
  word_board,
};
inline constexpr std::size_t kKindCount = 25;

// The names of an enumeration, in the order of its values; specialised for each enumeration that
// the settings records store by name.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::names;
};

template <>
struct EnumNames<OverlayKind> {
  static constexpr std::array<std::string_view, kKindCount> names = {
      "alerts", "chat",    "events", "viewers",     "score", "tap_card",   "id_card",   "leaderboard", "goal_bar",
      "jar",    "cannon",  "hearts", "media",       "wheel", "loup_louve", "slots",     "battle",      "race",
      "throne", "auction", "timer",  "action_feed", "win",   "valorant",   "word_board"};
};

template <NamedEnum E>
constexpr std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The value whose name is exactly `name` (case-sensitive), if any.
template <NamedEnum E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i) {
    if (EnumNames<E>::names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

namespace detail {
// The error for a value that names none of `names`; it lists the accepted names.
json::MapError unknown_name(std::string_view found, const std::string_view* names, std::size_t count);
// The name in either JSON form, or why the value is neither.
std::expected<std::string_view, json::MapError> enum_form_name(const Json& json);
}  // namespace detail

template <NamedEnum E>
Json to_json_value(json::MapTag, E value) {
  return Json(enum_name(value));
}

template <NamedEnum E>
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& json, E& out) {
  auto name = detail::enum_form_name(json);
  if (!name) return std::unexpected(std::move(name.error()));
  auto value = enum_from_name<E>(*name);
  if (!value)
    return std::unexpected(detail::unknown_name(*name, EnumNames<E>::names.data(), EnumNames<E>::names.size()));
  out = *value;
  return {};
}

// The kind whose stored name is exactly `text`.
[[nodiscard]] std::optional<OverlayKind> parse_overlay_kind(std::string_view text);

// The name a new instance of the kind receives when it is given none.
[[nodiscard]] std::string_view default_instance_name(OverlayKind kind);

}  // namespace trovalen::overlay_store
