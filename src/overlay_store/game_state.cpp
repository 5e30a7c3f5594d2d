#include "overlay_store/game_state.h"

#include "overlay_store/settings.h"

#include <algorithm>

namespace trovalen::overlay_store {
namespace {

constexpr std::array<std::string_view, 5> kKindNames = {"throne", "battle", "race", "auction", "timer"};

constexpr std::array<std::string_view, 2> kViewerRequired = {"id", "nick"};
constexpr std::array<std::string_view, 3> kTallyEntryRequired = {"viewer", "total", "at_ms"};
constexpr std::array<std::string_view, 3> kGiftRequired = {"id", "name", "diamonds"};
constexpr std::array<std::string_view, 4> kTimerAddRequired = {"seq", "ms", "what", "count"};

// The alternative of GameState whose kind is `name`, default-constructed.
std::optional<GameState> game_of_kind(std::string_view name) {
  std::optional<GameState> found;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((name == kKindNames[I] ? (void)found.emplace(std::in_place_index<I>) : (void)0), ...);
  }
  (std::make_index_sequence<kKindNames.size()>{});
  return found;
}

// Freezes a running clock at `now_ms`: what is left, never less than 1 ms.
void freeze(Countdown& clock, std::uint64_t now_ms) {
  if (!clock.ends_at_ms) return;
  const std::uint64_t left = *clock.ends_at_ms > now_ms ? *clock.ends_at_ms - now_ms : 0;
  clock.left_ms = std::max<std::uint64_t>(left, 1);
  clock.ends_at_ms.reset();
}

// ---- The pretty text written directly ----------------------------------------------------------
// Each overload writes what json::to_pretty writes of the value's JSON form (the to_json_value
// overloads above and in base/json_mapping.h) once sorted_by_key has ordered its members. All are
// declared before any is defined, so that the templates find the later ones.

void put(json::Writer& out, bool value);
template <json::detail::Integer I>
void put(json::Writer& out, I value);
void put(json::Writer& out, const std::string& text);
template <json::detail::DescribedEnum E>
void put(json::Writer& out, E value);
template <class T>
void put(json::Writer& out, const std::optional<T>& value);
template <class T>
void put(json::Writer& out, const std::vector<T>& values);
template <class T>
void put(json::Writer& out, const TeamPair<T>& pair);
void put(json::Writer& out, const Announce& announce);
void put(json::Writer& out, const BattleWinner& winner);
void put(json::Writer& out, const AuctionWinner& winner);
template <json::detail::DescribedRecord T>
void put(json::Writer& out, const T& record, std::string_view tag_key = {}, std::string_view tag = {});

void put(json::Writer& out, bool value) { out.boolean(value); }

template <json::detail::Integer I>
void put(json::Writer& out, I value) {
  if constexpr (std::is_signed_v<I>) {
    out.i64(value);
  } else {
    out.u64(value);
  }
}

void put(json::Writer& out, const std::string& text) { out.string(text); }

template <json::detail::DescribedEnum E>
void put(json::Writer& out, E value) {
  if (const char* name = boost::describe::enum_to_string(value, nullptr)) {
    out.string(name);
  } else {
    out.i64(static_cast<std::int64_t>(value));
  }
}

template <class T>
void put(json::Writer& out, const std::optional<T>& value) {
  if (value) {
    put(out, *value);
  } else {
    out.null();
  }
}

template <class T>
void put(json::Writer& out, const std::vector<T>& values) {
  out.begin_array();
  for (const T& value : values) put(out, value);
  out.end_array();
}

template <class T>
void put(json::Writer& out, const TeamPair<T>& pair) {
  out.begin_array();
  put(out, pair.teams[0]);
  put(out, pair.teams[1]);
  out.end_array();
}

void put(json::Writer& out, const Announce& announce) {
  out.begin_object();
  put(out.key("new"), announce.new_king);
  put(out.key("old"), announce.old_king);
  put(out.key("seq"), announce.seq);
  put(out.key("until_ms"), announce.until_ms);
  out.end_object();
}

void put(json::Writer& out, const BattleWinner& winner) {
  if (!winner.team) {
    out.string("tie");
    return;
  }
  out.begin_object();
  put(out.key("team"), *winner.team);
  out.end_object();
}

void put(json::Writer& out, const AuctionWinner& winner) {
  out.begin_array();
  put(out, winner.viewer);
  put(out, winner.amount);
  out.end_array();
}

// A described record's members in ascending byte order of their keys, each with its writer and
// whether the record's form leaves it out when empty. Sorted once per record type.
template <class T>
struct SortedMembers {
  struct Member {
    std::string_view key;
    void (*write)(json::Writer&, const T&);
    bool (*is_empty)(const T&);  // only for members left out when empty
  };

  static const std::vector<Member>& get() {
    static const std::vector<Member> members = [] {
      const json::RecordForm form = json::detail::record_form<T>();
      std::vector<Member> sorted;
      boost::mp11::mp_for_each<json::detail::RecordMembers<T>>([&](auto described) {
        using D = decltype(described);
        Member member{D::name, [](json::Writer& out, const T& record) { put(out, record.*D::pointer); }, nullptr};
        if (json::detail::listed(form.omitted_when_empty, D::name)) {
          member.is_empty = [](const T& record) { return json::detail::is_empty_value(record.*D::pointer); };
        }
        sorted.push_back(member);
      });
      std::sort(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
      return sorted;
    }();
    return members;
  }
};

// The record's object, with the text member `tag_key` (when given) in its sorted place.
template <json::detail::DescribedRecord T>
void put(json::Writer& out, const T& record, std::string_view tag_key, std::string_view tag) {
  out.begin_object();
  bool tag_written = tag_key.empty();
  for (const auto& member : SortedMembers<T>::get()) {
    if (!tag_written && tag_key < member.key) {
      out.key(tag_key).string(tag);
      tag_written = true;
    }
    if (member.is_empty && member.is_empty(record)) continue;
    member.write(out.key(member.key), record);
  }
  if (!tag_written) out.key(tag_key).string(tag);
  out.end_object();
}

}  // namespace

json::RecordForm json_record_form(json::MapTag, const Viewer*) { return {.required = kViewerRequired}; }
json::RecordForm json_record_form(json::MapTag, const TallyEntry*) { return {.required = kTallyEntryRequired}; }
json::RecordForm json_record_form(json::MapTag, const GiftRef*) { return {.required = kGiftRequired}; }
json::RecordForm json_record_form(json::MapTag, const TimerAdd*) { return {.required = kTimerAddRequired}; }

Json to_json_value(json::MapTag tag, const Announce& announce) {
  return boost::json::object{{"seq", announce.seq},
                             {"new", to_json_value(tag, announce.new_king)},
                             {"old", json::to_json_value(tag, announce.old_king)},
                             {"until_ms", announce.until_ms}};
}

json::Status from_json_value(json::MapTag tag, const Json& json, Announce& out) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", json));
  Announce announce;
  auto status = json::read_member(tag, *object, "seq", announce.seq, json::Presence::required);
  if (status) status = json::read_member(tag, *object, "new", announce.new_king, json::Presence::required);
  if (status) status = json::read_member(tag, *object, "old", announce.old_king);
  if (status) status = json::read_member(tag, *object, "until_ms", announce.until_ms, json::Presence::required);
  if (!status) return status;
  out = std::move(announce);
  return {};
}

Json to_json_value(json::MapTag, const BattleWinner& winner) {
  if (!winner.team) return Json("tie");
  return boost::json::object{{"team", *winner.team}};
}

json::Status from_json_value(json::MapTag tag, const Json& json, BattleWinner& out) {
  if (const auto* text = json.if_string()) {
    if (*text != "tie") return std::unexpected(json::MapError{"\"tie\" ou {\"team\": n} attendu", {}});
    out = BattleWinner::tie();
    return {};
  }
  const auto* object = json.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", json));
  std::uint64_t team = 0;
  if (auto status = json::read_member(tag, *object, "team", team, json::Presence::required); !status) return status;
  out = BattleWinner::won_by(team);
  return {};
}

Json to_json_value(json::MapTag tag, const AuctionWinner& winner) {
  return boost::json::array{to_json_value(tag, winner.viewer), winner.amount};
}

json::Status from_json_value(json::MapTag tag, const Json& json, AuctionWinner& out) {
  const auto* array = json.if_array();
  if (!array) return std::unexpected(json::kind_mismatch("une liste", json));
  if (array->size() != 2) return std::unexpected(json::MapError{"liste de 2 valeurs attendue", {}});
  AuctionWinner winner;
  const auto first = tag.element_step(0);
  auto status = from_json_value(tag.at(first), (*array)[0], winner.viewer);
  if (!status) {
    status.error().in_index(0);
    return status;
  }
  const auto second = tag.element_step(1);
  status = json::read_value(tag.at(second), (*array)[1], winner.amount);
  if (!status) {
    status.error().in_index(1);
    return status;
  }
  out = std::move(winner);
  return {};
}

std::string_view game_kind_name(const GameState& state) { return kKindNames[state.index()]; }

std::expected<GameState, std::string> game_state_from_value(const Json& value) {
  auto kind = json::read_tag(value, "kind");
  if (!kind) return std::unexpected(kind.error().to_string());
  auto state = game_of_kind(*kind);
  if (!state) return std::unexpected(json::unknown_tag("kind", *kind).to_string());
  // "kind" itself names no field of any game, so the record reading skips it.
  auto status = std::visit([&](auto& record) { return json::read_value(value, record); }, *state);
  if (!status) return std::unexpected(status.error().to_string());
  return std::move(*state);
}

Json write_game_state(const GameState& state) {
  Json record = std::visit([](const auto& game) { return json::to_json(game); }, state);
  record.as_object().emplace("kind", game_kind_name(state));
  return sorted_by_key(std::move(record));
}

void write_game_state(json::Writer& out, const GameState& state) {
  std::visit([&](const auto& game) { put(out, game, "kind", game_kind_name(state)); }, state);
}

bool has_running_game_clock(const GameState& state) {
  if (const auto* battle = std::get_if<BattleState>(&state)) return battle->clock.ends_at_ms.has_value();
  if (const auto* auction = std::get_if<AuctionState>(&state)) return auction->clock.ends_at_ms.has_value();
  return false;
}

GameState stored_game_state(GameState state, std::uint64_t now_ms) {
  auto freeze_running = [now_ms](GameStatus& status, Countdown& clock) {
    if (!clock.ends_at_ms) return;
    freeze(clock, now_ms);
    if (status == GameStatus::running) status = GameStatus::paused;
  };
  if (auto* battle = std::get_if<BattleState>(&state)) freeze_running(battle->status, battle->clock);
  if (auto* auction = std::get_if<AuctionState>(&state)) freeze_running(auction->status, auction->clock);
  return state;
}

void prepare_loaded_game_state(GameState& state, std::uint64_t now_ms) {
  // The clocks of battles and auctions do not run while the application is closed: the streamer
  // starts them again. Their saved form is frozen already; a clock still running in the file
  // loses its end and keeps the time it had when it was last frozen.
  auto pause = [](GameStatus& status, Countdown& clock) {
    if (!clock.ends_at_ms) return;
    if (status == GameStatus::running) status = GameStatus::paused;
    clock.ends_at_ms.reset();
  };
  std::visit(
      [&](auto& game) {
        using Game = std::decay_t<decltype(game)>;
        if constexpr (std::is_same_v<Game, ThroneState>) {
          game.announce.reset();
        } else if constexpr (std::is_same_v<Game, BattleState>) {
          pause(game.status, game.clock);
          game.restart_at_ms.reset();
        } else if constexpr (std::is_same_v<Game, AuctionState>) {
          pause(game.status, game.clock);
        } else if constexpr (std::is_same_v<Game, TimerState>) {
          // A timer counts in wall-clock time: one whose end passed while the application was
          // closed has run out.
          if (game.status != GameStatus::running || !game.clock.ends_at_ms || now_ms < *game.clock.ends_at_ms) return;
          if (game.end_requested) {
            game.status = GameStatus::finished;
            game.ended = true;
          }
          game.clock = Countdown{};
        }
      },
      state);
}

}  // namespace trovalen::overlay_store
