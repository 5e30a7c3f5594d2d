#include "stats/stats_commands.h"

#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/days.h"
#include "base/text.h"
#include "commands/args.h"
#include "history/history_store.h"
#include "history/periods.h"
#include "stats/stats_queries.h"
#include "stats/stats_store.h"

#include <fmt/format.h>

namespace trovalen::stats {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using std::chrono::year_month_day;

constexpr std::string_view kZezaNotFound = "Ce live est introuvable.";
constexpr std::string_view kBoostTooFar = "Cette heure de boost est trop loin de ce live.";

year_month_day today_of(const DayClock& dates) {
  const Date date = dates.today();
  return year_month_day{std::chrono::year{date.year}, std::chrono::month{date.month}, std::chrono::day{date.day}};
}

// The period argument read, the lives taken and the period resolved, then `answer` on them; all
// on the pool for blocking work.
template <class Answer>
asio::awaitable<Json> over_period(CommandContext& ctx, const boost::json::object& args,
                                  std::shared_ptr<history::HistoryStore> history, std::shared_ptr<const DayClock> dates,
                                  Answer answer) {
  Json period = commands::arg<Json>(args, "period");
  auto work = [period = std::move(period), history, dates, answer = std::move(answer)]() -> Json {
    auto parsed = history::parse_period(period);
    if (!parsed) throw CommandError(with_full_stop(parsed.error()));
    const auto lives = history->lives_snapshot();
    const history::PeriodRange range = history::period_date_range(*parsed, lives, today_of(*dates));
    return answer(lives, range);
  };
  co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
}

}  // namespace

void register_stats_commands(commands::CommandTable& table, StatsCommandDeps deps) {
  if (deps.stats) {
    auto stats = deps.stats;
    table.add("reset_stats", [stats](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
      const std::string periode = commands::arg<std::string>(args, "periode");
      const auto period = board_period_named(periode);
      if (!period) throw CommandError(fmt::format("Période inconnue : « {} ».", text_excerpt(periode)));
      switch (*period) {
        case BoardPeriod::zeza: stats->reset_zeza_board(); break;
        case BoardPeriod::jour: {
          const std::array<year_month_day, 1> today{stats->today()};
          stats->reset_days(today);
          break;
        }
        case BoardPeriod::semaine: stats->reset_days(week_dates(stats->today())); break;
      }
      co_return nullptr;
    });
  }
  if (!deps.history || !deps.dates) return;
  auto history = deps.history;
  auto dates = deps.dates;

  table.add("get_stats_overview", [history, dates](CommandContext& ctx, const boost::json::object& args) {
    return over_period(ctx, args, history, dates, [](const auto& lives, const history::PeriodRange& range) {
      return stats_overview_json(lives, range);
    });
  });
  table.add("list_lives", [history, dates](CommandContext& ctx, const boost::json::object& args) {
    return over_period(ctx, args, history, dates, [](const auto& lives, const history::PeriodRange& range) {
      return list_lives_json(lives, range);
    });
  });
  table.add("get_top_donors", [history, dates](CommandContext& ctx, const boost::json::object& args) {
    const std::size_t cap = top_donors_cap(commands::opt_arg<std::uint32_t>(args, "n"));
    return over_period(ctx, args, history, dates, [cap](const auto& lives, const history::PeriodRange& range) {
      return top_donors_json(lives, range, cap);
    });
  });
  table.add("get_zeza_detail",
            [history](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              std::string id = commands::arg<std::string>(args, "id");
              auto work = [history, id = std::move(id)]() -> Json {
                auto detail = zeza_detail_json(history->lives_snapshot(), id);
                if (!detail) throw CommandError(std::string(kZezaNotFound));
                return std::move(*detail);
              };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });
  table.add("set_zeza_boost", [history](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    std::string id = commands::arg<std::string>(args, "id");
    const std::optional<std::int64_t> at_ms = commands::opt_arg<std::int64_t>(args, "atMs");
    auto work = [history, id = std::move(id), at_ms]() -> Json {
      bool too_far = false;
      const auto done = history->edit_zeza(id, [&](history::ZezaRecord& live) {
        if (at_ms && !boost_near_live(live, *at_ms)) {
          too_far = true;
          return false;
        }
        live.boost_ms = at_ms;
        return true;
      });
      if (done == history::HistoryStore::Edit::missing) throw CommandError(std::string(kZezaNotFound));
      if (too_far) throw CommandError(std::string(kBoostTooFar));
      return nullptr;
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
}

}  // namespace trovalen::stats
