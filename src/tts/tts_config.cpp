#include "tts/tts_config.h"

#include "base/json.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "tts/voice_ids.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace trovalen::tts {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// ---- Shared pieces --------------------------------------------------------------------------

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = p[i];
    if (b < 0x20 || b == 0x7F) continue;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size() && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// A finite number to the nearest whole number (halves away from zero), held within [min, max].
template <class T>
T saturate(double number) {
  const double rounded = std::round(number);
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

// A JSON number as a double; none for any other value. Integers beyond 2^53 lose precision,
// which only matters past every field's width.
std::optional<double> number_of(const value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  if (v.is_double()) return v.get_double();
  return std::nullopt;
}

std::optional<std::string> trimmed_valid_voice(const std::optional<std::string>& voice) {
  if (!voice) return std::nullopt;
  std::string trimmed(trim_white_space(*voice));
  if (!resolve_voice(trimmed)) return std::nullopt;
  return trimmed;
}

std::string_view first_characters(std::string_view text, std::size_t count) { return first_chars(text, count); }

// ---- Lenient reading ------------------------------------------------------------------------

void lenient_bool(const object& in, std::string_view key, bool& out) {
  if (const value* v = in.if_contains(key); v && v->is_bool()) out = v->get_bool();
}

template <class T>
void lenient_number(const object& in, std::string_view key, T& out) {
  const value* v = in.if_contains(key);
  if (!v) return;
  if (auto number = number_of(*v); number && std::isfinite(*number)) out = saturate<T>(*number);
}

std::optional<std::string> string_or_null(const value* v) {
  if (v && v->is_string()) return std::string(v->get_string());
  return std::nullopt;
}

template <class G>
void lenient_group(const object& groups, std::string_view key, G& group) {
  const value* v = groups.if_contains(key);
  if (!v || !v->is_object()) return;
  const object& in = v->get_object();
  lenient_bool(in, "enabled", group.enabled);
  group.voice = string_or_null(in.if_contains("voice"));
  if constexpr (std::is_same_v<G, TeamGroup>) {
    group.min_level = 1;
    lenient_number(in, "min_level", group.min_level);
  }
}

std::vector<std::string> lenient_strings(const object& in, std::string_view key) {
  std::vector<std::string> out;
  const value* v = in.if_contains(key);
  if (!v || !v->is_array()) return out;
  for (const value& element : v->get_array()) {
    if (element.is_string()) out.emplace_back(element.get_string());
  }
  return out;
}

// ---- Strict reading -------------------------------------------------------------------------

struct StrictError {
  json::MapError error;
};

[[noreturn]] void refuse(std::string_view place, std::string_view expected, const value& found) {
  throw StrictError{json::MapError{json::kind_mismatch(expected, found).message, std::string(place)}};
}

// The object form of a record: an object as it is, an array of the values in declared order
// under their keys.
object as_record(const value& v, std::span<const std::string_view> keys, std::string_view place) {
  if (v.is_object()) return v.get_object();
  if (v.is_array()) {
    const array& values = v.get_array();
    if (values.size() > keys.size()) {
      throw StrictError{
          json::MapError{fmt::format("liste trop longue : {} valeurs au plus, pas {}", keys.size(), values.size()),
                         std::string(place)}};
    }
    object out;
    for (std::size_t i = 0; i < values.size(); ++i) out.emplace(keys[i], values[i]);
    return out;
  }
  refuse(place, "un objet ou une liste", v);
}

std::string place_of(std::string_view parent, std::string_view key) {
  return parent.empty() ? std::string(key) : fmt::format("{}.{}", parent, key);
}

void strict_bool(const object& in, std::string_view parent, std::string_view key, bool& out) {
  const value* v = in.if_contains(key);
  if (!v) return;
  if (!v->is_bool()) refuse(place_of(parent, key), "vrai ou faux", *v);
  out = v->get_bool();
}

template <class T>
void strict_number(const object& in, std::string_view parent, std::string_view key, T& out) {
  const value* v = in.if_contains(key);
  if (!v) return;
  auto number = number_of(*v);
  if (!number) refuse(place_of(parent, key), "un nombre", *v);
  if (!std::isfinite(*number)) throw StrictError{json::MapError{"nombre invalide", place_of(parent, key)}};
  out = saturate<T>(*number);
}

void strict_string(const object& in, std::string_view parent, std::string_view key, std::string& out) {
  const value* v = in.if_contains(key);
  if (!v) return;
  if (!v->is_string()) refuse(place_of(parent, key), "un texte", *v);
  out = std::string(v->get_string());
}

void strict_voice(const object& in, std::string_view parent, std::optional<std::string>& out) {
  out.reset();
  const value* v = in.if_contains("voice");
  if (!v || v->is_null()) return;
  if (!v->is_string()) refuse(place_of(parent, "voice"), "un texte", *v);
  out = std::string(v->get_string());
}

std::vector<std::string> strict_strings(const object& in, std::string_view key) {
  std::vector<std::string> out;
  const value* v = in.if_contains(key);
  if (!v) return out;
  if (!v->is_array()) refuse(key, "une liste", *v);
  std::size_t index = 0;
  for (const value& element : v->get_array()) {
    if (!element.is_string()) refuse(fmt::format("{}[{}]", key, index), "un texte", element);
    out.emplace_back(element.get_string());
    ++index;
  }
  return out;
}

constexpr std::array<std::string_view, 15> kConfigKeys{"enabled",
                                                       "default_voice",
                                                       "rate",
                                                       "pitch",
                                                       "volume",
                                                       "groups",
                                                       "allow",
                                                       "block",
                                                       "read_name",
                                                       "max_chars",
                                                       "strip_links",
                                                       "banned_words",
                                                       "skip_emojis_only",
                                                       "skip_commands",
                                                       "supertonic_terms_accepted"};
constexpr std::array<std::string_view, 6> kGroupsKeys{"everyone",   "followers",   "team",
                                                      "super_fans", "subscribers", "moderators"};
constexpr std::array<std::string_view, 2> kGroupKeys{"enabled", "voice"};
constexpr std::array<std::string_view, 3> kTeamKeys{"enabled", "voice", "min_level"};
constexpr std::array<std::string_view, 2> kAllowKeys{"user", "voice"};

template <class G>
void strict_group(const object& groups, std::string_view key, G& group) {
  const value* v = groups.if_contains(key);
  if (!v) return;
  const std::string place = place_of("groups", key);
  const object in = std::is_same_v<G, TeamGroup> ? as_record(*v, kTeamKeys, place) : as_record(*v, kGroupKeys, place);
  group = G{};
  group.enabled = false;
  strict_bool(in, place, "enabled", group.enabled);
  strict_voice(in, place, group.voice);
  if constexpr (std::is_same_v<G, TeamGroup>) {
    group.min_level = 0;
    strict_number(in, place, "min_level", group.min_level);
  }
}

}  // namespace

std::string speech_handle_key(std::string_view text) {
  std::string clean = without_controls(text);
  std::string_view key = trim_white_space(clean);
  while (key.starts_with('@')) key.remove_prefix(1);
  key = trim_white_space(key);
  return std::string(first_characters(key, kMaxHandleChars));
}

TtsConfig read_tts_config_lenient(const value& v) {
  TtsConfig config;
  if (!v.is_object()) return config;
  const object& in = v.get_object();
  lenient_bool(in, "enabled", config.enabled);
  if (const value* voice = in.if_contains("default_voice"); voice && voice->is_string()) {
    config.default_voice = std::string(voice->get_string());
  }
  lenient_number(in, "rate", config.rate);
  lenient_number(in, "pitch", config.pitch);
  lenient_number(in, "volume", config.volume);
  if (const value* groups = in.if_contains("groups"); groups && groups->is_object()) {
    const object& g = groups->get_object();
    lenient_group(g, "everyone", config.groups.everyone);
    lenient_group(g, "followers", config.groups.followers);
    lenient_group(g, "team", config.groups.team);
    lenient_group(g, "super_fans", config.groups.super_fans);
    lenient_group(g, "subscribers", config.groups.subscribers);
    lenient_group(g, "moderators", config.groups.moderators);
  }
  if (const value* allow = in.if_contains("allow"); allow && allow->is_array()) {
    for (const value& element : allow->get_array()) {
      if (!element.is_object()) continue;
      const object& entry = element.get_object();
      const value* user = entry.if_contains("user");
      if (!user || !user->is_string()) continue;
      config.allow.push_back(AllowEntry{std::string(user->get_string()), string_or_null(entry.if_contains("voice"))});
    }
  }
  config.block = lenient_strings(in, "block");
  lenient_bool(in, "read_name", config.read_name);
  lenient_number(in, "max_chars", config.max_chars);
  lenient_bool(in, "strip_links", config.strip_links);
  config.banned_words = lenient_strings(in, "banned_words");
  lenient_bool(in, "skip_emojis_only", config.skip_emojis_only);
  lenient_bool(in, "skip_commands", config.skip_commands);
  lenient_bool(in, "supertonic_terms_accepted", config.supertonic_terms_accepted);
  return config;
}

std::expected<TtsConfig, json::MapError> read_tts_config_strict(const value& v) {
  try {
    const object in = as_record(v, kConfigKeys, "config");
    TtsConfig config;
    strict_bool(in, "", "enabled", config.enabled);
    strict_string(in, "", "default_voice", config.default_voice);
    strict_number(in, "", "rate", config.rate);
    strict_number(in, "", "pitch", config.pitch);
    strict_number(in, "", "volume", config.volume);
    if (const value* groups = in.if_contains("groups")) {
      const object g = as_record(*groups, kGroupsKeys, "groups");
      strict_group(g, "everyone", config.groups.everyone);
      strict_group(g, "followers", config.groups.followers);
      strict_group(g, "team", config.groups.team);
      strict_group(g, "super_fans", config.groups.super_fans);
      strict_group(g, "subscribers", config.groups.subscribers);
      strict_group(g, "moderators", config.groups.moderators);
    }
    if (const value* allow = in.if_contains("allow")) {
      if (!allow->is_array()) refuse("allow", "une liste", *allow);
      std::size_t index = 0;
      for (const value& element : allow->get_array()) {
        const std::string place = fmt::format("allow[{}]", index++);
        const object entry = as_record(element, kAllowKeys, place);
        AllowEntry read;
        strict_string(entry, place, "user", read.user);
        strict_voice(entry, place, read.voice);
        config.allow.push_back(std::move(read));
      }
    }
    config.block = strict_strings(in, "block");
    strict_bool(in, "", "read_name", config.read_name);
    strict_number(in, "", "max_chars", config.max_chars);
    strict_bool(in, "", "strip_links", config.strip_links);
    config.banned_words = strict_strings(in, "banned_words");
    strict_bool(in, "", "skip_emojis_only", config.skip_emojis_only);
    strict_bool(in, "", "skip_commands", config.skip_commands);
    strict_bool(in, "", "supertonic_terms_accepted", config.supertonic_terms_accepted);
    return config;
  } catch (const StrictError& error) {
    return std::unexpected(error.error);
  }
}

TtsConfig normalize_tts_config(TtsConfig config) {
  config.rate = std::clamp<std::uint16_t>(config.rate, 50, 200);
  config.pitch = std::clamp<std::int16_t>(config.pitch, -50, 50);
  config.volume = std::min<std::uint8_t>(config.volume, 100);
  config.max_chars = std::clamp<std::uint16_t>(config.max_chars, 20, 500);

  std::string default_voice(trim_white_space(config.default_voice));
  config.default_voice = resolve_voice(default_voice) ? std::move(default_voice) : std::string(kDefaultVoice);
  for (Group* group : {&config.groups.everyone, &config.groups.followers, &config.groups.super_fans,
                       &config.groups.subscribers, &config.groups.moderators}) {
    group->voice = trimmed_valid_voice(group->voice);
  }
  config.groups.team.voice = trimmed_valid_voice(config.groups.team.voice);
  config.groups.team.min_level = std::min(config.groups.team.min_level, kMaxTeamLevel);

  std::vector<AllowEntry> allow;
  std::vector<std::string> allow_keys;
  for (AllowEntry& entry : config.allow) {
    if (allow.size() >= kMaxAllowEntries) break;
    std::string user = speech_handle_key(entry.user);
    if (user.empty()) continue;
    std::string key = fold_text(user);
    if (std::find(allow_keys.begin(), allow_keys.end(), key) != allow_keys.end()) continue;
    allow_keys.push_back(std::move(key));
    allow.push_back(AllowEntry{std::move(user), trimmed_valid_voice(entry.voice)});
  }
  config.allow = std::move(allow);

  std::vector<std::string> block;
  std::vector<std::string> block_keys;
  for (const std::string& entry : config.block) {
    if (block.size() >= kMaxBlockEntries) break;
    std::string user = speech_handle_key(entry);
    if (user.empty()) continue;
    std::string key = fold_text(user);
    if (std::find(block_keys.begin(), block_keys.end(), key) != block_keys.end()) continue;
    block_keys.push_back(std::move(key));
    block.push_back(std::move(user));
  }
  config.block = std::move(block);

  config.banned_words = clean_word_list(config.banned_words, kMaxBannedWords, kMaxBannedWordChars);
  return config;
}

std::string tts_config_result(const TtsConfig& config) { return json::to_compact(json::to_json(config)); }

std::string tts_config_file_text(const TtsConfig& config) { return json::to_pretty(json::to_json(config)); }

CompiledTtsConfig compile_tts_config(TtsConfig config) {
  CompiledTtsConfig compiled;
  for (const AllowEntry& entry : config.allow) {
    std::string key = fold_text(speech_handle_key(entry.user));
    if (!key.empty()) compiled.allow_norm.push_back(AllowKey{std::move(key), entry.voice});
  }
  for (const std::string& entry : config.block) {
    std::string key = fold_text(speech_handle_key(entry));
    if (!key.empty()) compiled.block_norm.push_back(std::move(key));
  }
  compiled.banned_norm = banned_word_tokens(config.banned_words);
  compiled.banned_index = BannedWordIndex(compiled.banned_norm);
  compiled.config = std::move(config);
  return compiled;
}

std::string tts_status_json(std::uint64_t pending, bool speaking) {
  return fmt::format(R"({{"pending":{},"speaking":{}}})", pending, speaking ? "true" : "false");
}

// The status as its page reads it, the two members in this order.
BOOST_DESCRIBE_STRUCT(TtsStatus, (), (pending, speaking))

value tts_status_value(const TtsStatus& status) { return json::to_json(status); }

}  // namespace trovalen::tts
