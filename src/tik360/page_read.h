// The work of a live read inside TIK360's dashboard page: choosing the page among the targets of
// the debugging port, publishing its react-query client to our scripts, waiting out the login
// screen, reading the points and taps leaderboards page by page and the gift rankings through
// TIK360's own widget socket, then putting the page back on a route. Every step writes the read's
// journal and progress; every wait gives up when the read's token is cancelled.
#pragma once

#include "async/cancellation_token.h"
#include "tik360/cdp_channel.h"
#include "tik360/live_rows.h"
#include "tik360/live_table.h"
#include "tik360/read_driver.h"
#include "tik360/tik360_status.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::tik360 {

// The fixed pauses and limits of the page work; tests shorten them.
struct PagePacing {
  std::chrono::milliseconds target_poll{500};
  std::chrono::milliseconds client_pause{1'000};
  std::chrono::milliseconds setup_limit{10'000};
  std::chrono::milliseconds probe_limit{10'000};
  std::chrono::milliseconds final_probe_limit{5'000};
  std::chrono::milliseconds restore_limit{5'000};
  std::chrono::milliseconds login_pause_cap{2'000};
  std::chrono::milliseconds retry_step{800};
  std::chrono::milliseconds empty_wait_cap{3'000};
  std::chrono::milliseconds gifts_min_limit{20'000};
};

// What the board readers share: the prepared page's channel and the read's limits, sinks and token.
struct BoardReadContext {
  std::shared_ptr<CdpChannel> channel;
  ReadTimings timings;
  ProgressSink progress;
  async::CancellationToken token;
  std::shared_ptr<ReadJournal> journal;
  PagePacing pacing;
};

// One page of a leaderboard as the dashboard's own fetch function gave it.
struct LeaderboardPage {
  std::vector<RawRow> rows;
  std::string list;
  std::vector<std::string> response_keys;
  std::vector<std::string> row_keys;
  std::uint64_t pages = 1;
  std::uint64_t total = 0;
  std::uint64_t limit = 0;
};

// A page answer checked: the page, or the problem text for the journal.
[[nodiscard]] std::expected<LeaderboardPage, std::string> check_leaderboard_page(const boost::json::value& value);

// The scripts run in the page; each begins with its marker comment.
[[nodiscard]] std::string setup_script();
[[nodiscard]] std::string probe_script();
[[nodiscard]] std::string restore_script(std::string_view route);
[[nodiscard]] std::string open_script(Tik360Board board);
[[nodiscard]] std::string page_script(Tik360Board board, std::uint64_t page);
[[nodiscard]] std::string gifts_script();
// "#/points" and "#/likers".
[[nodiscard]] std::string_view board_route(Tik360Board board);

// The debugger address of the dashboard's main page among a target list: the first page target
// whose route is not one of a secondary window's, else the first page target; none without one.
[[nodiscard]] std::optional<std::string> chosen_page_address(const boost::json::value& list, std::uint16_t port);

// The route the page is put back on: `route` when it is a plain hash route, else "#/home".
[[nodiscard]] std::string safe_restore_route(std::string_view route);

// One page of a board, up to three attempts.
[[nodiscard]] boost::asio::awaitable<std::expected<LeaderboardPage, Tik360Status>> fetch_leaderboard_page(
    Tik360Board board, std::uint64_t page, const BoardReadContext& ctx, async::CancellationToken token);

// Every row of the points or taps board, or the status that stopped the read.
[[nodiscard]] boost::asio::awaitable<std::expected<std::vector<RawRow>, Tik360Status>> read_leaderboard(
    Tik360Board board, const BoardReadContext& ctx);

// The gift rankings: the rows of every gift with donors, or the status that stopped the read.
[[nodiscard]] boost::asio::awaitable<std::expected<Tik360GiftRead, Tik360Status>> read_gift_rankings(
    const BoardReadContext& ctx);

// What the page gave: the points and taps rows (empty in a gifts-only read) and the gift rows.
struct PageRead {
  std::vector<RawRow> points;
  std::vector<RawRow> taps;
  Tik360GiftRead gifts;
};

// The whole page work of a read on the debugging port of `settings`.
[[nodiscard]] boost::asio::awaitable<std::expected<PageRead, Tik360Status>> read_tik360_page(
    boost::asio::any_io_executor pool, const PageReadSettings& settings, ProgressSink progress,
    async::CancellationToken token, std::shared_ptr<ReadJournal> journal, PagePacing pacing = {});

}  // namespace trovalen::tik360
