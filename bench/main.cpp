// Every benchmark file of this folder is linked into this one program: the application's
// libraries under the sanitizers make a program of about half a gigabyte, and linking it once
// instead of once per file keeps the build short.
#include "bench_mode.h"

#include <benchmark/benchmark.h>

#include <string_view>

namespace {
bool g_short_run = false;
}  // namespace

bool trovalen::bench::short_run() noexcept { return g_short_run; }

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--benchmark_min_time=0.0")) g_short_run = true;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
