// What the gift boards do with the live: a finished gift goes to today's tally of its gift for
// its viewer (a simulated one never does), and a chat message whose first word is a board's
// command puts that board on screen, once per viewer and board within the cooldown.
#pragma once

#include "base/recent_keys.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen {
class LiveConsumers;
struct ZezaEvent;
}  // namespace trovalen

namespace trovalen::giftboards {

class GiftBoardsState;

// Whether the message's first word is the command: both in NFKC, then folded (case, accents,
// full-width forms); a leading full-width "！" counts as "!". An empty command never matches.
[[nodiscard]] bool chat_matches_command(std::string_view command, std::string_view text);

// Whether the viewer may call a board's command now: each board keeps its own cooldown, created
// with `window_ms` the first time (an existing one keeps its window: a new cooldown setting
// empties them all).
[[nodiscard]] bool allow_board_command(std::map<std::string, RecentKeys>& cooldowns, const std::string& board_key,
                                       std::uint64_t window_ms, const std::string& viewer_id, std::uint64_t now_ms);

void count_zeza_gift(GiftBoardsState& state, const ZezaEvent& event);
void handle_board_commands(GiftBoardsState& state, const ZezaEvent& event);

// Registers the feed at live_position::gift_boards.
void add_gift_boards_feed(LiveConsumers& live, std::shared_ptr<GiftBoardsState> state);

}  // namespace trovalen::giftboards
