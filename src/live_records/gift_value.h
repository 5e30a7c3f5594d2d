// What a gift event counts for, read the same way by every consumer of the live: a gift that
// streaks counts once its streak ends (its last part carries the streak's whole count), and it is
// worth its diamonds times its count. The worth of a given number of gifts is here too, for what
// counts part of a gift (the dock counts a streak's parts as they arrive).
#pragma once

#include "live_records/zeza_event.h"

#include <cstdint>

namespace trovalen {

// A part of a streak still going: those who count gifts wait for its last part.
[[nodiscard]] constexpr bool mid_streak(const ZezaEventKind::Gift& gift) noexcept {
  return gift.streakable && !gift.streak_finished;
}

// How many gifts the event counts: its count, and a count of 0 counts once.
[[nodiscard]] constexpr std::uint32_t gift_count(const ZezaEventKind::Gift& gift) noexcept {
  return gift.count == 0 ? 1 : gift.count;
}

// What `count` gifts of `diamonds` each are worth, in 64 bits (saturating).
[[nodiscard]] std::uint64_t gifts_worth(std::uint64_t diamonds, std::uint64_t count) noexcept;

// The gift's worth in diamonds: its diamonds times its count (a count of 0 counts once).
[[nodiscard]] std::uint64_t gift_value(const ZezaEventKind::Gift& gift) noexcept;

}  // namespace trovalen
