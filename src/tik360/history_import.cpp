#include "tik360/history_import.h"

#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/json_mapping.h"
#include "commands/command_table.h"
#include "giftboards/boards.h"
#include "giftboards/giftboards_commands.h"
#include "live_records/zeza_status.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <variant>

namespace trovalen::tik360 {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace chr = std::chrono;

namespace {

bool live_is_running(const ZezaStatus& status) {
  return std::holds_alternative<ZezaConnecting>(status) || std::holds_alternative<ZezaConnected>(status) ||
         std::holds_alternative<ZezaReconnecting>(status);
}

std::string interrupted(std::string_view cause) {
  return fmt::format("Import TIK360 interrompu, rien n'a changé : {}", cause);
}

// Clears the running flag however the import ends.
struct RunningGuard {
  std::shared_ptr<Locked<bool>> running;
  ~RunningGuard() { running->replace(false); }
};

std::vector<std::uint64_t> candidate_ids(const HistoryImportDeps& deps) {
  std::vector<std::uint64_t> ids;
  if (deps.catalogue_gift_ids) ids = deps.catalogue_gift_ids();
  for (const auto& [gift_id, count] : giftboards::gifts_seen(*deps.boards)) ids.push_back(gift_id);
  for (const giftboards::Board& board : giftboards::gift_boards_snapshot(*deps.boards).boards) {
    ids.push_back(board.gift_id);
  }
  return ids;
}

struct Discovery {
  std::vector<std::uint64_t> found;
  std::optional<std::string> error;
  bool cancelled = false;
};

// Asks about every gift id from 1 to the bound, `probes_at_once` in flight; no new question is
// asked once one failed (TIK360 keeping its channel open without answering would otherwise hold
// each remaining question for its whole limit) or the import is cancelled.
asio::awaitable<Discovery> discover_gifts(WidgetSource& source, const HistoryImportDeps& deps,
                                          const HistoryReporter& report) {
  const std::uint64_t total = deps.probed_gift_ids;
  const std::string step(kDiscoveryStep);
  if (report) report({step, 0, total});
  std::mutex mutex;
  Discovery discovery;
  std::uint64_t finished = 0;
  co_await for_each_bounded(
      total, deps.probes_at_once,
      [&](std::uint64_t index) -> asio::awaitable<bool> {
        const std::uint64_t gift_id = index + 1;
        auto answer = co_await async::run_until_cancelled(deps.token, source.gift_has_rows(gift_id));
        std::optional<std::uint64_t> to_report;
        {
          const std::lock_guard hold(mutex);
          if (!answer) {
            discovery.cancelled = true;
            co_return false;
          }
          ++finished;
          if (finished == total || (deps.probe_report_every != 0 && finished % deps.probe_report_every == 0)) {
            to_report = finished;
          }
          if (!*answer) {
            if (!discovery.error) discovery.error = std::move(answer->error());
          } else if (**answer) {
            discovery.found.push_back(gift_id);
          }
        }
        if (to_report && report) report({step, *to_report, total});
        co_return answer->has_value();
      },
      deps.token);
  std::sort(discovery.found.begin(), discovery.found.end());
  if (deps.token.is_cancelled()) discovery.cancelled = true;
  co_return discovery;
}

}  // namespace

asio::awaitable<std::expected<giftboards::Tik360HistoryReport, std::string>> import_tik360_gift_history(
    const HistoryImportDeps& deps, HistoryReporter report, asio::any_io_executor blocking) {
  if (deps.zeza_status && live_is_running(zeza_status_snapshot(*deps.zeza_status))) {
    co_return std::unexpected(std::string(kHistoryDuringLive));
  }
  const bool was_running = deps.running->with([](bool& running) { return std::exchange(running, true); });
  if (was_running) co_return std::unexpected(std::string(kHistoryBusy));
  const RunningGuard guard{deps.running};

  std::vector<std::uint64_t> candidates = candidate_ids(deps);
  auto channel = co_await deps.connect();
  if (!channel) co_return std::unexpected(std::move(channel.error()));
  if (deps.token.is_cancelled()) co_return std::unexpected(std::string(kHistoryCancelled));

  Discovery discovery = co_await discover_gifts(**channel, deps, report);
  if (discovery.cancelled) co_return std::unexpected(std::string(kHistoryCancelled));
  if (discovery.error) co_return std::unexpected(interrupted(*discovery.error));
  candidates.insert(candidates.end(), discovery.found.begin(), discovery.found.end());

  const Date today = deps.dates->today();
  const chr::year_month_day today_ymd{chr::year{today.year}, chr::month{today.month}, chr::day{today.day}};
  const LocalZone zone = deps.dates->zone();
  auto history = co_await read_tik360_history(
      **channel, std::move(candidates), [zone](chr::year_month_day date) { return day_range_ms(zone, date); }, report,
      today_ymd, deps.token);
  channel->reset();  // the save runs without the channel
  if (!history) {
    if (history.error() == kHistoryCancelled) co_return std::unexpected(std::move(history.error()));
    co_return std::unexpected(interrupted(history.error()));
  }
  if (history->days.empty()) co_return std::unexpected(std::string(kHistoryNothing));

  auto save = [boards = deps.boards,
               history = std::move(*history)]() mutable -> std::expected<giftboards::Tik360HistoryReport, std::string> {
    try {
      return giftboards::store_tik360_history(*boards, std::move(history));
    } catch (const std::exception& failure) {
      return std::unexpected(std::string(failure.what()));
    }
  };
  co_return co_await async::spawn_blocking(blocking, std::move(save));
}

bj::value tik360_history_report_json(const giftboards::Tik360HistoryReport& report) { return json::to_json(report); }

std::function<asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>>()> system_widget_connector(
    asio::any_io_executor executor, asio::any_io_executor pool) {
  return [executor, pool]() -> asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>> {
    WidgetEndpoint endpoint;
    endpoint.listener_is_tik360 = system_widget_listener_check();
    endpoint.pool = pool;
    auto client = co_await connect_widget(executor, std::move(endpoint));
    if (!client) co_return std::unexpected(std::move(client.error()));
    co_return std::unique_ptr<WidgetSource>(std::move(*client));
  };
}

void register_gift_history_command(commands::CommandTable& table, std::shared_ptr<const HistoryImportDeps> deps) {
  table.add("gift_boards_tik360_history",
            [deps](commands::CommandContext& ctx, const bj::object&) -> asio::awaitable<commands::Json> {
              UiEvents* ui = ctx.ui;
              HistoryReporter report = [ui](const giftboards::HistoryProgress& progress) {
                if (ui) giftboards::report_history_progress(*ui, progress);
              };
              auto result = co_await import_tik360_gift_history(*deps, std::move(report), ctx.blocking);
              if (!result) throw commands::CommandError(result.error());
              co_return tik360_history_report_json(*result);
            });
}

}  // namespace trovalen::tik360
