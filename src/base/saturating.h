// Unsigned arithmetic that stops at the largest value instead of wrapping: counters and totals
// fed by outside input (gift counts, likes, diamonds, durations) must never turn small.
#pragma once

#include <cstdint>
#include <limits>

namespace trovalen {

[[nodiscard]] constexpr std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return std::numeric_limits<std::uint64_t>::max() - a < b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

[[nodiscard]] constexpr std::uint64_t mul_saturating(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

}  // namespace trovalen
