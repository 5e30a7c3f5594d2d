// TIK360's gift history read day by day through its widget channel: for each gift, the days it
// was sent are found by halving the run of days since 2020-01-01 (a run without the gift costs one
// question), a day whose answer is full is cut into smaller time windows, and the days read are
// checked viewer by viewer against TIK360's all-time answer. Up to 8 gifts are searched at once.
#pragma once

#include "async/cancellation_token.h"
#include "base/local_time.h"
#include "giftboards/history_progress.h"
#include "giftboards/tik360_tallies.h"
#include "tik360/widget_channel.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace trovalen::tik360 {

using DayRangeFn = std::function<TimeRangeMs(std::chrono::year_month_day)>;
using HistoryReporter = std::function<void(const giftboards::HistoryProgress&)>;

// Local midnight of a date in `zone`, or the first whole hour of that date that exists when the
// clocks skipped midnight; 0 when no hour of the date exists.
[[nodiscard]] std::int64_t local_midnight_ms(const LocalZone& zone, std::chrono::year_month_day date);
// The first and last millisecond of a local day.
[[nodiscard]] TimeRangeMs day_range_ms(const LocalZone& zone, std::chrono::year_month_day date);

// The answer size at which TIK360 may have cut a list short.
inline constexpr std::size_t kWidgetFullAnswer = 100;
inline constexpr std::size_t kGiftsSearchedAtOnce = 8;

inline constexpr std::string_view kHistoryCancelled = "Import TIK360 annulé : rien n'a changé.";

// Reads the history of the candidate gifts (any order, repeats and zeros dropped) for the days
// from 2020-01-01 to `today`. The French error of the first failed gift (the source's own), or
// kHistoryCancelled once `token` fires.
[[nodiscard]] boost::asio::awaitable<std::expected<giftboards::Tik360History, std::string>> read_tik360_history(
    WidgetSource& source, std::vector<std::uint64_t> gift_ids, DayRangeFn day_range, HistoryReporter report,
    std::chrono::year_month_day today, async::CancellationToken token = {});

// Runs `body(i)` for every i below `count`, starting them in increasing order with at most `width`
// running at once, within the caller's executor; no new one starts once a body answered false or
// `token` fired. Returns when every started body has ended; what a body throws is rethrown then.
[[nodiscard]] boost::asio::awaitable<void> for_each_bounded(
    std::uint64_t count, std::size_t width, std::function<boost::asio::awaitable<bool>(std::uint64_t)> body,
    async::CancellationToken token);

}  // namespace trovalen::tik360
