// The TIK360 import under large files and boards:
// - BM_ParseExport30MiB: parse_export_text of an export file of 30 MiB (about 330,000 viewers,
//   points and taps, lives and dates) (target: under 1 s);
// - BM_ReplaceWithImport100k: replace_with_import of 100,000 viewers into points and taps stores
//   of 100,000 viewers each with 35 day files, the profiles merged, the backup left out (a stub)
//   (target: under 3 s); the stores are filled again outside the timing.
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "points/store.h"
#include "stats/viewer_profiles.h"
#include "tik360/export_reading.h"
#include "tik360/replace_import.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

namespace tik360_bench {
namespace {

using namespace trovalen;

constexpr std::uint64_t kNow = 1773230400000;  // 11 March 2026, noon UTC

std::string export_text(std::size_t bytes) {
  std::string text = "ID TikTok;Pseudo;Nom affiché;Points;Tapotages;Lives;Première activité;Dernière activité\n";
  for (std::uint64_t i = 0; text.size() < bytes; ++i) {
    text += fmt::format("{};viewer_{};\"Viewer {} ✨\";{};{};{};2025-0{}-1{};{}\n", 7'000'000'000'000'000'000ull + i, i,
                        i, i % 90'000 + 1, i % 7'000, i % 300 + 1, i % 9 + 1, i % 10, 1'760'000'000'000ull + i);
  }
  text.resize(bytes);
  return text;
}

void BM_ParseExport30MiB(benchmark::State& state) {
  const std::string text = export_text(bench::short_run() ? 300'000 : tik360::kMaxExportBytes);
  const LocalZone zone = LocalZone::fixed(std::chrono::minutes(60));
  for (auto _ : state) {
    auto reading = tik360::parse_export_text(text, zone);
    if (!reading) state.SkipWithError(reading.error().c_str());
    benchmark::DoNotOptimize(reading);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseExport30MiB)->Unit(benchmark::kMillisecond);

void fill(points::PointsStore& store, ManualClock& clock, int viewers) {
  for (int day = 0; day < 35; ++day) {
    clock.set(kNow - static_cast<std::uint64_t>(day) * 86'400'000);
    for (int i = day; i < viewers; i += 35) {
      points::award_points(store, points::Viewer{fmt::format("{}", 9'000'000'000'000ull + i), "v", std::nullopt}, 3);
    }
    (void)points::points_store_save(store, true);
  }
  clock.set(kNow);
}

void BM_ReplaceWithImport100k(benchmark::State& state) {
  const int viewers = bench::short_run() ? 1'000 : 100'000;
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(kNow);
  auto points = points::open_points_store(folder.path / "points", clock, clock).store;
  auto taps = points::open_points_store(folder.path / "taps", clock, clock, "Tapotages").store;
  auto profiles = stats::ViewerProfiles::load(folder.path / "viewer-profiles.json", clock).profiles;
  tik360::ImportTargets targets{.points = points,
                                .taps = taps,
                                .profiles = profiles,
                                .backup = [] { return std::expected<std::string, std::string>("bench"); },
                                .import_lock = std::make_shared<std::mutex>()};
  std::string text = "ID TikTok;Pseudo;Points;Tapotages;Lives\n";
  for (int i = 0; i < viewers; ++i) text += fmt::format("{};v{};{};{};4\n", 9'000'000'000'000ull + i, i, i + 1, i + 2);
  const auto reading = tik360::parse_export_text(text, LocalZone::fixed(std::chrono::minutes(0)));
  for (auto _ : state) {
    state.PauseTiming();
    fill(*points, *clock, viewers);
    fill(*taps, *clock, viewers);
    state.ResumeTiming();
    auto replaced = tik360::replace_with_import(*reading, "fingerprint", "bench.csv", targets);
    if (!replaced) state.SkipWithError(replaced.error().c_str());
  }
}
BENCHMARK(BM_ReplaceWithImport100k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tik360_bench
