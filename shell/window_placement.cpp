#include "shell/window_placement.h"

#include <algorithm>

namespace trovalen::shell {

Placement place_window(const Rect& area, Size wanted, Size minimum, Size frame) {
  const int room_width = std::max(1, area.width - frame.width);
  const int room_height = std::max(1, area.height - frame.height);
  Placement placement;
  placement.geometry.width = std::min(wanted.width, room_width);
  placement.geometry.height = std::min(wanted.height, room_height);
  placement.minimum =
      Size{std::min(minimum.width, placement.geometry.width), std::min(minimum.height, placement.geometry.height)};
  const int outer_width = placement.geometry.width + frame.width;
  const int outer_height = placement.geometry.height + frame.height;
  placement.geometry.x = area.x + std::max(0, (area.width - outer_width) / 2) + frame.width / 2;
  placement.geometry.y = area.y + std::max(0, (area.height - outer_height) / 2) + (frame.height - frame.width / 2);
  return placement;
}

}  // namespace trovalen::shell
