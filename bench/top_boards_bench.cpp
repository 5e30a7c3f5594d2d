// The top boards' stream: one turn of a "tapoteurs" page of the week (a like seen, the ten best
// tappers of the statistics' week board over seven day boards of 2,000 viewers each copied out,
// the snapshot written), as the stream runs it; the target is under 5 ms.
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "stats/stats_store.h"
#include "top_boards/stats_leaderboards.h"
#include "top_boards/top_stream.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include <string>

namespace top_boards_bench {
namespace {

namespace asio = boost::asio;
using namespace trovalen;

// The statistics over a week of seven days of `viewers` likers and donors each, today a Sunday:
// the week's board is kept up to date beside the day boards as events come.
struct WeekStats {
  trovalen::bench::DataFolder folder;
  // Monday 2026-01-05 at 12:00 UTC.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'767'614'400'000);
  std::shared_ptr<stats::StatsStore> store = stats::StatsStore::load(folder.path, clock, clock).store;
  std::uint32_t top = 1'000'000;

  explicit WeekStats(int viewers) {
    for (int day = 0; day < 7; ++day) {
      for (int i = 0; i < viewers; ++i) {
        const auto likes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(i) * 7919 + day * 31) % 5000);
        store->record_zeza_stats(event(i, ZezaEventKind::Like{likes, 0}));
        ZezaEventKind::Gift rose;
        rose.gift_id = 5655;
        rose.gift_name = "Rose";
        rose.count = likes / 10 + 1;
        rose.diamonds = 1;
        store->record_zeza_stats(event(i, rose));
      }
      if (day < 6) clock->advance(86'400'000);
    }
  }
  static ZezaEvent event(int viewer, ZezaEventKind kind) {
    ZezaEvent e;
    e.kind = std::move(kind);
    e.user = ZezaUser{};
    e.user->id = fmt::format("{:019}", 7'000'000'000'000'000'000ull + static_cast<std::uint64_t>(viewer));
    e.user->nick = fmt::format("viewer_{}", viewer);
    e.user->avatar = fmt::format("https://p16-sign.tiktokcdn.com/{}.webp", viewer);
    return e;
  }
  // A burst of likes that puts a viewer first: the board the page shows moves at every turn.
  void like(int viewer) { store->record_zeza_stats(event(viewer, ZezaEventKind::Like{top += 100'000, 0})); }
};

void BM_TopBoardWeekTurn(benchmark::State& state) {
  const int viewers = trovalen::bench::short_run() ? 200 : 2000;
  WeekStats week(viewers);
  asio::io_context io;
  top_boards::TopBoardSources sources{.stats = top_boards::stats_leaderboards(week.store),
                                      .pacing = std::chrono::milliseconds(0)};
  overlay::QueryMap query{{"periode", "semaine"}, {"lignes", "10"}};
  top_boards::TopBoardStream stream(sources, overlay::TopBoard::tapoteurs, overlay::top_page_query(query),
                                    io.get_executor());
  async::CancellationToken token;
  std::size_t bytes = 0;
  auto turn = [&] {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto json = co_await stream.next_snapshot(token);
          bytes = json ? json->size() : 0;
        },
        asio::detached);
    io.restart();
    io.run();
  };
  turn();  // the first snapshot
  int next = 0;
  for (auto _ : state) {
    week.like(next);
    next = (next + 1) % viewers;
    turn();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["snapshot_bytes"] = static_cast<double>(bytes);
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_TopBoardWeekTurn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace top_boards_bench
