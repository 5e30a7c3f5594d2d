// The speech settings (tts.json): what is read aloud and how. Two readings of one record: the
// file is read leniently (a bad value takes its default, loading never fails), a record from the
// interface strictly (a value of the wrong type refuses it); both are then normalised into the
// ranges below. The per-message path reads a compiled form whose lists are folded once.
#pragma once

#include "base/chat_text.h"
#include "base/json_mapping.h"

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tts {

inline constexpr std::string_view kDefaultVoice = "google:fr";
inline constexpr std::size_t kMaxAllowEntries = 500;
inline constexpr std::size_t kMaxBlockEntries = 1000;
inline constexpr std::size_t kMaxBannedWords = 500;
inline constexpr std::size_t kMaxBannedWordChars = 60;
inline constexpr std::size_t kMaxHandleChars = 64;
inline constexpr std::uint32_t kMaxTeamLevel = 50;

// A group of viewers: whether it is read, and its voice (none: the default voice).
struct Group {
  bool enabled = false;
  std::optional<std::string> voice;
  friend bool operator==(const Group&, const Group&) = default;
};
BOOST_DESCRIBE_STRUCT(Group, (), (enabled, voice))

struct TeamGroup {
  bool enabled = false;
  std::optional<std::string> voice;
  std::uint32_t min_level = 1;  // the lowest team level the group covers
  friend bool operator==(const TeamGroup&, const TeamGroup&) = default;
};
BOOST_DESCRIBE_STRUCT(TeamGroup, (), (enabled, voice, min_level))

struct Groups {
  Group everyone{true, std::nullopt};
  Group followers;
  TeamGroup team;
  Group super_fans;
  Group subscribers;
  Group moderators;
  friend bool operator==(const Groups&, const Groups&) = default;
};
BOOST_DESCRIBE_STRUCT(Groups, (), (everyone, followers, team, super_fans, subscribers, moderators))

// A viewer always read, with a voice of their own (none: the default voice).
struct AllowEntry {
  std::string user;
  std::optional<std::string> voice;
  friend bool operator==(const AllowEntry&, const AllowEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(AllowEntry, (), (user, voice))

struct TtsConfig {
  bool enabled = false;
  std::string default_voice{kDefaultVoice};
  std::uint16_t rate = 100;  // 50 to 200, percent of the engine's normal rate
  std::int16_t pitch = 0;    // -50 to 50, percent
  std::uint8_t volume = 80;  // 0 to 100
  Groups groups;
  std::vector<AllowEntry> allow;   // at most 500
  std::vector<std::string> block;  // at most 1000 handles
  bool read_name = true;           // "{name} dit : {message}"
  std::uint16_t max_chars = 150;   // 20 to 500
  bool strip_links = true;
  std::vector<std::string> banned_words;  // at most 500 words of at most 60 characters
  bool skip_emojis_only = true;
  bool skip_commands = true;
  bool supertonic_terms_accepted = false;  // once true, a save keeps it true
  friend bool operator==(const TtsConfig&, const TtsConfig&) = default;
};
// The JSON form (the interface's and the file's): every member in declared order, an absent voice
// as null.
BOOST_DESCRIBE_STRUCT(TtsConfig, (),
                      (enabled, default_voice, rate, pitch, volume, groups, allow, block, read_name, max_chars,
                       strip_links, banned_words, skip_emojis_only, skip_commands, supertonic_terms_accepted))

// The key form of a viewer handle: control characters removed, trimmed, every leading "@"
// removed, trimmed again, the first 64 characters; its case kept.
[[nodiscard]] std::string speech_handle_key(std::string_view text);

// Reads tts.json's value: a value that is not an object gives the defaults; each key of the wrong
// type or an unusable number takes its default. Not normalised.
[[nodiscard]] TtsConfig read_tts_config_lenient(const boost::json::value& value);

// Reads a record sent by the interface: every key optional (missing ones take the defaults; in a
// group that is present a missing `enabled` is false, a missing `voice` null and a missing
// `min_level` 0); an array of the values in declared order is read as the object. A value of the
// wrong type, or a number that is not finite ("nombre invalide"), refuses the whole record with a
// message and its place. Not normalised.
[[nodiscard]] std::expected<TtsConfig, json::MapError> read_tts_config_strict(const boost::json::value& value);

// Brings a record into its ranges: numbers clamped, voices trimmed and checked (an invalid
// default becomes "google:fr", an invalid group or viewer voice none), the lists rebuilt without
// empty entries and folded twins (the first kept), within their caps.
[[nodiscard]] TtsConfig normalize_tts_config(TtsConfig config);

// The interface's form: compact.
[[nodiscard]] std::string tts_config_result(const TtsConfig& config);
// The file's form: two spaces per level, one key or element per line.
[[nodiscard]] std::string tts_config_file_text(const TtsConfig& config);

// A viewer key with its voice, prepared from an allow entry.
struct AllowKey {
  std::string key;  // fold_text of the entry's handle key
  std::optional<std::string> voice;
};

// The settings with the lists the per-message path compares, prepared once per load and save.
struct CompiledTtsConfig {
  TtsConfig config;
  std::vector<AllowKey> allow_norm;
  std::vector<std::string> block_norm;
  std::vector<BannedTokens> banned_norm;
  BannedWordIndex banned_index;  // banned_norm found by first token
};

[[nodiscard]] CompiledTtsConfig compile_tts_config(TtsConfig config);

// The state of the speech queue as the `tts_status` event and command carry it.
struct TtsStatus {
  std::uint64_t pending = 0;  // queued speech items
  bool speaking = false;      // an item plays
  friend bool operator==(const TtsStatus&, const TtsStatus&) = default;
};
// {"pending": n, "speaking": b}, compact, these two keys in this order.
[[nodiscard]] std::string tts_status_json(std::uint64_t pending, bool speaking);
[[nodiscard]] boost::json::value tts_status_value(const TtsStatus& status);

}  // namespace trovalen::tts
