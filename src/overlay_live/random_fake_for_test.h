// For tests only: a random source that hands out the values it was given, in order, then fails,
// so that a draw's every value (and its redraws) can be chosen.
#pragma once

#include "overlay_live/game_steps.h"

#include <deque>
#include <expected>
#include <utility>

namespace trovalen::overlay_live {

inline constexpr char kScriptedRandomClosed[] = "source fermée";

class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::uint64_t> values) : values_(std::move(values)) {}
  [[nodiscard]] std::expected<std::uint64_t, platform::RandomError> next_u64() override {
    if (values_.empty()) return std::unexpected(platform::RandomError{kScriptedRandomClosed});
    const auto value = values_.front();
    values_.pop_front();
    ++drawn;
    return value;
  }
  int drawn = 0;  // values handed out

 private:
  std::deque<std::uint64_t> values_;
};

}  // namespace trovalen::overlay_live
