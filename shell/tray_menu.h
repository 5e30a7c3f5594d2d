// The notification-area icon's menu as plain data: its entries, their texts and states, what a
// choice or a click on the icon does, and the texts built from the live status and the floating
// dock's state. The native menu mirrors this model; without a tray host (no display) the model
// still works and the tests drive it directly. The model is used on the UI thread only.
#pragma once

#include "live_records/zeza_status.h"
#include "shell/dock_float_port.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {

class UiDispatcher;

inline constexpr std::string_view kTrayIconId = "trovalen";
inline constexpr std::string_view kTrayTooltip = "Trovalen ZEZA";

inline constexpr std::string_view kTrayOpen = "tray-open";
inline constexpr std::string_view kTrayStatus = "tray-status";
inline constexpr std::string_view kTrayDock = "tray-dock";
inline constexpr std::string_view kTrayDockClose = "tray-dock-close";
inline constexpr std::string_view kTrayQuit = "tray-quit";

// "Connexion au live : " and the state's words.
[[nodiscard]] std::string tray_status_text(const ZezaStatus& status);

// The dock entry's label for the dock's `open` and `locked` state and its shortcut.
[[nodiscard]] std::string dock_menu_label(bool open, bool locked, std::string_view shortcut);

// While the start's warnings wait for the main window to be shown (a start in the tray), the tray
// says that there is something to read: in its tooltip, its first entry and, where the desktop
// shows them, a notification. `waiting`: how many warnings; 0 gives the usual texts.
[[nodiscard]] std::string tray_tooltip_text(std::size_t waiting);
[[nodiscard]] std::string tray_open_text(std::size_t waiting);
[[nodiscard]] std::string tray_waiting_message(std::size_t waiting);

struct TrayEntry {
  std::string id;  // empty for separators
  std::string text;
  bool enabled = true;
  bool separator = false;
};

class TrayMenuModel {
 public:
  // The seven entries in display order: open, status (greyed), separator, dock, dock close
  // (enabled while the dock is open), separator, quit.
  TrayMenuModel(std::string status_text, const DockMenuState& dock);

  const std::vector<TrayEntry>& entries() const { return entries_; }
  [[nodiscard]] const TrayEntry* find(std::string_view id) const;

  // Change one entry; an error text when no entry has that id.
  std::expected<void, std::string> set_text(std::string_view id, std::string text);
  std::expected<void, std::string> set_enabled(std::string_view id, bool enabled);

  // Called with each changed entry (the native menu follows the model through it).
  void set_change_listener(std::function<void(const TrayEntry&)> listener);

  // The icon's tooltip; the native icon follows it through its listener.
  const std::string& tooltip() const { return tooltip_; }
  void set_tooltip_listener(std::function<void(const std::string&)> listener);

  // How many of the start's warnings wait for the main window (0: none): the tooltip and the open
  // entry say it.
  std::size_t waiting_notices() const { return waiting_; }
  void set_waiting_notices(std::size_t waiting);

 private:
  TrayEntry* find_mut(std::string_view id);

  std::vector<TrayEntry> entries_;
  std::function<void(const TrayEntry&)> listener_;
  std::string tooltip_ = std::string(kTrayTooltip);
  std::function<void(const std::string&)> tooltip_listener_;
  std::size_t waiting_ = 0;
};

// What choosing a menu entry does.
enum class TrayAction { none, show_main_window, quit, dock_toggle, dock_close };
[[nodiscard]] TrayAction tray_menu_action(std::string_view entry_id);

// How the icon was activated.
enum class TrayActivation { left_click, right_click, double_click, middle_click, other };
// Only a left click (released) brings the main window back; the right click opens the menu.
[[nodiscard]] bool tray_activation_shows_main(TrayActivation activation);

// What a tray action needs from the rest of the application.
struct TrayActionContext {
  std::function<void()> show_main_window;
  std::function<void()> request_exit;
  std::shared_ptr<DockFloatControl> dock;            // null while no dock controller is registered
  std::function<void(std::function<void()>)> spawn;  // runs work on the back end's runtime
};

// Carries out the action of a chosen entry.
void run_tray_action(TrayAction action, const TrayActionContext& ctx);

// A change the tray menu refused, in the log as "menu de la zone de notification : {}" (the menu
// itself shows nothing of it).
void warn_menu(const std::string& error);

// Posts the dock entries' update for one published dock state: the dock label and whether the
// close entry is enabled. Failures are logged through warn_menu.
void refresh_dock_entries(const DockMenuState& state, UiDispatcher& ui, std::shared_ptr<TrayMenuModel> menu);

}  // namespace trovalen::shell
