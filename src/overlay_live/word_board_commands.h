// The word board's buttons: forget its tally, and start a timed round (a board whose round is on
// counts only while one runs).
#pragma once

#include <cstdint>
#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr char kNotAWordBoardText[] = "Cet overlay n'est pas un classement de mots.";
inline constexpr char kNoTimedRoundText[] = "La manche chronométrée n'est pas activée pour cet overlay.";

// How long a round of `round_s` seconds lasts: at least a minute, at most an hour.
[[nodiscard]] std::uint64_t word_round_ms(std::uint32_t round_s);

// overlays_word_board_reset and overlays_word_board_start_round.
void register_word_board_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state);

}  // namespace trovalen::overlay_live
