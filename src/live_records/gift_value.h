// What a gift event counts for, read the same way by every consumer of the live: a gift that
// streaks counts once its streak ends (its last part carries the streak's whole count), and it is
// worth its diamonds times its count.
#pragma once

#include "live_records/zeza_event.h"

#include <cstdint>

namespace trovalen {

// A part of a streak still going: those who count gifts wait for its last part.
[[nodiscard]] constexpr bool mid_streak(const ZezaEventKind::Gift& gift) noexcept {
  return gift.streakable && !gift.streak_finished;
}

// The gift's worth in diamonds: its diamonds times its count (a count of 0 counts once).
[[nodiscard]] std::uint64_t gift_value(const ZezaEventKind::Gift& gift) noexcept;

}  // namespace trovalen
