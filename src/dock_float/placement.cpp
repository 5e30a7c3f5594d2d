#include "dock_float/placement.h"

#include <algorithm>
#include <limits>

namespace trovalen::dock_float {

DockWorkArea dock_work_area(desktop_kit::WindowPort& port, std::string_view label) {
  DockWorkArea area;
  auto listed = port.monitors();
  if (listed) {
    for (const desktop_kit::Monitor& m : *listed) area.monitors.push_back(m.bounds);
  }
  if (auto primary = port.primary_monitor()) {
    area.default_area = primary->work_area;
  } else if (auto current = port.current_monitor(label)) {
    area.default_area = current->work_area;
  } else if (!area.monitors.empty()) {
    area.default_area = area.monitors.front();
  }
  return area;
}

std::pair<std::int32_t, std::int32_t> default_dock_position(const desktop_kit::PixelRect& area, std::uint64_t width) {
  const std::int64_t w =
      static_cast<std::int64_t>(std::min<std::uint64_t>(width, std::numeric_limits<std::int32_t>::max()));
  const std::int64_t x = std::max<std::int64_t>(area.x, std::int64_t{area.x} + area.width - w - 24);
  const std::int64_t y = std::max<std::int64_t>(
      area.y, std::min<std::int64_t>(std::int64_t{area.y} + 72, std::int64_t{area.y} + area.height - 28));
  auto to_i32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  return {to_i32(x), to_i32(y)};
}

Placement place_dock(const DockWorkArea& area, std::optional<std::pair<std::int32_t, std::int32_t>> saved,
                     std::uint32_t width) {
  const auto [x0, y0] = default_dock_position(area.default_area, width);
  if (!saved) return {x0, y0, false};
  const auto [x, y] = *saved;
  if (area.monitors.empty()) return {x, y, false};
  const std::int64_t w = width;
  for (const desktop_kit::PixelRect& m : area.monitors) {
    const std::int64_t across =
        std::min<std::int64_t>(std::int64_t{m.x} + m.width, x + w) - std::max<std::int64_t>(m.x, x);
    const std::int64_t down =
        std::min<std::int64_t>(std::int64_t{m.y} + m.height, std::int64_t{y} + 28) - std::max<std::int64_t>(m.y, y);
    if (across >= std::min<std::int64_t>(w, 80) && down >= 20) return {x, y, false};
  }
  return {x0, y0, x0 != x || y0 != y};
}

}  // namespace trovalen::dock_float
