// The statistics and the lives history: the three live-path calls per event (the boards, the
// viewer profiles, the history) with 100,000 likers on the boards; the lives snapshot, the
// overview of everything and the start-up load over two years of lives (730); the saves of a
// 100,000-liker board and of 100,000 profiles.
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "history/history_store.h"
#include "history/periods.h"
#include "stats/stats_queries.h"
#include "stats/stats_store.h"
#include "stats/viewer_profiles.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace stats_bench {
namespace {

using namespace trovalen;
using K = ZezaEventKind;

constexpr std::uint64_t kStart = 1'767'225'600'000;  // 2026-01-01 00:00 UTC

ZezaEvent by(std::size_t viewer, ZezaEventKind kind) {
  ZezaEvent e;
  e.ts = 1'767'225'600;
  e.kind = std::move(kind);
  e.user = ZezaUser{};
  e.user->id = fmt::format("{}", 7'000'000'000'000'000'000ull + viewer);
  e.user->nick = fmt::format("viewer{}", viewer);
  e.user->avatar = fmt::format("https://p16-sign-va.tiktokcdn.com/avatar/{}.jpeg", viewer);
  return e;
}

K::Gift gift(std::uint32_t count, std::uint32_t diamonds) {
  K::Gift g;
  g.gift_id = 5655;
  g.gift_name = "Rose";
  g.count = count;
  g.diamonds = diamonds;
  return g;
}

double percentile(std::vector<double> times, double p) {
  if (times.empty()) return 0;
  const auto at = static_cast<std::size_t>(static_cast<double>(times.size()) * p);
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(std::min(at, times.size() - 1)),
                   times.end());
  return times[std::min(at, times.size() - 1)];
}

void report(benchmark::State& state, const std::vector<double>& times_us) {
  if (times_us.empty()) return;
  state.counters["mean_us"] =
      std::accumulate(times_us.begin(), times_us.end(), 0.0) / static_cast<double>(times_us.size());
  state.counters["p50_us"] = percentile(times_us, 0.50);
  state.counters["p99_us"] = percentile(times_us, 0.99);
}

// The three stores of the live path, the boards and profiles holding `viewers` likers.
struct LivePath {
  bench::DataFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  std::shared_ptr<stats::StatsStore> stats = stats::StatsStore::load(folder.path, clock, clock).store;
  std::shared_ptr<stats::ViewerProfiles> profiles =
      std::make_shared<stats::ViewerProfiles>(folder.path / "viewer-profiles.json", clock, stats::ProfilesFile{});
  std::shared_ptr<history::HistoryStore> history =
      std::make_shared<history::HistoryStore>(folder.path / "lives", history::HistoryClock(clock, clock->zone()));
  const history::ActiveScene scene{"Scène A", "a", "Minecraft"};

  explicit LivePath(std::size_t viewers) {
    stats->begin_zeza_board("alice");
    profiles->begin_zeza("alice");
    history->start_zeza("alice");
    history->resume_booking(scene);
    for (std::size_t v = 0; v < viewers; ++v) call(by(v, K::Like{3, 0}));
  }
  void call(const ZezaEvent& event) {
    stats->record_zeza_stats(event);
    profiles->record_presence(event);
    history->record_zeza_event(event, scene);
  }
};

void BM_StatsLivePathCalls(benchmark::State& state) {
  const std::size_t viewers = bench::short_run() ? 2'000 : 100'000;
  LivePath live(viewers);
  std::vector<ZezaEvent> mix;
  for (std::size_t i = 0; i < 5'000; ++i) {
    const std::size_t viewer = (i * 7919) % viewers;
    switch (i % 5) {
      case 0: mix.push_back(by(viewer, gift(1, static_cast<std::uint32_t>(1 + i % 30)))); break;
      case 1: mix.push_back(by(viewer, K::Chat{"bonjour"})); break;
      case 2: mix.push_back(by(viewers + i, K::Like{5, 0})); break;  // a new liker
      default: mix.push_back(by(viewer, K::Like{static_cast<std::uint32_t>(1 + i % 15), 0})); break;
    }
  }
  std::vector<double> times_us;
  std::array<std::vector<double>, 3> parts_us;  // the boards, the profiles, the history
  const auto us = [](auto from, auto to) { return std::chrono::duration<double, std::micro>(to - from).count(); };
  for (auto _ : state) {
    for (const ZezaEvent& event : mix) {
      live.clock->advance(20);
      const auto start = std::chrono::steady_clock::now();
      live.stats->record_zeza_stats(event);
      const auto boards = std::chrono::steady_clock::now();
      live.profiles->record_presence(event);
      const auto profiles = std::chrono::steady_clock::now();
      live.history->record_zeza_event(event, live.scene);
      const auto end = std::chrono::steady_clock::now();
      times_us.push_back(us(start, end));
      parts_us[0].push_back(us(start, boards));
      parts_us[1].push_back(us(boards, profiles));
      parts_us[2].push_back(us(profiles, end));
    }
  }
  report(state, times_us);
  const std::array<const char*, 3> names{"boards", "profiles", "history"};
  for (std::size_t i = 0; i < names.size(); ++i)
    state.counters[fmt::format("{}_p99_us", names[i])] = percentile(parts_us[i], 0.99);
  state.counters["likers"] = static_cast<double>(live.stats->build_period_board(stats::BoardPeriod::zeza).likes.size());
}
BENCHMARK(BM_StatsLivePathCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same calls while another thread saves the boards and the profiles back to back (the saver
// runs every 5 seconds; here without a pause, to meet its lock holds): what the live waits for.
void BM_StatsLivePathWhileSaving(benchmark::State& state) {
  const std::size_t viewers = bench::short_run() ? 2'000 : 100'000;
  LivePath live(viewers);
  std::atomic<bool> stop{false};
  std::atomic<int> saves{0};
  std::thread saver([&] {
    while (!stop.load()) {
      (void)live.stats->save_zeza_stats();
      (void)live.profiles->save_viewer_profiles(true);
      ++saves;
    }
  });
  std::vector<double> times_us;
  std::size_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < 5000; ++k, ++i) {
      const ZezaEvent event = by((i * 7919) % viewers, K::Like{1, 0});
      const auto start = std::chrono::steady_clock::now();
      live.call(event);
      times_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  stop = true;
  saver.join();
  report(state, times_us);
  state.counters["max_us"] = *std::max_element(times_us.begin(), times_us.end());
  state.counters["saves"] = saves.load();
}
BENCHMARK(BM_StatsLivePathWhileSaving)->Unit(benchmark::kMillisecond)->Iterations(3);

// A recorded live of two hours: minutes, donors, two scenes, two days.
history::ZezaRecord recorded_live(std::size_t i) {
  history::ZezaRecord live;
  const std::int64_t start = static_cast<std::int64_t>(kStart) + static_cast<std::int64_t>(i) * 86'400'000;
  live.id = fmt::format("{}-{:08x}", start, i);
  live.username = "alice";
  live.started_ms = start;
  live.last_ms = start + 7'200'000;
  live.ended_ms = live.last_ms;
  live.totals = {1000 + i, 5000, 20, 300, 80, 7'200'000};
  live.scenes = {{"a", "Scène A", "Minecraft", {600, 3000, 10, 200, 80, 3'600'000}},
                 {std::nullopt, "Aucune scène", std::nullopt, {400, 2000, 10, 100, 60, 3'600'000}}};
  const auto day = [&](std::int64_t at) {
    const auto date = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(at)))};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
  };
  live.days[day(start)] = live.totals;
  for (int d = 0; d < 40; ++d)
    live.donors[fmt::format("{}", 9'000'000 + d)] = {fmt::format("donor{}", d), std::nullopt, 25u, 3u};
  for (int m = 0; m < 120; ++m) live.timeline.push_back({start + m * 60'000, 80, 8, 2, 40, 0, 1, 12, 3});
  live.views = 4000;
  live.viewers_ms = 7'200'000;
  live.viewers_ms_sum = 7'200'000ull * 60;
  return live;
}

struct TwoYears {
  bench::DataFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart + 731ull * 86'400'000);
  std::shared_ptr<history::HistoryStore> history;

  TwoYears() {
    const std::size_t lives = bench::short_run() ? 30 : 730;
    std::filesystem::create_directories(folder.path / "lives");
    for (std::size_t i = 0; i < lives; ++i) {
      const history::ZezaRecord live = recorded_live(i);
      std::FILE* file = std::fopen((folder.path / "lives" / (live.id + ".json")).c_str(), "wb");
      const std::string text = history::write_zeza_record(live);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    history = load();
    history->start_zeza("alice");  // the live in progress is copied whole by every snapshot
    history->resume_booking(history::no_active_scene());
  }
  std::shared_ptr<history::HistoryStore> load() const {
    return history::HistoryStore::load(folder.path / "lives", history::HistoryClock(clock, clock->zone())).store;
  }
};

void BM_HistoryLivesSnapshot(benchmark::State& state) {
  TwoYears years;
  for (auto _ : state) benchmark::DoNotOptimize(years.history->lives_snapshot());
  state.counters["lives"] = static_cast<double>(years.history->lives_snapshot().size());
}
BENCHMARK(BM_HistoryLivesSnapshot)->Unit(benchmark::kMicrosecond);

void BM_StatsOverviewOfEverything(benchmark::State& state) {
  TwoYears years;
  const history::Period all{history::Period::Kind::tout, {}, {}};
  const auto today =
      std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  for (auto _ : state) {
    const auto lives = years.history->lives_snapshot();
    benchmark::DoNotOptimize(stats::stats_overview_json(lives, history::period_date_range(all, lives, today)));
  }
}
BENCHMARK(BM_StatsOverviewOfEverything)->Unit(benchmark::kMillisecond);

void BM_HistoryStartUpLoad(benchmark::State& state) {
  TwoYears years;
  for (auto _ : state) benchmark::DoNotOptimize(years.load());
}
BENCHMARK(BM_HistoryStartUpLoad)->Unit(benchmark::kMillisecond);

// The live board's save with 100,000 likers, one like changed since the last: under the lock
// only the changed rows are taken; the saver's copy, the text and the flushed write run without
// it (what the live waits for meanwhile is BM_StatsLivePathWhileSaving's max_us).
void BM_StatsSaveOfABigBoard(benchmark::State& state) {
  LivePath live(bench::short_run() ? 2'000 : 100'000);
  for (auto _ : state) {
    live.stats->record_zeza_stats(by(1, K::Like{1, 0}));
    if (!live.stats->save_zeza_stats()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_StatsSaveOfABigBoard)->Unit(benchmark::kMillisecond)->Iterations(3);

// The profiles' save with 100,000 profiles and a few hundred changed since the last one: under
// the data lock only the changed ones are copied.
void BM_ProfilesSaveOfAHundredThousand(benchmark::State& state) {
  LivePath live(bench::short_run() ? 2'000 : 100'000);
  if (!live.profiles->save_viewer_profiles(true)) state.SkipWithError("save failed");
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 300; ++i) live.profiles->record_presence(by(next++ % 1000, K::Chat{"re"}));
    live.clock->advance(10'000);
    state.ResumeTiming();
    if (!live.profiles->save_viewer_profiles(false)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_ProfilesSaveOfAHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace stats_bench
