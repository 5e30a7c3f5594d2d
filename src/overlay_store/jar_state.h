// The jars: the coins that gifts drop into each jar overlay, kept in overlay-jars.json by overlay
// id. A gift adds coins (the jar emptying itself or keeping what it holds when full, as its
// settings say) and the streamer empties a jar; serials never repeat within a jar, so a page
// tells new coins from those it has drawn.
#pragma once

#include "overlay_store/settings_games.h"
#include "overlay_store/state_file.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

inline constexpr std::string_view kJarsFileName = "overlay-jars.json";
// Coins a jar holds at most, whatever its capacity.
inline constexpr std::size_t kMaxJarCoins = 500;

struct JarCoin {
  std::uint64_t s = 0;  // serial, from 1, unique within the jar
  std::uint64_t g = 0;  // the gift that brought it, for its picture
  friend bool operator==(const JarCoin&, const JarCoin&) = default;
};
BOOST_DESCRIBE_STRUCT(JarCoin, (), (s, g))

struct JarState {
  std::vector<JarCoin> coins;        // oldest first
  std::uint64_t next = 0;            // serial of the last coin ever added; survives emptying
  std::uint64_t total_diamonds = 0;  // since the streamer last emptied the jar (saturating)
  std::uint64_t total_gifts = 0;     // the same for gifts
  std::uint32_t fills = 0;           // overflows that emptied the jar (saturating)
  std::uint32_t empty_seq = 0;       // emptyings of any kind (wrapping); pages animate on change
  friend bool operator==(const JarState&, const JarState&) = default;
};
BOOST_DESCRIBE_STRUCT(JarState, (), (coins, next, total_diamonds, total_gifts, fills, empty_seq))

// The jars by overlay id, in the order they were first given a state.
using JarStates = json::OrderedMap<JarState>;

struct JarsFile {
  JarStates jars;
  friend bool operator==(const JarsFile&, const JarsFile&) = default;
};
BOOST_DESCRIBE_STRUCT(JarsFile, (), (jars))

// One gift's coins: `coins` (at least 1) coins of gift `gift_id`, the gift counted `count` times
// (0 counts as 1) for `diamonds`.
struct JarGift {
  std::uint64_t gift_id = 0;
  std::uint64_t coins = 1;
  std::uint64_t count = 1;
  std::uint64_t diamonds = 0;
};

// Drops a gift's coins into the jar. "keep": coins go in until the jar holds max(capacity, what it
// held before), the rest are lost; "empty": the jar empties itself before a coin whenever it holds
// `capacity` coins or more. At most the newest 500 coins stay.
void add_gift_coins(JarState& jar, std::uint32_t capacity, JarWhenFull when_full, const JarGift& gift);

// The streamer's emptying: coins and totals cleared, `empty_seq` moved on, serials kept.
void empty_jar(JarState& jar);

// Reads the file's text (after an optional byte-order mark). Each record may be an object or an
// array of its fields in order; a key given twice in the file's object, a jar or a coin, a coin
// without `s` or `g`, or a number that is no whole number within its field's width rejects the
// whole file. A repeated overlay id takes its later value.
[[nodiscard]] std::expected<JarsFile, std::string> parse_jars_file(std::string_view text);

using JarsStore = StateFileStore<JarStates>;

// Writes the store when it changed since the last save; nothing otherwise.
[[nodiscard]] std::expected<void, std::string> save_jars_file(JarsStore& store);

// Reads overlay-jars.json from the data folder at start-up; a damaged file gives way to its
// ".bak", which is then written back. Never fails.
[[nodiscard]] LoadedStateFile<JarsStore> load_jars(const std::filesystem::path& data_folder,
                                                   async::ChangeSignal changes = {});

[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, JarCoin& out);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, JarState& out);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, JarsFile& out);

}  // namespace trovalen::overlay_store
