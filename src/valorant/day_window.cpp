#include "valorant/day_window.h"

#include "overlay_live/overlays_state.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace trovalen::valorant {

std::int64_t local_day_start_s(const DayClock& day_clock) {
  const Date today = day_clock.today();
  const std::chrono::year_month_day date{std::chrono::year{today.year}, std::chrono::month{today.month},
                                         std::chrono::day{today.day}};
  if (auto midnight_ms = day_clock.zone().instant(date, std::chrono::milliseconds{0})) {
    return *midnight_ms >= 0 ? *midnight_ms / 1'000 : -((-*midnight_ms + 999) / 1'000);
  }
  return std::chrono::sys_days{date}.time_since_epoch().count() * 86'400;
}

std::int64_t valorant_today_window(const DayClock& day_clock, const overlay_live::OverlaysState& overlays,
                                   std::string_view overlay_id) {
  std::int64_t start = local_day_start_s(day_clock);
  overlays.live.with([&](const overlay_live::LiveData& live) {
    auto reset = live.valorant_resets.find(overlay_id);
    if (reset == live.valorant_resets.end()) return;
    const auto reset_s = static_cast<std::int64_t>(
        std::min<std::uint64_t>(reset->second, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    start = std::max(start, reset_s);
  });
  return start;
}

}  // namespace trovalen::valorant
