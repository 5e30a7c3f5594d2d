// A client of the tests' X server of its own, as another program on the desktop: it types with
// XTest and reads what the server knows of a window. The X11 headers stay in its own file (their
// macros clash with Qt's names).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::shell::testing {

class XClient {
 public:
  XClient();  // on the display DISPLAY names
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Presses (and releases) the keys named by `keys` (X key names: "Control_L", "d") in order, as a
  // typist holding the first ones.
  void chord(std::initializer_list<std::string_view> keys);
  // Presses the key named `key` and leaves it down (the server repeats it as it would a held key),
  // until `release`.
  void press(std::string_view key);
  void release(std::string_view key);
  // Gives the server's keyboard to the window, as a click on it would under a window manager.
  void focus(std::uint64_t window);
  // The number of rectangles of the window's input region: none when every click goes through.
  int input_rectangles(std::uint64_t window);
  // The window's size as the server has it ({0, 0} for no such window).
  std::pair<int, int> size_of(std::uint64_t window);
  std::pair<int, int> screen_size();
  // Moves the window as a window manager would for the streamer's drag.
  void move(std::uint64_t window, int left, int top);
  // Where the window's top left corner is on the screen, as the server has it ({0, 0} for no such
  // window).
  std::pair<int, int> position_of(std::uint64_t window);
  // The top-level windows on screen (mapped) whose title is `title`, as the server has them.
  std::vector<std::uint64_t> shown_windows_titled(std::string_view title);

 private:
  void* display_;
};

}  // namespace trovalen::shell::testing
