// Every viewer store of a big live at once: the points and the taps, the statistics, the viewer
// profiles and the gift tallies, each viewer having sent a like and a gift (with a handle):
// - BM_ViewerStoresMemory: the memory the stores hold per viewer (the process's anonymous
//   memory, and the heap in use, before and after the viewers came; target 1 KB per viewer), and
//   the heap it takes store by store (BM_ViewerStoresMemoryByStore), and once read back from their
//   files in turn or on threads of their own as the program's start reads them, before and after
//   the allocator gives back its free pages (BM_ViewerStoresMemoryLoaded);
// - BM_ViewerStoresStartUp: every store read back from its data folder, as a start does (target
//   500 ms to the ready line at 100,000 viewers);
// - BM_ViewerStoresBytesPerMinute: a minute of the live on boards of range(0) viewers, one like a
//   second, the savers run on the program's own periods (points and statistics, taps and
//   profiles every 5 s, the gift tallies every 3 s): the bytes the process wrote (target 5 MB);
// - BM_ViewerStoresSaveAfterAThousand: each periodic save after 1,000 of 100,000 viewers changed
//   (target 50 ms each);
// - BM_ViewerStoresBusyLive: range(1) minutes of a busy live on boards of range(0) viewers, 200 events
//   a second (likes, gifts and chat, half of them from a crowd of 2,000 regulars, half from
//   anyone) on the manual clock, the savers on their periods: the bytes written a minute, whole
//   and store by store, and the longest saver pass (targets 5 MB a minute, 50 ms a pass);
// - BM_ViewerStoresStopAfterACrash: boards of range(0) viewers with the logs range(1) minutes of
//   that busy live leave when the program crashes: the start that reads them back, range(2) days
//   after the live (0: the same day; 275: a live of March, a start in December, whose day files
//   the start drops as too old), the stop that follows at once (the exit's two passes of saves,
//   the stores side by side as the exit runs them: target under 2 s), the bytes its logs still
//   hold, and the start after that stop against a fresh folder's started as late (target within
//   10 %).
#include "base/clock.h"
#include "base/shared_text.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_setup.h"
#include "live_records/zeza_event.h"
#include "points/store.h"
#include "stats/stats_store.h"
#include "stats/viewer_profiles.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace viewer_stores_bench {
namespace {

using namespace trovalen;
using K = ZezaEventKind;
using Steady = std::chrono::steady_clock;

constexpr std::uint64_t kStart = 1'773'230'400'000;  // Wednesday 11 March 2026, noon UTC

int viewers_of(const benchmark::State& state) {
  const auto viewers = static_cast<int>(state.range(0));
  return bench::short_run() ? viewers / 100 : viewers;
}

ZezaUser user(int i) {
  ZezaUser u;
  u.id = fmt::format("{}", 7'000'000'000'000'000'000ull + static_cast<std::uint64_t>(i));
  u.nick = fmt::format("viewer_{}", i);
  u.avatar = fmt::format("https://p16-sign-va.tiktokcdn.com/avatar/{}.jpeg", i);
  u.handle = fmt::format("fan_{}", i);
  return u;
}

ZezaEvent like_of(int i) {
  ZezaEvent event;
  event.ts = static_cast<std::int64_t>(kStart / 1000);
  event.user = user(i);
  event.kind = K::Like{1, 0};
  return event;
}

ZezaEvent gift_of(int i) {
  ZezaEvent event;
  event.ts = static_cast<std::int64_t>(kStart / 1000);
  event.user = user(i);
  K::Gift gift;
  gift.gift_id = 5655;
  gift.gift_name = "Rose";
  gift.count = 1;
  gift.diamonds = static_cast<std::uint32_t>(1 + i % 30);
  event.kind = gift;
  return event;
}

ZezaEvent chat_of(int i) {
  ZezaEvent event;
  event.ts = static_cast<std::int64_t>(kStart / 1000);
  event.user = user(i);
  event.kind = K::Chat{"trop bien ce live !"};
  return event;
}

points::Viewer points_viewer(const ZezaUser& u) { return points::Viewer{u.id, u.nick, u.avatar}; }

// The heap in use: small blocks and the large ones the allocator maps on their own.
double heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The viewer stores of one data folder, fed as the live path feeds them.
struct Stores {
  std::filesystem::path folder;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<points::PointsStore> points;
  std::shared_ptr<points::PointsStore> taps;
  std::shared_ptr<stats::StatsStore> stats;
  std::shared_ptr<stats::ViewerProfiles> profiles;
  std::shared_ptr<giftboards::GiftBoardsState> gifts;

  // How the stores are read: one after the other in this thread, or each on a thread of its own
  // at once (the program's start reads them on its blocking pool).
  enum class Loads { in_turn, on_threads };

  // With `load_ms`, the milliseconds each store took to read (points, taps, statistics,
  // profiles, gift tallies) are added to it, and with `load_heap` the heap each one added (read in
  // turn only).
  Stores(std::filesystem::path data, std::shared_ptr<ManualClock> manual, std::array<double, 5>* load_ms = nullptr,
         Loads loads = Loads::in_turn, std::array<double, 5>* load_heap = nullptr)
      : folder(std::move(data)), clock(std::move(manual)) {
    if (loads == Loads::on_threads) {
      std::vector<std::thread> readers;
      readers.emplace_back([&] { points = points::open_points_store(folder / "points", clock, clock).store; });
      readers.emplace_back([&] { taps = points::open_points_store(folder / "taps", clock, clock).store; });
      readers.emplace_back([&] { stats = stats::StatsStore::load(folder, clock, clock).store; });
      readers.emplace_back(
          [&] { profiles = stats::ViewerProfiles::load(folder / "viewer-profiles.json", clock).profiles; });
      gifts = giftboards::load_gift_boards(folder, clock, clock).state;
      for (std::thread& reader : readers) reader.join();
      return;
    }
    auto last = Steady::now();
    double heap = load_heap ? heap_in_use() : 0;
    const auto lap = [&](std::size_t store) {
      const auto now = Steady::now();
      if (load_ms) (*load_ms)[store] += std::chrono::duration<double, std::milli>(now - last).count();
      last = now;
      if (load_heap) {
        const double in_use = heap_in_use();
        (*load_heap)[store] += in_use - heap;
        heap = in_use;
      }
    };
    points = points::open_points_store(folder / "points", clock, clock).store;
    lap(0);
    taps = points::open_points_store(folder / "taps", clock, clock).store;
    lap(1);
    stats = stats::StatsStore::load(folder, clock, clock).store;
    lap(2);
    profiles = stats::ViewerProfiles::load(folder / "viewer-profiles.json", clock).profiles;
    lap(3);
    gifts = giftboards::load_gift_boards(folder, clock, clock).state;
    lap(4);
  }

  void like(int i) {
    const ZezaEvent event = like_of(i);
    points::award_points(*taps, points_viewer(*event.user), 1);
    stats->record_zeza_stats(event);
    profiles->record_presence(event);
  }
  void gift(int i) {
    const ZezaEvent event = gift_of(i);
    points::record_handle(*points, *event.user->handle, event.user->id);
    points::award_points(*points, points_viewer(*event.user), event.kind.get_if<K::Gift>()->diamonds);
    stats->record_zeza_stats(event);
    profiles->record_presence(event);
    giftboards::count_zeza_gift(*gifts, event);
  }
  void chat(int i) {
    const ZezaEvent event = chat_of(i);
    stats->record_zeza_stats(event);
    profiles->record_presence(event);
  }
  void begin() {
    points::begin_zeza(*points, "streamer");
    points::begin_zeza(*taps, "streamer");
    stats->begin_zeza_board("streamer");
    profiles->begin_zeza("streamer");
  }
  // One pass of each saver, as the program runs them.
  void save_points_and_stats() {
    points::check_day_change(*points);
    (void)points::points_store_save(*points, false);
    stats->check_day_change();
    (void)stats->save_zeza_stats();
  }
  void save_taps_and_profiles() {
    points::check_day_change(*taps);
    (void)points::points_store_save(*taps, false);
    (void)profiles->save_viewer_profiles(false);
  }
  void save_tallies() { giftboards::flush_tallies(*gifts); }
  // The saves of the exit's first and final passes: every store forced, the visits ended, the
  // stores side by side as the exit writes them (a thread each), a pass after the other.
  void stop() {
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::thread> saves;
      saves.emplace_back([&] { (void)stats->save_zeza_stats(true); });
      saves.emplace_back([&] { (void)points::points_store_save(*points, true); });
      saves.emplace_back([&] { (void)points::points_store_save(*taps, true); });
      saves.emplace_back([&] {
        profiles->close_visits();
        (void)profiles->save_viewer_profiles(true);
      });
      giftboards::flush_tallies(*gifts, true);
      for (std::thread& save : saves) save.join();
    }
  }
  void save_all_forced() {
    (void)points::points_store_save(*points, true);
    (void)points::points_store_save(*taps, true);
    (void)stats->save_zeza_stats();
    (void)profiles->save_viewer_profiles(true);
    giftboards::flush_tallies(*gifts);
  }
};

// The process's anonymous memory in bytes (what it holds of its own, not its files).
double rss_anon_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) * 1024.0;
  }
  return 0;
}

// The bytes the process handed to the system to write, since it started.
double written_bytes() {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("wchar:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

void BM_ViewerStoresMemory(benchmark::State& state) {
  const int viewers = viewers_of(state);
  for (auto _ : state) {
    bench::DataFolder folder;
    auto clock = std::make_shared<ManualClock>(kStart);
    malloc_trim(0);
    const double anon_before = rss_anon_bytes();
    const double heap_before = heap_in_use();
    {
      Stores stores(folder.path, clock);
      stores.begin();
      for (int i = 0; i < viewers; ++i) {
        stores.like(i);
        stores.gift(i);
      }
      malloc_trim(0);
      state.counters["anon_bytes_per_viewer"] = (rss_anon_bytes() - anon_before) / viewers;
      state.counters["heap_bytes_per_viewer"] = (heap_in_use() - heap_before) / viewers;
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_ViewerStoresMemory)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same memory store by store: the viewers' texts first (ids, nicks, avatars, handles in the
// shared-text table, held here the way the first store holds them), then each store fed alone in
// turn with what the live path gives it. The heap each step added, per viewer.
void BM_ViewerStoresMemoryByStore(benchmark::State& state) {
  const int viewers = viewers_of(state);
  for (auto _ : state) {
    bench::DataFolder folder;
    auto clock = std::make_shared<ManualClock>(kStart);
    malloc_trim(0);
    double heap = heap_in_use();
    const auto step = [&](const char* name) {
      malloc_trim(0);
      const double now = heap_in_use();
      state.counters[name] = (now - heap) / viewers;
      heap = now;
    };
    {
      std::vector<SharedText> texts;
      texts.reserve(static_cast<std::size_t>(viewers) * 4);
      for (int i = 0; i < viewers; ++i) {
        const ZezaUser u = user(i);
        for (const std::string_view text : {std::string_view(u.id), std::string_view(u.nick),
                                            std::string_view(*u.avatar), std::string_view(*u.handle)})
          texts.emplace_back(text);
      }
      step("texts_B");
      Stores stores(folder.path, clock);
      stores.begin();
      step("empty_stores_B");
      for (int i = 0; i < viewers; ++i) {
        const ZezaEvent gift = gift_of(i);
        points::record_handle(*stores.points, *gift.user->handle, gift.user->id);
        points::award_points(*stores.points, points_viewer(*gift.user), 1 + static_cast<std::uint32_t>(i % 30));
      }
      step("points_B");
      for (int i = 0; i < viewers; ++i) points::award_points(*stores.taps, points_viewer(*like_of(i).user), 1);
      step("taps_B");
      for (int i = 0; i < viewers; ++i) {
        stores.stats->record_zeza_stats(like_of(i));
        stores.stats->record_zeza_stats(gift_of(i));
      }
      step("stats_B");
      for (int i = 0; i < viewers; ++i) {
        stores.profiles->record_presence(like_of(i));
        stores.profiles->record_presence(gift_of(i));
      }
      step("profiles_B");
      for (int i = 0; i < viewers; ++i) giftboards::count_zeza_gift(*stores.gifts, gift_of(i));
      step("gifts_B");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_ViewerStoresMemoryByStore)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A data folder whose stores hold `viewers` viewers, saved whole as an exit leaves them.
void fill_folder(const std::filesystem::path& folder, const std::shared_ptr<ManualClock>& clock, int viewers) {
  Stores stores(folder, clock);
  stores.begin();
  for (int i = 0; i < viewers; ++i) {
    stores.like(i);
    stores.gift(i);
  }
  stores.save_all_forced();
}

// The same memory once the stores are read back from a data folder of as many viewers, as a
// start does: range(1) 0 reads them one after the other in this thread, 1 on threads of their own
// at once (as the program's blocking pool does). The anonymous memory before and after the
// allocator hands back the free pages it keeps (`malloc_trim`), and the heap in use.
void BM_ViewerStoresMemoryLoaded(benchmark::State& state) {
  const int viewers = viewers_of(state);
  const bool threads = state.range(1) != 0;
  for (auto _ : state) {
    bench::DataFolder folder;
    auto clock = std::make_shared<ManualClock>(kStart);
    fill_folder(folder.path, clock, viewers);
    malloc_trim(0);
    const double anon_before = rss_anon_bytes();
    const double heap_before = heap_in_use();
    {
      std::optional<Stores> stores;
      std::array<double, 5> heap_by_store{};
      if (threads) {
        stores.emplace(folder.path, clock, nullptr, Stores::Loads::on_threads);
      } else {
        stores.emplace(folder.path, clock, nullptr, Stores::Loads::in_turn, &heap_by_store);
        // Each store's share of the heap, per viewer (the shared texts go to the first store that
        // holds them: the points).
        const std::array<const char*, 5> names{"points_B", "taps_B", "stats_B", "profiles_B", "gifts_B"};
        for (std::size_t i = 0; i < names.size(); ++i) state.counters[names[i]] = heap_by_store[i] / viewers;
      }
      state.counters["anon_untrimmed_bytes_per_viewer"] = (rss_anon_bytes() - anon_before) / viewers;
      malloc_trim(0);
      state.counters["anon_bytes_per_viewer"] = (rss_anon_bytes() - anon_before) / viewers;
      state.counters["heap_bytes_per_viewer"] = (heap_in_use() - heap_before) / viewers;
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_ViewerStoresMemoryLoaded)
    ->ArgNames({"viewers", "threads"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ViewerStoresStartUp(benchmark::State& state) {
  const int viewers = viewers_of(state);
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(kStart);
  fill_folder(folder.path, clock, viewers);
  std::array<double, 5> load_ms{};
  for (auto _ : state) {
    Stores stores(folder.path, clock, &load_ms);
    benchmark::DoNotOptimize(stores.points);
    state.PauseTiming();
    { Stores gone = std::move(stores); }
    state.ResumeTiming();
  }
  state.counters["viewers"] = viewers;
  // Each store's share, per start.
  const std::array<const char*, 5> names{"points_ms", "taps_ms", "stats_ms", "profiles_ms", "gifts_ms"};
  for (std::size_t i = 0; i < names.size(); ++i)
    state.counters[names[i]] = load_ms[i] / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ViewerStoresStartUp)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ViewerStoresBytesPerMinute(benchmark::State& state) {
  const int viewers = viewers_of(state);
  for (auto _ : state) {
    state.PauseTiming();
    bench::DataFolder folder;
    auto clock = std::make_shared<ManualClock>(kStart);
    Stores stores(folder.path, clock);
    stores.begin();
    for (int i = 0; i < viewers; ++i) {
      stores.like(i);
      stores.gift(i);
    }
    // The live is under way: every saver has made its first passes.
    for (int pass = 0; pass < 2; ++pass) {
      clock->advance(10'000);
      stores.save_points_and_stats();
      stores.save_taps_and_profiles();
      stores.save_tallies();
    }
    state.ResumeTiming();
    const double before = written_bytes();
    for (int second = 1; second <= 60; ++second) {
      clock->advance(1'000);
      stores.like((second * 7919) % viewers);
      if (second % 5 == 0) {
        stores.save_points_and_stats();
        stores.save_taps_and_profiles();
      }
      if (second % 3 == 0) stores.save_tallies();
    }
    state.counters["written_bytes_per_minute"] = written_bytes() - before;
  }
  state.counters["viewers"] = viewers;
}
BENCHMARK(BM_ViewerStoresBytesPerMinute)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(1): the store whose save is timed: 0 the statistics, 1 the viewer profiles, 2 the taps,
// 3 the points.
void BM_ViewerStoresSaveAfterAThousand(benchmark::State& state) {
  const int viewers = viewers_of(state);
  const int changed = std::max(1, viewers / 100);
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(kStart);
  Stores stores(folder.path, clock);
  stores.begin();
  for (int i = 0; i < viewers; ++i) {
    stores.like(i);
    stores.gift(i);
  }
  stores.save_all_forced();
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock->advance(10'000);
    for (int i = 0; i < changed; ++i) {
      const int viewer = (next++ * 7919) % viewers;
      if (state.range(1) == 3) {
        stores.gift(viewer);
      } else {
        stores.like(viewer);
      }
    }
    state.ResumeTiming();
    switch (state.range(1)) {
      case 0: benchmark::DoNotOptimize(stores.stats->save_zeza_stats()); break;
      case 1: benchmark::DoNotOptimize(stores.profiles->save_viewer_profiles(false)); break;
      case 2: benchmark::DoNotOptimize(points::points_store_save(*stores.taps, false)); break;
      case 3: benchmark::DoNotOptimize(points::points_store_save(*stores.points, false)); break;
    }
  }
  state.counters["changed"] = changed;
}
BENCHMARK(BM_ViewerStoresSaveAfterAThousand)
    ->ArgNames({"viewers", "store"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->Args({100'000, 3})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Which viewer sends each event of the busy live: a small xorshift, half the draws among the
// regulars.
struct Crowd {
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  int viewers = 1;
  int next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const int regulars = std::min(viewers, 2'000);
    return (state & 1) != 0 ? static_cast<int>((state >> 1) % static_cast<std::uint64_t>(regulars))
                            : static_cast<int>((state >> 1) % static_cast<std::uint64_t>(viewers));
  }
};

void BM_ViewerStoresBusyLive(benchmark::State& state) {
  const int viewers = viewers_of(state);
  const int minutes = bench::short_run() ? 1 : static_cast<int>(state.range(1));
  constexpr int kEventsPerSecond = 200;
  for (auto _ : state) {
    state.PauseTiming();
    bench::DataFolder folder;
    auto clock = std::make_shared<ManualClock>(kStart);
    // The boards as a past of lives left them, read back as a start does.
    fill_folder(folder.path, clock, viewers);
    Stores stores(folder.path, clock);
    stores.begin();
    Crowd crowd{.viewers = viewers};
    // The bytes each store's saves wrote and its longest save; the longest pass of each saver.
    std::array<double, 5> bytes{};
    std::array<double, 5> longest_save_ms{};
    double longest_pass_ms = 0;
    const auto timed = [&](std::size_t store, auto&& save) {
      const double before = written_bytes();
      const auto start = Steady::now();
      save();
      const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
      bytes[store] += written_bytes() - before;
      longest_save_ms[store] = std::max(longest_save_ms[store], ms);
      return ms;
    };
    state.ResumeTiming();
    for (int second = 1; second <= minutes * 60; ++second) {
      for (int e = 0; e < kEventsPerSecond; ++e) {
        clock->advance(1'000 / kEventsPerSecond);
        const int viewer = crowd.next();
        switch (e % 5) {
          case 0:
          case 1: stores.like(viewer); break;
          case 2:
          case 3: stores.chat(viewer); break;
          default: stores.gift(viewer); break;
        }
      }
      // The passes as the program's savers run them: points and statistics, then taps and
      // profiles every 5 s, the gift tallies every 3 s.
      if (second % 5 == 0) {
        double pass = timed(0, [&] {
          points::check_day_change(*stores.points);
          (void)points::points_store_save(*stores.points, false);
        });
        pass += timed(2, [&] {
          stores.stats->check_day_change();
          (void)stores.stats->save_zeza_stats();
        });
        longest_pass_ms = std::max(longest_pass_ms, pass);
        pass = timed(1, [&] {
          points::check_day_change(*stores.taps);
          (void)points::points_store_save(*stores.taps, false);
        });
        pass += timed(3, [&] { (void)stores.profiles->save_viewer_profiles(false); });
        longest_pass_ms = std::max(longest_pass_ms, pass);
      }
      if (second % 3 == 0) longest_pass_ms = std::max(longest_pass_ms, timed(4, [&] { stores.save_tallies(); }));
    }
    state.PauseTiming();
    double total = 0;
    const std::array<const char*, 5> names{"points_B_per_min", "taps_B_per_min", "stats_B_per_min",
                                           "profiles_B_per_min", "gifts_B_per_min"};
    const std::array<const char*, 5> longest{"points_longest_ms", "taps_longest_ms", "stats_longest_ms",
                                             "profiles_longest_ms", "gifts_longest_ms"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      state.counters[names[i]] = bytes[i] / minutes;
      state.counters[longest[i]] = longest_save_ms[i];
      total += bytes[i];
    }
    state.counters["written_bytes_per_minute"] = total / minutes;
    state.counters["longest_pass_ms"] = longest_pass_ms;
    { Stores gone = std::move(stores); }
    state.ResumeTiming();
  }
  state.counters["viewers"] = viewers;
}
// Ten minutes, and half an hour: the logs then grow to their files' size and fold.
BENCHMARK(BM_ViewerStoresBusyLive)
    ->ArgNames({"viewers", "minutes"})
    ->Args({100'000, 10})
    ->Args({100'000, 30})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The bytes of the change logs in a data folder.
double log_bytes(const std::filesystem::path& folder) {
  double bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".log") bytes += static_cast<double>(entry.file_size());
  }
  return bytes;
}

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// The bytes of the store files in a data folder.
double file_bytes(const std::filesystem::path& folder) {
  double bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") bytes += static_cast<double>(entry.file_size());
  }
  return bytes;
}

// The processor time of this thread, in milliseconds: what a start or a stop costs whatever else
// the machine runs.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The processor time of the whole process, in milliseconds: the stop's saves run on threads.
double process_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_ViewerStoresStopAfterACrash(benchmark::State& state) {
  const int viewers = viewers_of(state);
  const int minutes = bench::short_run() ? 1 : static_cast<int>(state.range(1));
  // The time from the live to the next start.
  const std::uint64_t later_ms = 60'000 + static_cast<std::uint64_t>(state.range(2)) * 86'400'000;
  constexpr int kEventsPerSecond = 200;
  for (auto _ : state) {
    state.PauseTiming();
    bench::DataFolder folder;
    auto clock = std::make_shared<ManualClock>(kStart);
    fill_folder(folder.path, clock, viewers);
    {
      // The busy live, its savers on their periods, until the program crashes: no last save.
      Stores stores(folder.path, clock);
      stores.begin();
      Crowd crowd{.viewers = viewers};
      for (int second = 1; second <= minutes * 60; ++second) {
        for (int e = 0; e < kEventsPerSecond; ++e) {
          clock->advance(1'000 / kEventsPerSecond);
          const int viewer = crowd.next();
          switch (e % 5) {
            case 0:
            case 1: stores.like(viewer); break;
            case 2:
            case 3: stores.chat(viewer); break;
            default: stores.gift(viewer); break;
          }
        }
        if (second % 5 == 0) {
          stores.save_points_and_stats();
          stores.save_taps_and_profiles();
        }
        if (second % 3 == 0) stores.save_tallies();
      }
    }
    state.counters["crash_log_bytes"] = log_bytes(folder.path);
    if (std::getenv("TROVALEN_BENCH_KEEP_FOLDERS")) {
      // The folder as the crash left it, to start the program on.
      std::filesystem::path kept = folder.path;
      kept += "-crashed";
      std::filesystem::copy(folder.path, kept, std::filesystem::copy_options::recursive);
      std::fprintf(stderr, "data folder after the crash kept: %s\n", kept.c_str());
    }
    state.ResumeTiming();
    // Started after the crash, and stopped at once.
    clock->advance(later_ms);
    auto start = Steady::now();
    double cpu = thread_cpu_ms();
    std::optional<Stores> stores;
    stores.emplace(folder.path, clock);
    state.counters["start_after_crash_ms"] = ms_since(start);
    state.counters["start_after_crash_cpu_ms"] = thread_cpu_ms() - cpu;
    start = Steady::now();
    cpu = process_cpu_ms();
    stores->stop();
    state.counters["stop_ms"] = ms_since(start);
    state.counters["stop_cpu_ms"] = process_cpu_ms() - cpu;
    state.PauseTiming();
    stores.reset();
    state.counters["log_bytes_after_stop"] = log_bytes(folder.path);
    state.counters["file_bytes_after_stop"] = file_bytes(folder.path);
    start = Steady::now();
    cpu = thread_cpu_ms();
    stores.emplace(folder.path, clock);
    const double after_stop_ms = ms_since(start);
    const double after_stop_cpu_ms = thread_cpu_ms() - cpu;
    stores.reset();
    // A fresh folder of as many viewers, written whole and read back the same way; read once
    // before, as the folder above was, since a first start makes the backups of its files.
    double fresh_start_ms = 0;
    double fresh_start_cpu_ms = 0;
    {
      bench::DataFolder fresh;
      auto fresh_clock = std::make_shared<ManualClock>(kStart);
      fill_folder(fresh.path, fresh_clock, viewers);
      fresh_clock->advance(later_ms);
      { Stores first(fresh.path, fresh_clock); }
      state.counters["fresh_file_bytes"] = file_bytes(fresh.path);
      start = Steady::now();
      cpu = thread_cpu_ms();
      Stores read(fresh.path, fresh_clock);
      fresh_start_ms = ms_since(start);
      fresh_start_cpu_ms = thread_cpu_ms() - cpu;
    }
    state.counters["start_after_stop_ms"] = after_stop_ms;
    state.counters["fresh_start_ms"] = fresh_start_ms;
    state.counters["start_after_stop_vs_fresh"] = after_stop_ms / fresh_start_ms;
    state.counters["start_after_stop_cpu_ms"] = after_stop_cpu_ms;
    state.counters["fresh_start_cpu_ms"] = fresh_start_cpu_ms;
    state.counters["start_after_stop_vs_fresh_cpu"] = after_stop_cpu_ms / fresh_start_cpu_ms;
    state.ResumeTiming();
  }
  state.counters["viewers"] = viewers;
}
// Half an hour of the busy live: its logs are about as big as their files; started the same day,
// and 275 days later (11 March, 11 December).
BENCHMARK(BM_ViewerStoresStopAfterACrash)
    ->ArgNames({"viewers", "minutes", "days_later"})
    ->Args({100'000, 30, 0})
    ->Args({100'000, 30, 275})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace viewer_stores_bench
