// The start-up warnings an earlier start left unseen, taken back from a kept file that grew to
// 100,000 entries (a thousand in the short mode), each once: one pass over a hashed set, where a
// look-up of each in the list held the start for minutes.
#include "bench_folder.h"
#include "bench_mode.h"
#include "startup/startup_warnings.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace startup_warnings_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;

void BM_TakeBackKeptWarnings(benchmark::State& state) {
  const int entries = bench::short_run() ? 1000 : static_cast<int>(state.range(0));
  static const bench::DataFolder dir;
  const fs::path file = dir.path / fmt::format("{}-{}", entries, kStartupWarningsFileName);
  {
    std::ofstream out(file, std::ios::binary);
    out << R"({"warnings": [)";
    // Every text twice, as starts that warned of the same thing again.
    for (int i = 0; i < entries; ++i) out << (i == 0 ? "" : ", ") << fmt::format(R"("message {0}", "message {0}")", i);
    out << "]}";
  }
  for (auto _ : state) {
    auto collected = std::make_shared<StartupWarnings>();
    StartupWarningsKeeper keeper(file, collected);
    auto notice = keeper.take_back_unseen();
    if (notice) state.SkipWithError(notice->c_str());
    benchmark::DoNotOptimize(collected);
  }
  state.counters["entries"] = 2.0 * entries;
}
BENCHMARK(BM_TakeBackKeptWarnings)->ArgName("texts")->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace startup_warnings_bench
