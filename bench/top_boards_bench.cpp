// The top boards' stream: one turn of a "tapoteurs" page of the week (a change seen, the week's
// board built from seven day boards of 2,000 viewers each on the blocking side, the ten best
// tappers picked and the snapshot written), as the stream runs it; the target is under 5 ms.
#include "bench_mode.h"
#include "overlay_engine/leaderboard_source.h"
#include "top_boards/top_stream.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include <array>
#include <mutex>
#include <string>

namespace top_boards_bench {
namespace {

namespace asio = boost::asio;
using namespace trovalen;
using overlay_live::Board;
using overlay_store::LeaderboardPeriod;

// Seven day boards; the week's board is their sum, built at each visit as the statistics do.
class WeekStats final : public overlay_engine::LeaderboardSource {
 public:
  explicit WeekStats(int viewers) {
    for (std::size_t day = 0; day < days_.size(); ++day) {
      for (int i = 0; i < viewers; ++i) {
        overlay_store::Viewer viewer{fmt::format("{:019}", 7'000'000'000'000'000'000ull + i),
                                     fmt::format("viewer_{}", i),
                                     fmt::format("https://p16-sign.tiktokcdn.com/{}.webp", i)};
        const std::uint64_t likes = (static_cast<std::uint64_t>(i) * 7919 + day * 31) % 5000;
        days_[day].likes.emplace(viewer.id, overlay_live::Liker{viewer, likes});
        days_[day].donors.emplace(viewer.id,
                                  overlay_live::Donor{viewer, likes / 10, overlay_store::GiftRef{5655, "Rose", 1}});
      }
      days_[day].top_gift = overlay_live::BestGift{days_[day].likes.begin()->second.viewer, {6369, "Lion", 29999}, 0};
    }
  }
  void visit_board(LeaderboardPeriod, const BoardReceiver& receive) const override {
    std::lock_guard lock(mutex_);
    Board week;
    for (const Board& day : days_) {
      for (const auto& [key, liker] : day.likes) {
        auto [at, added] = week.likes.try_emplace(key, liker);
        if (!added) at->second.likes += liker.likes;
      }
      for (const auto& [key, donor] : day.donors) {
        auto [at, added] = week.donors.try_emplace(key, donor);
        if (!added) at->second.diamonds += donor.diamonds;
      }
      if (day.top_gift && (!week.top_gift || day.top_gift->gift.diamonds > week.top_gift->gift.diamonds))
        week.top_gift = day.top_gift;
    }
    receive(week);
  }
  // A burst of likes that puts a viewer first: the board the page shows moves at every turn.
  void like(int viewer) {
    {
      std::lock_guard lock(mutex_);
      auto it = std::next(days_[6].likes.begin(), viewer);
      it->second.likes = (top_ += 100'000);
    }
    changes_.notify();
  }

 private:
  mutable std::mutex mutex_;
  std::array<Board, 7> days_;
  std::uint64_t top_ = 1'000'000;
};

void BM_TopBoardWeekTurn(benchmark::State& state) {
  const int viewers = trovalen::bench::short_run() ? 200 : 2000;
  auto stats = std::make_shared<WeekStats>(viewers);
  asio::io_context io;
  top_boards::TopBoardSources sources{.stats = stats, .pacing = std::chrono::milliseconds(0)};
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
    stats->like(next);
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
