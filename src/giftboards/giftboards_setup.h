// The gift boards' start-up: the board file and the tallies, the change hook that tells the
// pages, the tally writer, the live feed, the commands, the board pages and the exit's flush.
#pragma once

#include "async/cancellation_token.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::giftboards {

class GiftBoardsState;

// Writes the changed day tallies and the registry now (the pass lock held throughout); what
// could not be written is marked again and `tallies_marked` moves. A big file's changes go to its
// change log; `force` (at exit) writes them whole and folds the logs in.
void flush_tallies(GiftBoardsState& state, bool force = false);

// A flush on `blocking` `period` after the start (what the load took from a backup is written
// back), then `period` after each time the tallies are marked, again every `period` while a
// write fails; until the token fires. While nothing is marked it sleeps.
[[nodiscard]] boost::asio::awaitable<void> tally_writer_task(std::shared_ptr<GiftBoardsState> state,
                                                             boost::asio::any_io_executor blocking,
                                                             std::chrono::milliseconds period,
                                                             async::CancellationToken token);

// Starts the load of the gift boards and tallies ahead of setup_gift_boards (it depends on nothing
// else), which takes it.
void start_gift_boards_load(StartupContext& ctx);

[[nodiscard]] std::shared_ptr<GiftBoardsState> setup_gift_boards(StartupContext& ctx);

}  // namespace trovalen::giftboards
