#pragma once

namespace trovalen::bench {

// True when the program runs each benchmark once, briefly (`--benchmark_min_time=0.0…`, as CTest
// does to check that they still run): benchmarks with costly fixtures make them smaller then.
[[nodiscard]] bool short_run() noexcept;

}  // namespace trovalen::bench
