// The floating dock's controller: the one live copy of its preferences and of what is not saved
// (capture state, registered shortcut, pending geometry, the watch task), and the operations that
// open, lock, place and close its window through the shell's window port. Thread-safe: its two
// locks are never held together, nor across a call to the window port.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "base/locked.h"
#include "desktop_kit/stopped_page.h"
#include "desktop_kit/window_port.h"
#include "dock_float/placement.h"
#include "dock_float/prefs.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen {
class UiEvents;
}

namespace trovalen::dock_float {

inline constexpr std::string_view kDockWindow = "dock-float";
inline constexpr std::string_view kDockPage = "float.html";
inline constexpr std::uint32_t kDockWidth = 360;
inline constexpr std::uint32_t kDockHeight = 620;

enum class CaptureState { closed, hidden, visible, failed };
[[nodiscard]] std::string_view capture_state_text(CaptureState state) noexcept;

// The dock's state as the pages and the tray see it (the result of every dock command and the
// payload of "dock_float_state").
struct DockFloatStatus {
  bool open = false;
  bool locked = false;
  std::uint8_t opacity = 100;
  std::uint16_t zoom = 100;
  bool always_on_top = true;
  bool hide_from_capture = true;
  std::string shortcut{kDefaultShortcut};
  bool shortcut_active = false;
  std::optional<std::string> shortcut_error;
  CaptureState capture = CaptureState::closed;
  std::optional<std::string> capture_error;
  std::string dock_url;
  // While another program holds the overlay server's port (no dock address meanwhile): the
  // server's reason; the server tries again and the dock comes back once the port is free.
  std::optional<std::string> overlay_held;
  // Once the server stopped after a failure it does not come back from (no dock address until
  // the program starts again): the server's reason.
  std::optional<std::string> overlay_stopped;
  // With it, why in one key ("port_refused", "address_missing", "failed"): the window says what
  // the streamer can do about it.
  std::optional<std::string> overlay_stop_cause;
  // Whether the system can hide a window from captures at all: what the pages may promise.
  bool capture_supported = false;
  // The window's page ended again and again and the window was closed: « Ouvrir » makes a new
  // one (until then the Dock page says so).
  bool page_stopped = false;
};
[[nodiscard]] boost::json::value status_to_json(const DockFloatStatus& status);

// What is not saved.
struct DockFloatRuntime {
  std::optional<std::string> capture_error;
  std::optional<std::string> registered_shortcut;
  std::optional<std::string> shortcut_error;
  std::optional<async::CancellationToken> task_stop;
  std::optional<std::pair<std::int32_t, std::int32_t>> pending_position;
  std::optional<desktop_kit::PixelSize> pending_size;
  CaptureState capture = CaptureState::closed;
};

// The watch task's timings: how long after a move or a resize it saves the geometry, how many
// ticks between two probes of the overlay server while it does not answer (and until it first
// does), how long between two probes while it answers, and how long a probe waits.
struct WatchTimings {
  std::chrono::milliseconds tick{1000};
  int ticks_per_probe = 3;
  std::chrono::milliseconds idle_probe{60'000};
  std::chrono::milliseconds probe_timeout{800};
  // Told each probe's outcome (tests wait on it).
  std::function<void(bool reachable)> probed_for_testing;
};

struct DockFloatOptions {
  std::filesystem::path path;  // "dock-float.json"
  FloatPrefs prefs;            // as loaded and normalised
  UiEvents* ui = nullptr;
  // The overlay server's base address while it serves (empty included); nothing while it does
  // not (its port held by another program, or stopped).
  std::function<std::optional<std::string>()> overlay_base_url;
  // The server's reason while another program holds its port; nothing otherwise.
  std::function<std::optional<std::string>()> overlay_held;
  // The server's reason once it stopped for good; nothing otherwise.
  std::function<std::optional<std::string>()> overlay_stopped;
  // Its cause's key once it stopped for good; nothing otherwise.
  std::function<std::optional<std::string>()> overlay_stop_cause;
  // The overlay link code (read, or created and saved, on first use).
  std::function<std::string()> link_code;
  std::uint16_t overlay_port = 0;  // on 127.0.0.1, probed by the watch task
  boost::asio::any_io_executor executor;
  WatchTimings timings;
};

// The settings a page changes; an absent field keeps its preference.
struct FloatSettingsIn {
  std::optional<std::uint8_t> opacity;
  std::optional<std::uint16_t> zoom;
  std::optional<bool> always_on_top;
  std::optional<bool> hide_from_capture;
  std::optional<std::string> shortcut;
};

class DockFloat : public std::enable_shared_from_this<DockFloat> {
 public:
  explicit DockFloat(DockFloatOptions options);

  // The shell's windows; until then no window exists and opening fails.
  void attach_port(std::shared_ptr<desktop_kit::WindowPort> port);
  // Called with every published state, on the publishing thread.
  void add_state_listener(std::function<void(const DockFloatStatus&)> listener);

  [[nodiscard]] FloatPrefs copy_prefs() const;
  // Applies `change` to a copy, normalises it and writes the file when the result differs.
  void update_prefs(const std::function<void(FloatPrefs&)>& change);
  [[nodiscard]] DockFloatStatus snapshot();
  void emit_state();

  // Opens the window, or brings back the one that exists; "Fenêtre du dock non ouverte : …", also
  // when the window's page gave up while it opened.
  [[nodiscard]] std::expected<void, std::string> open();
  // Opens the window in a task when it was open at the last exit.
  void restore();
  void close();
  void set_locked(bool locked);
  void set_hide_from_capture(bool hide);
  // The settings of a page; the parser's message for a shortcut it refuses (nothing changed).
  [[nodiscard]] std::expected<void, std::string> set_settings(const FloatSettingsIn& settings);
  void reset_position();

  // The window's events (physical pixels).
  void record_position(std::int32_t x, std::int32_t y);
  void record_size(std::uint32_t width, std::uint32_t height);
  void flush_geometry();
  // Told of every move or resize recorded after the subscription (the watch task saves them).
  [[nodiscard]] async::ChangeSignal::Subscriber geometry_changes() const { return geometry_changed_.subscribe(); }
  // The overlay server does not serve now (its port held by another program, or stopped).
  [[nodiscard]] bool overlay_stopped() const;
  void on_destroyed();
  // The window's page ended again at once after being loaded again (the shell hid the window):
  // the window is closed, and the next opening makes a new one.
  void on_page_gave_up();
  void close_on_exit();
  // A global shortcut was pressed (its service text).
  void on_shortcut(std::string_view service_text);

  void register_shortcut();
  // Tells the dock page, and it alone, to reload ("dock_float_reload"); errors are dropped.
  void reload_page();
  [[nodiscard]] DockWorkArea work_area();

  [[nodiscard]] bool closing() const noexcept { return closing_.load(); }
  [[nodiscard]] DockFloatRuntime runtime_for_testing() const;

 private:
  [[nodiscard]] std::shared_ptr<desktop_kit::WindowPort> port() const;
  void apply_capture(desktop_kit::WindowPort& port, bool hide);
  void start_watch();

  DockFloatOptions options_;
  Locked<FloatPrefs> prefs_;
  Locked<DockFloatRuntime> runtime_;
  desktop_kit::StoppedPage stopped_page_;
  async::ChangeSignal geometry_changed_;
  std::atomic<bool> closing_{false};
  Locked<std::shared_ptr<desktop_kit::WindowPort>> port_;
  Locked<std::vector<std::function<void(const DockFloatStatus&)>>> listeners_;
};

}  // namespace trovalen::dock_float
