// What the floating dock and the display window ask of the desktop shell: build a window of the
// application, show, move, size and destroy it, let the mouse through it, list the monitors, give
// its native handle, push an event to its page, and the global shortcuts. The shell implements it
// on its UI thread; until it attaches one, no window exists. Every call is safe from any thread;
// the setters give the shell's error text when it refuses.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::desktop_kit {

// Physical pixels.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct Monitor {
  std::string name;
  PixelRect bounds;     // the whole monitor
  PixelRect work_area;  // without the panels and task bars
  double scale = 1.0;
  bool primary = false;
};

// A frameless, transparent tool window of an application page, shown without taking the focus.
struct WindowSpec {
  std::string label;
  std::string page;  // "float.html", or a full address
  std::string title;
  std::uint32_t width = 0;  // logical pixels
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
  bool always_on_top = true;
  bool resizable = true;
  // A web-view data folder of its own, where media play without a gesture; empty: the
  // application's.
  std::string profile_folder;
};

using WindowResult = std::expected<void, std::string>;

// The failure of registering a shortcut where the desktop has no global shortcuts at all (a
// Linux session without X11): not a shortcut taken by another application, and another choice
// would fail the same way.
inline constexpr std::string_view kShortcutsUnsupported = "raccourcis globaux indisponibles sur ce bureau (X11 requis)";

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual bool exists(std::string_view label) = 0;
  // Builds the window hidden.
  virtual WindowResult build(const WindowSpec& spec) = 0;
  virtual WindowResult show(std::string_view label) = 0;
  virtual WindowResult unminimize(std::string_view label) = 0;
  // A destruction, not a close request.
  virtual WindowResult destroy(std::string_view label) = 0;
  virtual WindowResult set_size(std::string_view label, PixelSize size) = 0;
  virtual WindowResult set_position(std::string_view label, std::int32_t x, std::int32_t y) = 0;
  virtual WindowResult set_always_on_top(std::string_view label, bool on) = 0;
  // Every click passes through the window to what lies below it.
  virtual WindowResult set_ignore_mouse(std::string_view label, bool ignore) = 0;
  // The page plays no sound.
  virtual WindowResult mute(std::string_view label) = 0;
  virtual std::expected<PixelSize, std::string> content_size(std::string_view label) = 0;
  virtual std::expected<double, std::string> scale_factor(std::string_view label) = 0;
  virtual std::expected<std::vector<Monitor>, std::string> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> current_monitor(std::string_view label) = 0;
  // The system's handle of the window (an X11 window id on Linux).
  virtual std::expected<std::uint64_t, std::string> native_handle(std::string_view label) = 0;
  // The address its page shows now.
  virtual std::expected<std::string, std::string> current_url(std::string_view label) = 0;
  virtual WindowResult navigate(std::string_view label, std::string_view url) = 0;
  // Runs a script in its page.
  virtual WindowResult run_script(std::string_view label, std::string_view script) = 0;
  // Pushes an event to the page of that window only.
  virtual WindowResult emit_to(std::string_view label, std::string_view event, boost::json::value payload) = 0;
  // The global-shortcut service, with the service's text of a shortcut ("Ctrl+Super+K").
  virtual WindowResult register_shortcut(std::string_view shortcut) = 0;
  virtual WindowResult unregister_shortcut(std::string_view shortcut) = 0;
};

}  // namespace trovalen::desktop_kit
