#include "tik360/history_reading.h"

#include "base/days.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

namespace trovalen::tik360 {

namespace asio = boost::asio;
using boost::system::error_code;
namespace chr = std::chrono;

namespace {

constexpr auto history_log = logging::logger<"trovalen_app::tik360">;
constexpr auto kHistoryAwait = asio::as_tuple(asio::use_awaitable);
using BoundedEnded = asio::experimental::concurrent_channel<void(error_code)>;

constexpr chr::year_month_day kFirstDay{chr::year{2020}, chr::January, chr::day{1}};

struct BoundedState {
  std::mutex mutex;
  std::uint64_t next = 0;
  bool stop = false;
  std::exception_ptr error;
};

asio::awaitable<void> bounded_worker(std::shared_ptr<BoundedState> state,
                                     std::shared_ptr<std::function<asio::awaitable<bool>(std::uint64_t)>> body,
                                     std::uint64_t count, async::CancellationToken token,
                                     std::shared_ptr<BoundedEnded> ended) {
  for (;;) {
    std::uint64_t index = 0;
    {
      const std::lock_guard hold(state->mutex);
      if (state->stop || token.is_cancelled() || state->next >= count) break;
      index = state->next++;
    }
    bool go_on = true;
    try {
      go_on = co_await (*body)(index);
    } catch (...) {
      const std::lock_guard hold(state->mutex);
      if (!state->error) state->error = std::current_exception();
      go_on = false;
    }
    if (!go_on) {
      const std::lock_guard hold(state->mutex);
      state->stop = true;
    }
  }
  ended->try_send(error_code());
}

// One pending question of a gift's search.
struct DaysItem {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
};
struct WindowItem {
  std::uint64_t day = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
};
using SearchItem = std::variant<DaysItem, WindowItem>;

struct GiftDaysRead {
  std::vector<WidgetRow> rows;
  std::vector<WidgetRow> all_time;
  std::map<std::uint64_t, giftboards::ViewerTotals> days;
};
struct GiftNothing {};
struct GiftFailed {
  std::string error;
};
struct GiftCancelled {};
struct GiftSearchEnd {
  std::uint64_t gift_id = 0;
  std::variant<GiftNothing, GiftFailed, GiftCancelled, GiftDaysRead> end;
};

void record_rows(GiftDaysRead& reading, std::uint64_t day, std::vector<WidgetRow> rows) {
  giftboards::ViewerTotals& totals = reading.days[day];
  for (WidgetRow& row : rows) {
    giftboards::GiftTotals& entry = totals[row.user_id];
    entry.count = add_saturating(entry.count, row.gift_count);
    entry.coins = add_saturating(entry.coins, row.total_diamonds_donated);
    reading.rows.push_back(std::move(row));
  }
}

// The search of one gift over the days (ranges[i] is day i's first and last millisecond).
asio::awaitable<GiftSearchEnd> search_gift(WidgetSource& source, std::uint64_t gift_id,
                                           const std::vector<TimeRangeMs>& ranges, async::CancellationToken token) {
  GiftSearchEnd outcome{gift_id, GiftNothing{}};
  auto ask = [&](std::optional<TimeRangeMs> range) -> asio::awaitable<std::optional<WidgetRows>> {
    co_return co_await async::run_until_cancelled(token, source.fetch_tik360_history(gift_id, range));
  };
  auto all_time = co_await ask(std::nullopt);
  if (!all_time) co_return GiftSearchEnd{gift_id, GiftCancelled{}};
  if (!*all_time) co_return GiftSearchEnd{gift_id, GiftFailed{std::move(all_time->error())}};
  if ((*all_time)->empty() || ranges.empty()) co_return outcome;
  GiftDaysRead reading;
  reading.all_time = std::move(**all_time);
  std::vector<SearchItem> stack{DaysItem{0, ranges.size() - 1}};
  while (!stack.empty()) {
    const SearchItem item = stack.back();
    stack.pop_back();
    if (const DaysItem* run = std::get_if<DaysItem>(&item)) {
      auto answer = co_await ask(TimeRangeMs{ranges[run->lo].first, ranges[run->hi].second});
      if (!answer) co_return GiftSearchEnd{gift_id, GiftCancelled{}};
      if (!*answer) co_return GiftSearchEnd{gift_id, GiftFailed{std::move(answer->error())}};
      if ((*answer)->empty()) continue;
      if (run->lo < run->hi) {
        const std::uint64_t mid = run->lo + (run->hi - run->lo) / 2;
        stack.push_back(DaysItem{mid + 1, run->hi});
        stack.push_back(DaysItem{run->lo, mid});
      } else if ((*answer)->size() < kWidgetFullAnswer) {
        record_rows(reading, run->lo, std::move(**answer));
      } else {
        const auto [first, last] = ranges[run->lo];
        const std::int64_t m = first + (last - first) / 2;
        stack.push_back(WindowItem{run->lo, m + 1, last});
        stack.push_back(WindowItem{run->lo, first, m});
      }
    } else {
      const WindowItem& window = std::get<WindowItem>(item);
      auto answer = co_await ask(TimeRangeMs{window.start, window.end});
      if (!answer) co_return GiftSearchEnd{gift_id, GiftCancelled{}};
      if (!*answer) co_return GiftSearchEnd{gift_id, GiftFailed{std::move(answer->error())}};
      if ((*answer)->size() >= kWidgetFullAnswer && window.start < window.end) {
        const std::int64_t m = window.start + (window.end - window.start) / 2;
        stack.push_back(WindowItem{window.day, m + 1, window.end});
        stack.push_back(WindowItem{window.day, window.start, m});
      } else {
        // Also an empty answer, and a one-millisecond window that is still full: recorded as it is.
        record_rows(reading, window.day, std::move(**answer));
      }
    }
  }
  outcome.end = std::move(reading);
  co_return outcome;
}

bool is_blank_name(std::string_view text) { return trim_white_space(text).empty(); }

void note_names(std::map<std::string, giftboards::Tik360HistoryViewer>& viewers, const WidgetRow& row) {
  const std::string& candidate = is_blank_name(row.nickname) ? row.unique_id : row.nickname;
  auto [entry, made] = viewers.try_emplace(row.user_id, giftboards::Tik360HistoryViewer{candidate, std::nullopt});
  if (!made && is_blank_name(entry->second.nick)) entry->second.nick = candidate;
  if (!entry->second.avatar && row.profile_picture_url) entry->second.avatar = row.profile_picture_url;
}

void check_against_all_time(giftboards::Tik360History& history, std::uint64_t gift_id, const GiftDaysRead& reading) {
  std::map<std::string_view, giftboards::GiftTotals> sums;
  for (const WidgetRow& row : reading.rows) {
    giftboards::GiftTotals& sum = sums[row.user_id];
    sum.count = add_saturating(sum.count, row.gift_count);
    sum.coins = add_saturating(sum.coins, row.total_diamonds_donated);
  }
  for (const WidgetRow& row : reading.all_time) {
    ++history.checked;
    const auto found = sums.find(row.user_id);
    const giftboards::GiftTotals sum = found == sums.end() ? giftboards::GiftTotals{} : found->second;
    if (sum.count == row.gift_count && sum.coins == row.total_diamonds_donated) continue;
    ++history.mismatches;
    history_log().warn(
        "historique TIK360 : écart sur le cadeau {}, viewer {} (depuis toujours {}×/{} pièces, jours lus {}×/{} "
        "pièces)",
        gift_id, row.user_id, row.gift_count, row.total_diamonds_donated, sum.count, sum.coins);
  }
}

}  // namespace

std::int64_t local_midnight_ms(const LocalZone& zone, chr::year_month_day date) {
  for (int hour = 0; hour < 24; ++hour) {
    if (auto instant = zone.instant(date, chr::hours{hour})) return *instant;
  }
  return 0;
}

TimeRangeMs day_range_ms(const LocalZone& zone, chr::year_month_day date) {
  const chr::year_month_day next{chr::sys_days(date) + chr::days{1}};
  return {local_midnight_ms(zone, date), local_midnight_ms(zone, next) - 1};
}

asio::awaitable<void> for_each_bounded(std::uint64_t count, std::size_t width,
                                       std::function<asio::awaitable<bool>(std::uint64_t)> body,
                                       async::CancellationToken token) {
  const std::uint64_t workers = std::min<std::uint64_t>(width, count);
  if (workers == 0) co_return;
  // One strand for every body: they interleave, never run at the same moment, so what they
  // share and the progress they report need no care of their own.
  asio::any_io_executor executor = asio::make_strand(co_await asio::this_coro::executor);
  auto state = std::make_shared<BoundedState>();
  auto shared_body = std::make_shared<std::function<asio::awaitable<bool>(std::uint64_t)>>(std::move(body));
  auto ended = std::make_shared<BoundedEnded>(executor, static_cast<std::size_t>(workers));
  for (std::uint64_t w = 0; w < workers; ++w) {
    asio::co_spawn(executor, bounded_worker(state, shared_body, count, token, ended), asio::detached);
  }
  // Every worker is waited for, whatever happens: the bodies use what the caller holds.
  for (std::uint64_t w = 0; w < workers;) {
    auto [error] = co_await ended->async_receive(kHistoryAwait);
    if (!error) ++w;
  }
  if (state->error) std::rethrow_exception(state->error);
}

asio::awaitable<std::expected<giftboards::Tik360History, std::string>> read_tik360_history(
    WidgetSource& source, std::vector<std::uint64_t> gift_ids, DayRangeFn day_range, HistoryReporter report,
    chr::year_month_day today, async::CancellationToken token) {
  std::vector<chr::year_month_day> day_list;
  std::vector<TimeRangeMs> ranges;
  for (chr::sys_days day = chr::sys_days(kFirstDay); day <= chr::sys_days(today); day += chr::days{1}) {
    day_list.emplace_back(day);
    ranges.push_back(day_range(day_list.back()));
  }
  std::erase(gift_ids, 0);
  std::sort(gift_ids.begin(), gift_ids.end());
  gift_ids.erase(std::unique(gift_ids.begin(), gift_ids.end()), gift_ids.end());
  const std::uint64_t total = gift_ids.size();
  const std::string step = fmt::format("Lecture de tes {} cadeaux, jour par jour…", total);
  if (report) report({step, 0, total});

  std::mutex mutex;
  std::vector<GiftSearchEnd> outcomes;  // in the order the gifts ended
  std::atomic<std::uint64_t> ended{0};
  co_await for_each_bounded(
      total, kGiftsSearchedAtOnce,
      [&](std::uint64_t index) -> asio::awaitable<bool> {
        GiftSearchEnd outcome = co_await search_gift(source, gift_ids[index], ranges, token);
        const bool cancelled = std::holds_alternative<GiftCancelled>(outcome.end);
        const std::uint64_t done = ended.fetch_add(1) + 1;
        {
          const std::lock_guard hold(mutex);
          outcomes.push_back(std::move(outcome));
        }
        if (!cancelled && report) report({step, done, total});
        co_return !cancelled;
      },
      token);
  if (token.is_cancelled()) co_return std::unexpected(std::string(kHistoryCancelled));

  giftboards::Tik360History history;
  for (GiftSearchEnd& outcome : outcomes) {
    if (std::holds_alternative<GiftNothing>(outcome.end)) continue;
    if (const GiftFailed* failed = std::get_if<GiftFailed>(&outcome.end)) co_return std::unexpected(failed->error);
    if (std::holds_alternative<GiftCancelled>(outcome.end)) co_return std::unexpected(std::string(kHistoryCancelled));
    GiftDaysRead& reading = std::get<GiftDaysRead>(outcome.end);
    for (auto& [day, totals] : reading.days) {
      history.days[day_key(day_list[day])].gifts[outcome.gift_id] = std::move(totals);
    }
    for (const WidgetRow& row : reading.rows) note_names(history.viewers, row);
    for (const WidgetRow& row : reading.all_time) note_names(history.viewers, row);
    check_against_all_time(history, outcome.gift_id, reading);
  }
  co_return history;
}

}  // namespace trovalen::tik360
