// The streamer's controls of the game overlays (battle, race, throne, auction, timer) from the
// interface: start, hold and reset a game, end a timer or add and remove time on it, for real
// (the stored game, saved by the state saver) or on the overlay's preview only.
#pragma once

#include "overlay_live/timer_additions.h"
#include "overlay_store/game_state.h"
#include "overlay_store/kinds.h"
#include "overlay_store/settings.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr char kNotAGameText[] = "Cet overlay n'est pas un jeu.";

// Start, stop (hold, keeping the time left) or reset one game. The state's game and the
// settings' kind must be the same; a refusal leaves the state as it was (but for a timer, which
// is no longer marked as held by the live).
[[nodiscard]] std::expected<void, std::string> apply_game_control(overlay_store::GameState& state,
                                                                  const overlay_store::OverlaySettings& settings,
                                                                  GameControl control, std::uint64_t now_ms);

// The game of a kind as it starts, none for a kind that is no game.
[[nodiscard]] std::optional<overlay_store::GameState> fresh_game_state(overlay_store::OverlayKind kind);
[[nodiscard]] bool game_fits_kind(const overlay_store::GameState& state, overlay_store::OverlayKind kind);

// A timer's end, or a change of its time by a signed amount.
struct TimerCommand {
  TimerOperation operation = TimerOperation::end;
  std::int64_t amount_ms = 0;
  friend bool operator==(const TimerCommand&, const TimerCommand&) = default;
};
using GameCommand = std::variant<GameControl, TimerCommand>;

// The action word of a control: "start", "stop", "reset", "end" or "adjust:" and a signed whole
// number of milliseconds (not 0, at most 10^12 either way); none for anything else.
[[nodiscard]] std::optional<GameCommand> parse_game_action(std::string_view action);

// A timer's end or adjustment on the overlay's stored timer (saved, and on success the pages and
// the statuses told) or on its preview copy.
[[nodiscard]] std::expected<void, std::string> control_overlay_timer(OverlaysState& state, std::string_view overlay_id,
                                                                     TimerCommand command, bool preview);

// One control of a game overlay's stored game or preview copy; on success the pages and the
// statuses are told.
[[nodiscard]] std::expected<void, std::string> control_overlay_game(OverlaysState& state, std::string_view overlay_id,
                                                                    GameControl control, bool preview);

// overlays_game_control.
void register_game_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state);

}  // namespace trovalen::overlay_live
