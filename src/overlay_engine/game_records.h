// The records the game snapshots share: a viewer and a gift as the pages show them, a filled text,
// a viewer's total in a ranking and the game status.
#pragma once

#include "base/json.h"
#include "overlay_engine/snap_records.h"
#include "overlay_engine/snapshot.h"
#include "overlay_live/launch_slots.h"
#include "overlay_live/overlay_text.h"
#include "overlay_store/game_state.h"
#include "overlay_store/rule_link.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

// {nick, avatar}: the nick cleaned and cut to 64 characters, the avatar only when it is an accepted
// platform picture.
void write_snap_user(json::Writer& out, std::string_view nick, const std::optional<std::string>& avatar);
void write_snap_user(json::Writer& out, const overlay_store::Viewer& viewer);
void write_snap_user_or_null(json::Writer& out, const std::optional<overlay_store::Viewer>& viewer);

// {id, name, image, diamonds}: the name cleaned and cut to 80 characters, the picture the
// catalogue holds for the id (null without one).
void write_snap_gift(json::Writer& out, const overlay_live::OverlaysState& state, const overlay_store::GiftRef& gift);

// {user, total}.
void write_snap_tally(json::Writer& out, const overlay_store::TallyEntry& entry);

// "idle", "running", "paused" or "finished".
[[nodiscard]] std::string_view game_status_name(overlay_store::GameStatus status);

// ---- Games held in a game state ----------------------------------------------------------------

// The live game state of the page's instance, copied; none when the game never started.
[[nodiscard]] std::optional<overlay_store::GameState> copy_game_of(const SnapshotContext& ctx);

// The game state of the page's source, copied: the live's games store or the simulation's game;
// a fresh (idle) state of `State` when there is none or it is of another kind.
template <class State>
[[nodiscard]] State read_game_state(const SnapshotContext& ctx) {
  std::optional<overlay_store::GameState> game;
  if (ctx.from_live()) {
    game = copy_game_of(ctx);
  } else if (ctx.simulation) {
    game = ctx.simulation->game;
  }
  if (game) {
    if (auto* state = std::get_if<State>(&*game)) return std::move(*state);
  }
  return State{};
}

// Time left on a clock that is running (its end minus now, at least 0) or stopped (what it kept).
[[nodiscard]] std::uint64_t clock_left_ms(const overlay_store::Countdown& clock, std::uint64_t now_ms);

// Time from now until `at_ms`, at least 0.
[[nodiscard]] std::uint64_t ms_until(std::uint64_t at_ms, std::uint64_t now_ms);

// The note of a test's result whose linked rule is not run: written only for a test (a simulation,
// not a demonstration) with a result and a link; null otherwise.
void write_test_note(json::Writer& out, const SnapshotContext& ctx, bool has_result,
                     const std::optional<overlay_store::RuleLink>& link);

// The entries of a tally in ranking order, at most `limit`, as {user, total}.
void write_ranking(json::Writer& out, const overlay_store::Tally& tally, std::size_t limit);

// ---- Wheels and slot machines ------------------------------------------------------------------

// The launch state of a wheel or slots page, copied from its source (the live's show queue and
// marks of the instance, or the simulation's).
struct LaunchView {
  std::optional<overlay_live::ShownPlay> current;  // only a show the page's kind draws
  std::uint64_t pending = 0;                       // shows waiting behind it
  std::optional<overlay_live::DrawRest> rest;      // where the wheel or the reels stand
};

// `Play` is the show item the kind draws (WheelSpin or SlotsPlay). The rest is that of the current
// draw once revealed at `ctx.now_ms`, else that of the last revealed draw.
template <class Play>
[[nodiscard]] LaunchView read_launch_view(const SnapshotContext& ctx);

// The fields of a spin's timing at `ctx.now_ms`, from its start and end.
struct SpinTiming {
  std::uint64_t elapsed_ms = 0;
  std::uint64_t result_ms = 0;
  bool revealed = false;
};
[[nodiscard]] SpinTiming spin_timing(const overlay_live::ShownPlay& shown, std::uint64_t spin_ms, std::uint64_t now_ms);

// A spin's page changes by itself when its result is revealed and when it ends.
void offer_spin_refresh(SnapshotContext& ctx, const overlay_live::ShownPlay& shown, std::uint64_t spin_ms);

}  // namespace trovalen::overlay_engine
