// The state of the five game overlays (throne, battle, race, auction, timer) as the live moves
// it along and as overlay-games.json keeps it: one tagged record per game overlay. Reading is
// strict (any value of the wrong kind rejects the whole state) and skips keys it does not know;
// writing gives every field, optional ones as null, keys in ascending byte order at every level.
#pragma once

#include "base/json_mapping.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::overlay_store {

using json::Json;

enum class GameStatus : std::uint8_t { idle, running, paused, finished };
BOOST_DESCRIBE_ENUM(GameStatus, idle, running, paused, finished)

// A game's clock. Not started: no end and nothing left; running: an end time; frozen: no end and
// at least 1 ms left (so that it never looks not started); stopped: no end and what was left.
struct Countdown {
  std::optional<std::uint64_t> ends_at_ms;
  std::uint64_t left_ms = 0;
  friend bool operator==(const Countdown&, const Countdown&) = default;
};
BOOST_DESCRIBE_STRUCT(Countdown, (), (ends_at_ms, left_ms))

struct Viewer {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  friend bool operator==(const Viewer&, const Viewer&) = default;
};
BOOST_DESCRIBE_STRUCT(Viewer, (), (id, nick, avatar))

// One viewer's contribution to a run: coins (gifts in a battle that counts gifts).
struct TallyEntry {
  Viewer viewer;
  std::uint64_t total = 0;
  std::uint64_t at_ms = 0;  // the last counted contribution
  friend bool operator==(const TallyEntry&, const TallyEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(TallyEntry, (), (viewer, total, at_ms))

// Contributions in the order viewers first gave; the ranking is computed when needed.
struct Tally {
  std::vector<TallyEntry> entries;
  friend bool operator==(const Tally&, const Tally&) = default;
};
BOOST_DESCRIBE_STRUCT(Tally, (), (entries))

// A new king's announcement; its JSON keys are "seq", "new", "old" and "until_ms".
struct Announce {
  std::uint64_t seq = 0;
  Viewer new_king;
  std::optional<Viewer> old_king;
  std::uint64_t until_ms = 0;
  friend bool operator==(const Announce&, const Announce&) = default;
};

struct GiftRef {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
  friend bool operator==(const GiftRef&, const GiftRef&) = default;
};
BOOST_DESCRIBE_STRUCT(GiftRef, (), (id, name, diamonds))

// What earned an addition to a timer ("manual": the streamer's own changes and rule actions).
enum class TimerAddKind : std::uint8_t { gift, follow, share, subscribe, likes, manual };
BOOST_DESCRIBE_ENUM(TimerAddKind, gift, follow, share, subscribe, likes, manual)

struct TimerAdd {
  std::uint64_t seq = 0;
  std::int64_t ms = 0;  // negative when time was removed
  TimerAddKind what = TimerAddKind::manual;
  std::optional<Viewer> viewer;
  std::optional<GiftRef> gift;  // "gift" additions only
  std::uint32_t count = 0;
  friend bool operator==(const TimerAdd&, const TimerAdd&) = default;
};
BOOST_DESCRIBE_STRUCT(TimerAdd, (), (seq, ms, what, viewer, gift, count))

// A battle's outcome: {"team": index} or "tie".
struct BattleWinner {
  std::optional<std::uint64_t> team;  // none: a tie
  [[nodiscard]] static BattleWinner tie() { return {}; }
  [[nodiscard]] static BattleWinner won_by(std::uint64_t team) { return {team}; }
  friend bool operator==(const BattleWinner&, const BattleWinner&) = default;
};

// One value per battle team, written as an array of exactly two.
template <class T>
struct TeamPair {
  std::array<T, 2> teams{};
  friend bool operator==(const TeamPair&, const TeamPair&) = default;
};

// The closed auction's highest bidder and bid, written as [viewer, amount].
struct AuctionWinner {
  Viewer viewer;
  std::uint64_t amount = 0;
  friend bool operator==(const AuctionWinner&, const AuctionWinner&) = default;
};

struct ThroneState {
  GameStatus status = GameStatus::idle;
  Tally tally;
  std::optional<Viewer> king;
  std::uint64_t since_ms = 0;
  std::optional<Announce> announce;
  std::optional<std::uint64_t> last_rule_ms;  // the last dethroning that fired the linked rule
  std::uint32_t reigns = 0;
  std::uint64_t announce_seq = 0;  // kept by a reset, so a page tells new announcements apart
  friend bool operator==(const ThroneState&, const ThroneState&) = default;
};
BOOST_DESCRIBE_STRUCT(ThroneState, (), (status, tally, king, since_ms, announce, last_rule_ms, reigns, announce_seq))

struct BattleState {
  GameStatus status = GameStatus::idle;
  TeamPair<std::uint64_t> scores;
  TeamPair<Tally> tops;
  Countdown clock;  // stays not started for a battle played to a goal
  std::optional<BattleWinner> winner;
  std::optional<std::uint64_t> restart_at_ms;
  std::uint32_t round = 0;
  friend bool operator==(const BattleState&, const BattleState&) = default;
};
BOOST_DESCRIBE_STRUCT(BattleState, (), (status, scores, tops, clock, winner, restart_at_ms, round))

struct RaceState {
  GameStatus status = GameStatus::idle;
  Tally tally;
  std::optional<Viewer> winner;
  std::optional<std::uint64_t> restart_at_ms;
  std::uint32_t round = 0;
  friend bool operator==(const RaceState&, const RaceState&) = default;
};
BOOST_DESCRIBE_STRUCT(RaceState, (), (status, tally, winner, restart_at_ms, round))

struct AuctionState {
  GameStatus status = GameStatus::idle;
  Tally tally;
  Countdown clock;
  std::uint64_t extended_ms = 0;  // added by last-moment bids in this run
  std::optional<AuctionWinner> winner;
  bool ended = false;
  std::uint32_t round = 0;
  friend bool operator==(const AuctionState&, const AuctionState&) = default;
};
BOOST_DESCRIBE_STRUCT(AuctionState, (), (status, tally, clock, extended_ms, winner, ended, round))

struct TimerState {
  GameStatus status = GameStatus::idle;
  Countdown clock;
  std::uint64_t peak_ms = 0;
  std::uint64_t added_ms = 0;
  std::uint64_t likes_carry = 0;  // likes not yet worth a whole batch of time
  std::vector<TimerAdd> adds;     // the latest, oldest first, at most 8
  std::uint64_t next_seq = 0;     // never cleared
  bool ended = false;
  std::uint32_t round = 0;  // never cleared
  bool end_requested = false;
  bool paused_by_zeza = false;
  friend bool operator==(const TimerState&, const TimerState&) = default;
};
BOOST_DESCRIBE_STRUCT(TimerState, (),
                      (status, clock, peak_ms, added_ms, likes_carry, adds, next_seq, ended, round, end_requested,
                       paused_by_zeza))

// One game overlay's state; the alternative matches the overlay's kind.
using GameState = std::variant<ThroneState, BattleState, RaceState, AuctionState, TimerState>;

// "throne", "battle", "race", "auction" or "timer".
[[nodiscard]] std::string_view game_kind_name(const GameState& state);

// Reads one stored game state: an object whose "kind" names the game and whose other keys are the
// fields of that game. The error says what was wrong and where.
[[nodiscard]] std::expected<GameState, std::string> game_state_from_value(const Json& value);

// The object form, "kind" included, keys in ascending byte order at every level.
[[nodiscard]] Json write_game_state(const GameState& state);

// The same form written straight as pretty text at the writer's place (what json::to_pretty
// writes of the document above, without building it).
void write_game_state(json::Writer& out, const GameState& state);

// Whether the state is a battle or an auction whose clock runs (it must be frozen when saved).
[[nodiscard]] bool has_running_game_clock(const GameState& state);

// The form a state is saved in: a battle's or an auction's running clock frozen with what is left
// at `now_ms` (at least 1 ms) and a running status made paused; other games as they are.
[[nodiscard]] GameState stored_game_state(GameState state, std::uint64_t now_ms);

// A state read at start-up made fit for the new run: a throne's announcement dropped; battles and
// auctions paused with their clocks frozen, battles without a pending restart; a running timer
// whose end passed while the application was closed stopped (finished when its end was asked).
void prepare_loaded_game_state(GameState& state, std::uint64_t now_ms);

// ---- JSON forms of the records that do not map member by member ----------------------------------

json::RecordForm json_record_form(json::MapTag, const Viewer*);
json::RecordForm json_record_form(json::MapTag, const TallyEntry*);
json::RecordForm json_record_form(json::MapTag, const GiftRef*);
json::RecordForm json_record_form(json::MapTag, const TimerAdd*);

Json to_json_value(json::MapTag, const Announce& announce);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, Announce& out);
Json to_json_value(json::MapTag, const BattleWinner& winner);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, BattleWinner& out);
Json to_json_value(json::MapTag, const AuctionWinner& winner);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, AuctionWinner& out);

template <class T>
Json to_json_value(json::MapTag tag, const TeamPair<T>& pair) {
  return boost::json::array{to_json_value(tag, pair.teams[0]), to_json_value(tag, pair.teams[1])};
}

template <class T>
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, TeamPair<T>& out) {
  const auto* array = json.if_array();
  if (!array) return std::unexpected(json::kind_mismatch("une liste", json));
  if (array->size() != 2) return std::unexpected(json::MapError{"liste de 2 valeurs attendue", {}});
  TeamPair<T> pair;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto step = tag.element_step(i);
    if (auto status = from_json_value(tag.at(step), (*array)[i], pair.teams[i]); !status) {
      status.error().in_index(i);
      return status;
    }
  }
  out = std::move(pair);
  return {};
}

}  // namespace trovalen::overlay_store
