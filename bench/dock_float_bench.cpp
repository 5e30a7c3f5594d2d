// The floating dock dragged across the screen: 1,000 moves reported by the window (each takes the
// `runtime` lock once), with the watch task's flush once a second of a 60-moves-a-second drag,
// which writes "dock-float.json". The figures: the time of one move's report (its p99 as a
// counter, for the lock the UI thread takes on every move) and the files written per drag.
#include "bench_folder.h"
#include "dock_float/dock_float.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace dock_float_bench {
namespace {

using namespace trovalen;
using namespace trovalen::dock_float;

void BM_DockFloatDragOf1000Moves(benchmark::State& state) {
  bench::DataFolder folder;
  auto dock = std::make_shared<DockFloat>(DockFloatOptions{.path = folder.path / "dock-float.json"});
  std::vector<double> move_ns;
  move_ns.reserve(1000);
  double writes = 0;
  double drags = 0;
  for (auto _ : state) {
    move_ns.clear();
    for (int i = 0; i < 1000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      dock->record_position(100 + i % 500, 80 + i % 300);
      move_ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
      if (i % 60 == 59) {
        dock->flush_geometry();
        ++writes;
      }
    }
    dock->flush_geometry();
    ++writes;
    ++drags;
  }
  std::sort(move_ns.begin(), move_ns.end());
  state.counters["move_p99_us"] = move_ns.empty() ? 0 : move_ns[move_ns.size() * 99 / 100] / 1000.0;
  state.counters["writes_per_drag"] = drags > 0 ? writes / drags : 0;
}
BENCHMARK(BM_DockFloatDragOf1000Moves)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dock_float_bench
