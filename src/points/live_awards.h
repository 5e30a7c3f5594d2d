// What the live gives the points and taps stores: each real event of a viewer earns points by
// the scale, each like counts as taps, the viewer's handle is mapped to its id, and a new live
// starts (or carries over) both live boards. Simulated events earn nothing.
#pragma once

#include "points/scale.h"

#include <memory>

namespace trovalen {
class Clock;
class LiveConsumers;
struct ZezaEvent;
}  // namespace trovalen

namespace trovalen::points {

class PointsStore;

// A paid chat message earns points at most once per this long per viewer.
inline constexpr std::uint64_t kChatPointsWindowMs = 10'000;

// The points a live event earns by the scale before the follow and chat rules (a gift mid-streak
// earns nothing; products saturate).
[[nodiscard]] std::uint64_t scaled_amount(const ZezaEvent& event, const PointsScale& scale);

// Registers the handle mapping and the points board's new live (live_position::viewer_handles),
// the taps (viewer_profiles) and the points by the scale (viewer_points). Either store may be
// missing.
void add_points_consumers(LiveConsumers& live, std::shared_ptr<PointsStore> points, std::shared_ptr<PointsStore> taps,
                          PointsScale scale, std::shared_ptr<const Clock> clock);

}  // namespace trovalen::points
