// The gift boards' commands: the board file, the display settings, adding, changing, deleting
// and showing a board, and the gifts the tallies hold.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::giftboards {

class GiftBoardsState;

// Every gift the all-time tallies hold with its count, most sent first (equal counts by id).
[[nodiscard]] std::vector<std::pair<std::uint64_t, std::uint64_t>> gifts_seen(const GiftBoardsState& state);

void register_gift_board_commands(commands::CommandTable& table, std::shared_ptr<GiftBoardsState> state);

}  // namespace trovalen::giftboards
