// The interface's commands over the statistics preview board: a made-up event of a kind
// (overlay_simulate) and the board emptied (overlay_preview_clear).
#pragma once

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::top_boards {

class StatsPreviewBoard;

void register_top_board_commands(commands::CommandTable& table, std::shared_ptr<StatsPreviewBoard> board);

}  // namespace trovalen::top_boards
