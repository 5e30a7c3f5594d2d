// The button beside a win overlay that starts its counter again from nothing.
#pragma once

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr char kNotAWinText[] = "Cet overlay n'est pas un overlay WIN.";

// overlays_win_reset.
void register_win_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state);

}  // namespace trovalen::overlay_live
