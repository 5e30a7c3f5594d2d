// The viewer points and the gift boards under large boards:
// - BM_PointsLiveSave100k: a save of a 100,000-viewer live board (pretty, with avatars): the copy
//   under the lock, the text and the safe write with its ".bak" (target: under 100 ms, off the
//   event path);
// - BM_AwardWhileSaving: award_points on that store while another thread saves it over and over,
//   p50 / p99 per award in microseconds (target: p99 under 5 µs);
// - BM_ClassementSearch100k: a search of the all-time board of 100,000 viewers (under 20 ms);
// - BM_GiftPathWhileWriterRuns: the gift path (a finished gift counted into today's tally) while
//   the tally writer copies and serialises a full registry of 200,000 viewers, p99 (under 50 µs);
// - BM_BoardRankingToujours: the all-time view of a gift board over 365 days of 2,000 senders
//   (under 20 ms); first_ms is the first view, which adds up every day (the later ones use the
//   sums kept since);
// - BM_BoardRankingToujoursAfterGift: the same view after each gift counted (the gift's cost
//   included);
// - BM_CardRank100k: a viewer card's place on the all-time and the week's board of 100,000
//   viewers (the score and tap cards rank at most every quarter second per card): range(1) 0
//   while the boards stay the same, 1 with an award before each rank (the award's cost, which
//   brings the rank indexes along, included); the indexes are made at the first rank, before
//   the timing;
// - BM_AwardWhileRanking: award_points while another thread ranks a card on the week's board
//   after every award, what the live waits for.
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_setup.h"
#include "giftboards/ranking.h"
#include "live_records/zeza_event.h"
#include "points/store.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace points_bench {
namespace {

using namespace trovalen;
using Clock = std::chrono::steady_clock;

int viewers_of(int full) { return bench::short_run() ? full / 100 : full; }

points::Viewer viewer(int i) {
  return points::Viewer{fmt::format("{:019}", 7'000'000'000'000'000'000ull + static_cast<std::uint64_t>(i)),
                        fmt::format("viewer_{}", i), fmt::format("https://p16-sign.tiktokcdn.com/{}.webp", i)};
}

std::shared_ptr<points::PointsStore> filled_store(const bench::DataFolder& folder, std::shared_ptr<ManualClock> clock,
                                                  int viewers) {
  auto store = points::open_points_store(folder.path / "points", clock, clock).store;
  for (int i = 0; i < viewers; ++i) points::award_points(*store, viewer(i), static_cast<std::uint64_t>(i % 5000 + 1));
  return store;
}

double percentile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
}

void BM_PointsLiveSave100k(benchmark::State& state) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  const int viewers = viewers_of(100'000);
  auto store = filled_store(folder, clock, viewers);
  (void)points::points_store_save(*store, true);  // the day and all-time files written once
  for (auto _ : state) {
    store->with_data([](points::StoreData& d) { d.live_dirty = true; });
    benchmark::DoNotOptimize(points::points_store_save(*store, true));
  }
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_PointsLiveSave100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// range(0): the period, 3 "toujours" (one board) or 2 "semaine" (seven day boards merged);
// range(1): 1 to award a point before each rank.
void BM_CardRank100k(benchmark::State& state) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  const int viewers = viewers_of(100'000);
  auto store = filled_store(folder, clock, viewers);
  const auto period = static_cast<overlay_live::PointsPeriod>(state.range(0));
  const std::string asked = viewer(viewers / 2).id;
  benchmark::DoNotOptimize(store->period_rank(period, asked));
  int next = 0;
  for (auto _ : state) {
    if (state.range(1) != 0) {
      points::award_points(*store, viewer(next), 1);
      next = (next + 7919) % viewers;
    }
    benchmark::DoNotOptimize(store->period_rank(period, asked));
  }
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_CardRank100k)->Args({3, 0})->Args({2, 0})->Args({3, 1})->Args({2, 1})->Unit(benchmark::kMicrosecond);

// award_points on a store of 100,000 viewers while `beside(store, stop)` runs on another thread
// until `stop`; the awards' p50, p99 and longest.
template <class Beside>
void awards_beside(benchmark::State& state, Beside&& beside) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  const int viewers = viewers_of(100'000);
  auto store = filled_store(folder, clock, viewers);
  std::atomic<bool> stop = false;
  std::thread other([&] { beside(*store, viewers, stop); });
  std::vector<double> samples;
  int next = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    points::award_points(*store, viewer(next), 1);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    next = (next + 7919) % viewers;
  }
  stop = true;
  other.join();
  state.counters["p50_us"] = percentile(samples, 0.50);
  state.counters["p99_us"] = percentile(samples, 0.99);
  state.counters["max_us"] = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

void BM_AwardWhileRanking(benchmark::State& state) {
  std::atomic<int> ranks = 0;
  awards_beside(state, [&](const points::PointsStore& store, int viewers, const std::atomic<bool>& stop) {
    const std::string asked = viewer(viewers / 2).id;
    while (!stop) {
      benchmark::DoNotOptimize(store.period_rank(overlay_live::PointsPeriod::semaine, asked));
      ++ranks;
    }
  });
  state.counters["ranks"] = ranks.load();
}
BENCHMARK(BM_AwardWhileRanking)->Iterations(20'000);

void BM_AwardWhileSaving(benchmark::State& state) {
  awards_beside(state, [](const points::PointsStore& store, int, const std::atomic<bool>& stop) {
    while (!stop) {
      store.with_data([](points::StoreData& d) {
        d.live_dirty = true;
        d.all_time_dirty = true;
      });
      (void)points::points_store_save(store, true);
    }
  });
}
BENCHMARK(BM_AwardWhileSaving)->Iterations(20'000);

void BM_ClassementSearch100k(benchmark::State& state) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  auto store = filled_store(folder, clock, viewers_of(100'000));
  for (auto _ : state) {
    benchmark::DoNotOptimize(points::search_board_rows(*store, points::BoardPeriod::toujours, "viewer_99", 100));
  }
}
BENCHMARK(BM_ClassementSearch100k)->Unit(benchmark::kMillisecond);

ZezaEvent gift_event(int i) {
  ZezaEvent event;
  event.user = ZezaUser{};
  event.user->id = fmt::format("{}", 6'000'000'000 + i);
  event.user->nick = fmt::format("sender_{}", i);
  ZezaEventKind::Gift gift;
  gift.gift_id = 5655;
  gift.count = 1;
  gift.diamonds = 1;
  event.kind = gift;
  return event;
}

void BM_GiftPathWhileWriterRuns(benchmark::State& state) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  auto state_ptr = giftboards::load_gift_boards(folder.path, clock, clock).state;
  const int registry = viewers_of(200'000);
  state_ptr->tallies.with([&](giftboards::TallyState& t) {
    for (int i = 0; i < registry; ++i)
      giftboards::note_viewer(t, fmt::format("{}", 6'000'000'000 + i), fmt::format("sender_{}", i),
                              fmt::format("https://p16-sign.tiktokcdn.com/{}.webp", i), static_cast<std::uint64_t>(i));
  });
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    while (!stop) {
      state_ptr->tallies.with([](giftboards::TallyState& t) { t.viewers_dirty = true; });
      giftboards::flush_tallies(*state_ptr);
    }
  });
  std::vector<double> samples;
  int next = 0;
  for (auto _ : state) {
    const ZezaEvent event = gift_event(next);
    const auto start = Clock::now();
    giftboards::count_zeza_gift(*state_ptr, event);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    next = (next + 1) % registry;
  }
  stop = true;
  writer.join();
  state.counters["p50_us"] = percentile(samples, 0.50);
  state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(BM_GiftPathWhileWriterRuns)->Iterations(20'000);

// Gift boards over `days` days of `senders` senders each (of twice as many viewers), with a
// board of ten rows for the gift.
std::shared_ptr<giftboards::GiftBoardsState> year_of_gifts(const bench::DataFolder& folder,
                                                           std::shared_ptr<ManualClock> clock, int days, int senders) {
  auto boards = giftboards::load_gift_boards(folder.path, clock, clock).state;
  boards->tallies.with([&](giftboards::TallyState& t) {
    for (int d = 0; d < days; ++d) {
      const std::string day = fmt::format("2025-{:02}-{:02}", d / 28 + 1, d % 28 + 1);
      for (int s = 0; s < senders; ++s)
        giftboards::add_gift(t, day, 5655, fmt::format("{}", 6'000'000'000 + (s * 31 + d) % (senders * 2)), 1, 1);
    }
  });
  boards->boards.with([](giftboards::BoardsFile& file) {
    file.settings.top = 10;
    file.boards.push_back(giftboards::Board{"abcdef12", 5655, "Rose", "!rose", true});
  });
  return boards;
}

void BM_BoardRankingToujours(benchmark::State& state) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  const int days = bench::short_run() ? 5 : 365;
  const int senders = bench::short_run() ? 20 : 2'000;
  auto boards = year_of_gifts(folder, clock, days, senders);
  const auto start = Clock::now();
  benchmark::DoNotOptimize(giftboards::board_ranking(*boards, "abcdef12"));
  state.counters["first_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (auto _ : state) benchmark::DoNotOptimize(giftboards::board_ranking(*boards, "abcdef12"));
  state.counters["days"] = days;
  state.counters["senders"] = senders;
}
BENCHMARK(BM_BoardRankingToujours)->Unit(benchmark::kMillisecond);

void BM_BoardRankingToujoursAfterGift(benchmark::State& state) {
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1'773'230'400'000);
  const int senders = bench::short_run() ? 20 : 2'000;
  auto boards = year_of_gifts(folder, clock, bench::short_run() ? 5 : 365, senders);
  ZezaEvent gift = gift_event(0);
  int next = 0;
  for (auto _ : state) {
    gift.user->id = fmt::format("{}", 6'000'000'000 + next);
    next = (next + 1) % (senders * 2);
    giftboards::count_zeza_gift(*boards, gift);
    benchmark::DoNotOptimize(giftboards::board_ranking(*boards, "abcdef12"));
  }
}
BENCHMARK(BM_BoardRankingToujoursAfterGift)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace points_bench
