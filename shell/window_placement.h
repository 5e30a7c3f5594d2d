// Where the main window opens: its wanted size, shrunk to fit the screen's available area (a
// laptop screen of 1280 x 800 is smaller than the wanted 1440 x 900), and centred in that area.
#pragma once

namespace trovalen::shell {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Room kept for the window's frame around its contents (title bar and borders), which the
// desktop adds outside the size given.
inline constexpr Size kWindowFrameAllowance{16, 40};

struct Placement {
  Rect geometry;  // the contents' position and size
  Size minimum;   // the minimum size, never above what fits
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The placement of a window of `wanted` size (at least `minimum`) in the screen's available
// `area`: each side shrunk to what fits with the frame, the minimum lowered to match, and the
// window centred, never starting above or left of the area.
[[nodiscard]] Placement place_window(const Rect& area, Size wanted, Size minimum, Size frame = kWindowFrameAllowance);

}  // namespace trovalen::shell
