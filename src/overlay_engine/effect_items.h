// The hearts and cannon overlays play the latest like bursts and gifts once each: these walk the
// shared ring (or a simulation's) oldest first and shape what a page still plays, leaving out what
// is too old or too small to show.
#pragma once

#include "overlay_engine/snap_records.h"
#include "overlay_live/consumer_records.h"
#include "overlay_store/settings_games.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

// How old a burst or a gift may be and still be played (a page opened later would replay it).
inline constexpr std::uint64_t kEffectItemMaxAgeMs = 8'000;

struct HeartsBurstView {
  std::uint64_t seq = 0;
  std::uint64_t age_ms = 0;
  std::uint32_t hearts = 0;
  std::uint32_t likes = 0;
  std::optional<std::string> nick;  // only for a big enough batch with a viewer
  friend bool operator==(const HeartsBurstView&, const HeartsBurstView&) = default;
};

struct CannonVolleyView {
  std::uint64_t seq = 0;
  std::uint64_t age_ms = 0;
  overlay::SnapUser user;
  std::uint64_t gift_id = 0;
  std::string gift_name;
  std::uint32_t count = 0;
  std::uint32_t shots = 0;
  std::string_view side;  // "left" or "right"
  std::vector<overlay_live::TextPart> text;
  friend bool operator==(const CannonVolleyView&, const CannonVolleyView&) = default;
};

using HeartsCursor = std::deque<overlay_live::HeartsBurst>::const_iterator;
using CannonCursor = std::deque<overlay_live::CannonShot>::const_iterator;

// The next burst to play from `at` (moved past it), none at `end`.
[[nodiscard]] std::optional<HeartsBurstView> next_hearts_burst(HeartsCursor& at, HeartsCursor end, std::uint64_t now_ms,
                                                               const overlay_store::HeartsSettings& settings);
// The next volley to fire from `at` (moved past it), none at `end`.
[[nodiscard]] std::optional<CannonVolleyView> next_cannon_volley(CannonCursor& at, CannonCursor end,
                                                                 std::uint64_t now_ms,
                                                                 const overlay_store::CannonSettings& settings);

}  // namespace trovalen::overlay_engine
