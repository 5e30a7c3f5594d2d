// Where the floating dock goes: the monitors and the area a dock without a usable position is put
// in, its default place there, and the recovery of a saved position that no monitor shows.
#pragma once

#include "desktop_kit/window_port.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace trovalen::dock_float {

struct DockWorkArea {
  std::vector<desktop_kit::PixelRect> monitors;  // every monitor's bounds; empty when they cannot be had
  desktop_kit::PixelRect default_area{0, 0, 1920, 1040};
};

// The monitors from `port`, and the primary monitor's work area, else the window's monitor's,
// else the first monitor's bounds, else 1920 x 1040 at (0, 0).
[[nodiscard]] DockWorkArea dock_work_area(desktop_kit::WindowPort& port, std::string_view label);

// 24 pixels from the right edge and 72 below the top of `area`, kept inside it, for a window
// `width` pixels wide.
[[nodiscard]] std::pair<std::int32_t, std::int32_t> default_dock_position(const desktop_kit::PixelRect& area,
                                                                          std::uint64_t width);

struct Placement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool recovered = false;  // a saved position was off every monitor and moved to the default
};

// The position of a window `width` pixels wide: the saved one while some monitor shows enough of
// its top (min(width, 80) pixels across, 20 of its top 28 pixels down), else the default one.
[[nodiscard]] Placement place_dock(const DockWorkArea& area, std::optional<std::pair<std::int32_t, std::int32_t>> saved,
                                   std::uint32_t width);

}  // namespace trovalen::dock_float
