// The ZEZA Fest under a full store:
// - BM_FestGiftFullStore: one gift counted (a fest gift, every third one) with 3,000 supporters,
//   3,000 senders of each fest gift and 40 POP overlays filling their balls; p50 / p99 per gift in
//   microseconds, the interface's snapshot not included (it goes out from its own task, at most
//   4 times a second) (target: p99 under 50 µs);
// - BM_FestSaveFullMaps: a write of livefest.json with every map full (size in bytes; target:
//   under 50 ms).
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "livefest/fest_records.h"
#include "livefest/fest_store.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace livefest_bench {
namespace {

using namespace trovalen;
using namespace trovalen::livefest;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFestGifts[] = {1444192, 1444195, 1444198, 1444186, 1444188, 1444204, 1444208, 8503};

FestViewer viewer(int i) {
  return FestViewer{fmt::format("{:019}", 7'000'000'000'000'000'000ull + static_cast<std::uint64_t>(i)),
                    fmt::format("viewer_{}", i), fmt::format("https://p16-sign.tiktokcdn.com/{}.webp", i)};
}

std::shared_ptr<ZezaFest> full_fest(const bench::DataFolder& folder) {
  auto clock = std::make_shared<ManualClock>(1'796'119'200'000);
  auto fest = std::make_shared<ZezaFest>(
      FestOptions{.path = folder.path / "livefest.json", .clock = clock, .day_clock = clock}, FestFile{});
  fest->with_data([](FestData& d) {
    for (std::size_t i = 0; i < kMaxOverlays; ++i) {
      FestOverlay o;
      o.kind = FestKind::pop;
      o.key = fmt::format("{:08x}", i + 1);
      o.seuil = 10'000'000;
      d.overlays.push_back(normalize_overlay(o));
    }
  });
  const int viewers = bench::short_run() ? 300 : static_cast<int>(kMaxSupporters);
  for (int i = 0; i < viewers; ++i) {
    for (std::uint64_t gift : kFestGifts) fest->record_gift(viewer(i), gift, 1, 1);
  }
  return fest;
}

double percentile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
}

void BM_FestGiftFullStore(benchmark::State& state) {
  bench::DataFolder folder;
  auto fest = full_fest(folder);
  std::vector<double> micros;
  int i = 0;
  for (auto _ : state) {
    const FestViewer who = viewer(i % static_cast<int>(kMaxSupporters));
    const std::uint64_t gift = i % 3 == 0 ? kFestGifts[i % 8] : 5655;
    const auto start = Clock::now();
    fest->record_gift(who, gift, 1, 5);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ++i;
  }
  state.counters["p50_us"] = percentile(micros, 0.5);
  state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_FestGiftFullStore)->Unit(benchmark::kMicrosecond);

void BM_FestSaveFullMaps(benchmark::State& state) {
  bench::DataFolder folder;
  auto fest = full_fest(folder);
  for (auto _ : state) {
    fest->with_data([](FestData& d) { d.dirty = true; });
    fest->save_if_changed();
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(folder.path / "livefest.json", ec));
}
BENCHMARK(BM_FestSaveFullMaps)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace livefest_bench
