// The pages' engine at a busy live: the time of one snapshot of each of the 25 kinds (its mean and
// 99th percentile; the target is a p99 under 300 µs) with every kind's live content at its bounds
// (chat and recent logs full, tallies, jars and card queues at their caps, the word board full, the
// leaderboards reading a board of 20,000 viewers), and the snapshot's size in bytes.
#include "bench_mode.h"
#include "overlay_engine/engine.h"
#include "overlay_engine_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace overlay_engine_bench {
namespace {

using namespace trovalen;
using namespace trovalen::bench::engine_fixture;

// Built once for the 25 benchmarks: engine runs change nothing in it.
const BoundsFixture& bounds_fixture() {
  static const auto fixture = std::make_unique<BoundsFixture>();
  return *fixture;
}

void BM_OverlayEngineKind(benchmark::State& state) {
  const auto kind = static_cast<OverlayKind>(state.range(0));
  const BoundsFixture& f = bounds_fixture();
  const std::string id = f.overlay_of(kind);
  state.SetLabel(std::string(overlay_store::enum_name(kind)));
  std::vector<double> times_us;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    overlay::EngineOutput output =
        overlay_engine::overlay_engine(*f.live.state, id, overlay::PreviewMode::none, f.leaderboards.get());
    const auto end = std::chrono::steady_clock::now();
    times_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    if (output.gone) {
      state.SkipWithError("the overlay is gone");
      return;
    }
    bytes = output.snapshot_json.size();
  }
  const double total = std::accumulate(times_us.begin(), times_us.end(), 0.0);
  const std::size_t p99_at = times_us.size() * 99 / 100;
  std::nth_element(times_us.begin(), times_us.begin() + static_cast<std::ptrdiff_t>(p99_at), times_us.end());
  state.counters["mean_us"] = total / static_cast<double>(times_us.size());
  state.counters["p99_us"] = times_us[p99_at];
  state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OverlayEngineKind)
    ->DenseRange(0, static_cast<int>(overlay_store::kKindCount) - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace overlay_engine_bench
