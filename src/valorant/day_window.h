// Where a Valorant overlay's day begins: local midnight of today, or the streamer's last reset of
// that overlay when it came later.
#pragma once

#include "base/clock.h"

#include <cstdint>
#include <string_view>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::valorant {

// Local midnight at the start of today, in Unix seconds: the earlier instant when midnight comes
// twice, midnight UTC of the date when the clocks skip it.
[[nodiscard]] std::int64_t local_day_start_s(const DayClock& day_clock);

// The later of today's local midnight and the overlay's reset time.
[[nodiscard]] std::int64_t valorant_today_window(const DayClock& day_clock, const overlay_live::OverlaysState& overlays,
                                                 std::string_view overlay_id);

}  // namespace trovalen::valorant
