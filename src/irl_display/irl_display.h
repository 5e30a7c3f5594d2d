// The IRL display's controller: the live copy of its preferences and the operations that switch
// the display window on and off, place it on its monitor and empty it, through the shell's
// window port. Switch-ons follow one another (a command and the start-up restore at once make
// one IRL screen and one window); the preferences lock is never held across a window call, and
// the calls block only a worker of the blocking pool, released by the port at the exit.
#pragma once

#include "base/locked.h"
#include "desktop_kit/link_base.h"
#include "desktop_kit/stopped_page.h"
#include "desktop_kit/window_port.h"
#include "irl_display/prefs.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class UiEvents;
}

namespace trovalen::screens {
class ScreensStore;
struct Screen;
}  // namespace trovalen::screens

namespace trovalen::irl_display {

inline constexpr std::string_view kIrlWindow = "irl-display";
inline constexpr std::string_view kIrlTitle = "Affichage IRL - Trovalen ZEZA";
inline constexpr std::string_view kIrlScreenName = "Affichage IRL";
inline constexpr std::string_view kIrlProfileFolder = "EBWebView-irl";
inline constexpr std::string_view kIrlStateEvent = "irl_display_state";

struct IrlStatus {
  bool on = false;
  bool open = false;
  std::uint64_t monitor = 0;
  std::optional<std::string> screen_id;
  std::uint64_t screen_pages = 0;
  // The window's page ended again and again and the window was closed: switching the display
  // on makes a new one (until then the IRL page says so, and shows its switch off).
  bool page_stopped = false;
  // Why the start-up restore did not switch the display back on, as the IRL page says it;
  // nothing once the streamer switches it on or off, or it opens.
  std::optional<std::string> restore_error;
  // The overlay server does not serve (it reports an error or has no address): an open window
  // has nothing to show.
  bool overlay_stopped = false;
  // Why, as the server's status says it.
  std::optional<std::string> overlay_error;
  // Switched on while the server did not serve yet (its port held by another program): the
  // window opens once it serves.
  bool waiting_overlay = false;
  // The open window shows an address whose link code is no longer the one in force: the server
  // refuses its page and its feed, and the window shows nothing new.
  bool code_refused = false;
  friend bool operator==(const IrlStatus&, const IrlStatus&) = default;
};
[[nodiscard]] boost::json::value status_to_json(const IrlStatus& status);

struct IrlDisplayOptions {
  std::filesystem::path path;  // "irl-display.json"
  IrlPrefs prefs;
  std::shared_ptr<screens::ScreensStore> screens;
  // Whether the overlay server serves, and its base address then.
  std::function<desktop_kit::OverlayServing()> overlay;
  std::function<std::string()> link_code;
  // The application's own local data folder, where the window keeps its web-view data.
  std::optional<std::filesystem::path> app_local_data_dir;
  UiEvents* ui = nullptr;
  boost::asio::any_io_executor executor;  // the restore task
  boost::asio::any_io_executor blocking;  // the window calls of the restore and of a late opening
};

class IrlDisplay : public std::enable_shared_from_this<IrlDisplay> {
 public:
  explicit IrlDisplay(IrlDisplayOptions options);

  // The shell's windows; until then no window exists and switching on fails.
  void attach_port(std::shared_ptr<desktop_kit::WindowPort> port);

  [[nodiscard]] IrlPrefs prefs_snapshot() const;
  [[nodiscard]] std::vector<MonitorInfo> monitors() const;

  // Switches the display on (the IRL screen made when missing, the window built or brought to
  // the IRL screen's page and placed) or off; the status, emitted, or the French error (also when
  // the window's page gave up while it opened). What the start-up restore reported goes. While
  // the overlay server does not serve yet, the display is on and waits: its window opens once
  // the server serves (`on_overlay_serving`), never on a port the server does not hold.
  [[nodiscard]] std::expected<IrlStatus, std::string> open(bool on);
  // Destroys the window when it exists.
  void close_window();
  // The status; destroys the window when the IRL screen went away.
  [[nodiscard]] IrlStatus build_status();
  // Builds the status and pushes it to every page as "irl_display_state".
  IrlStatus emit_state();
  // Saves the monitor at that index (with its name) and places the window there when it is open.
  [[nodiscard]] std::expected<IrlStatus, std::string> set_monitor(std::uint64_t index);
  // Empties the IRL screen's queue and what it shows, and reloads its page.
  [[nodiscard]] std::expected<IrlStatus, std::string> wipe();

  // The window's page ended again at once after being loaded again (the shell hid the window):
  // the window is closed; the display stays on, and the next switch makes a new window.
  void on_page_gave_up();

  // The overlay server serves now: a display switched on while it did not opens (in a task of
  // the blocking pool; a failure is logged, kept in the status for the IRL page and emitted).
  void on_overlay_serving();

  // The overlay link code was renewed: an open window is brought to its page at the new address,
  // and the status emitted. Called on a worker of the blocking pool (it waits for the window).
  void on_link_code_renewed();

  // Starts the restore task when the display was on at the last exit.
  void restore();
  // Switches on once, or waits for the overlay server that does not serve yet (a failure is
  // logged, kept in the status for the IRL page and emitted).
  boost::asio::awaitable<std::expected<IrlStatus, std::string>> restore_task();

  // The page of a screen on the overlay server, or the French error.
  [[nodiscard]] std::expected<std::string, std::string> page_address(std::string_view screen_id) const;

 private:
  [[nodiscard]] std::shared_ptr<desktop_kit::WindowPort> port() const;
  [[nodiscard]] desktop_kit::OverlayServing overlay() const;
  // The late opening, once the server serves.
  void open_when_served();

  // The switch itself, under `open_mutex_`.
  [[nodiscard]] std::expected<IrlStatus, std::string> switch_to(bool on);
  // The restore's switch-on: its failure is kept for the status.
  [[nodiscard]] std::expected<IrlStatus, std::string> reopen();
  void update_prefs(const std::function<void(IrlPrefs&)>& change);
  [[nodiscard]] std::expected<std::string, std::string> irl_screen_id();
  void place(desktop_kit::WindowPort& port, const MonitorInfo& monitor);

  IrlDisplayOptions options_;
  mutable std::mutex prefs_mutex_;
  IrlPrefs prefs_;
  std::mutex open_mutex_;  // one switch at a time
  desktop_kit::StoppedPage stopped_page_;
  Locked<std::optional<std::string>> restore_error_;
  // Switched on while the overlay server did not serve: the window opens once it does. Set before
  // the server is asked, so that a server starting meanwhile finds it set.
  std::atomic<bool> waiting_overlay_{false};
  Locked<std::shared_ptr<desktop_kit::WindowPort>> port_;
  // The address the window was last given (built on, or brought to), so that the status says
  // when its link code is no longer the one in force.
  Locked<std::string> given_address_;
};

}  // namespace trovalen::irl_display
