// The desktop shell: the application's windows and their pages, the embedded files, the bridge
// between pages and the back end, the tray, the main-window pause, and the setup, window and exit
// handlers that tie them to the back end. Lives on the UI thread; work from the back end reaches
// it only by posting.
#pragma once

#include "app/state_builder.h"
#include "async/cancellation_token.h"
#include "commands/command_table.h"
#include "commands/picked_folders.h"
#include "shell/app_scheme.h"
#include "shell/navigation_guard.h"
#include "shell/qt_dispatcher.h"
#include "shell/shell_ui_events.h"
#include "shell/shell_window.h"
#include "shell/tray_menu.h"
#include "shell/window_events.h"
#include "shell/window_placement.h"
#include "shell/window_sleep.h"
#include "updater/updater.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWebEngineProfile;

namespace trovalen {
namespace async {
class Runtime;
}
namespace platform {
class GlobalShortcuts;
}
namespace desktop_kit {
struct WindowSpec;
}
}  // namespace trovalen

namespace trovalen::shell {

class TrayIcon;
class DesktopNotifier;
class DockFloatControl;
class QtWindowPort;

struct ShellOptions {
  std::vector<std::string> args;  // the command line after the program's name
  async::Runtime* runtime = nullptr;
  async::CancellationToken token;      // the shared token: the setup step hands it to the back end
  std::filesystem::path web_data_dir;  // the web profile's storage (local storage, cache)
  // Whether the desktop has a notification area for the tray icon; none: ask the desktop (tests
  // stand in for one, since the offscreen platform never has it).
  std::optional<bool> notification_area;
  // The address of the bus where the desktop's notification service is; none: the session bus
  // (tests give a private one).
  std::optional<std::string> notifications_bus;
  // How long a desktop notification waits for the service's answer; none: the notifier's own
  // (tests give a short one).
  std::optional<std::chrono::milliseconds> notification_answer_limit;
  // Every web profile's HTTP cache in memory rather than on disk, for tests: the engine writes its
  // disk cache on threads of its own a while after the pages and the profile have gone, making the
  // cache's folder and every folder above it again, after the test has removed its folder.
  bool memory_http_cache_for_testing = false;
};

class Shell final : public QObject, public PageHost, public WindowHost, public WindowEffects {
  Q_OBJECT
 public:
  explicit Shell(ShellOptions options);
  ~Shell() override;

  // The setup step: builds the back end with `env` (whose UI events must be ui_events()), then
  // wires the main window's menu, the tray, the start mode and the main-window pause. An error
  // stops the start.
  std::expected<void, std::string> setup(const SetupEnv& env);

  // The exit: every window closes, then the event loop ends (the exit sequence follows once it
  // has). Further calls do nothing.
  void request_exit();
  // After the event loop: runs the exit sequence (token cancelled, stores saved).
  void run_exit_sequence();
  // The exit sequence when the windows are out of reach (the display's connection is lost):
  // nothing is asked of them, and the floating dock keeps its last place as at a normal exit.
  // Does nothing when the exit sequence ran already.
  void run_exit_sequence_without_windows();

  // Whether the pages asked for the program to be started again after the exit.
  bool restart_requested() const { return restart_requested_; }
  bool exit_requested() const { return exiting_; }

  // Un-minimises, shows and focuses the main window; recreates it when it was closed.
  void show_main_window();

  // Opens a window of the application on one of its pages (the floating dock and the display
  // window are opened this way by their feature); an existing window of that label is shown.
  ShellWindow* open_window(const std::string& label, std::string_view page_path);

  // Builds a frameless tool window that stays out of the task bar and shows without taking the
  // focus, with a transparent page (the floating dock and the display window); hidden.
  ShellWindow* build_tool_window(const desktop_kit::WindowSpec& spec);

  // The system-wide shortcuts (null when the shell has none).
  platform::GlobalShortcuts* global_shortcuts() const { return shortcuts_.get(); }

  // Registers the floating dock controller (the first registration wins).
  void register_dock_float(std::shared_ptr<DockFloatControl> dock);

  UiEvents& ui_events() { return *ui_events_; }
  std::shared_ptr<UiDispatcher> dispatcher() const { return dispatcher_; }
  NavigationGuard& guard() { return guard_; }
  QWebEngineProfile* profile() const { return profile_; }
  ShellWindow* window(std::string_view label) const;
  const std::shared_ptr<AppState>& state() const { return state_; }
  std::shared_ptr<TrayMenuModel> tray_menu() const { return tray_model_; }

  // Carries out a tray menu entry or an icon activation (what the native tray calls).
  void tray_entry_chosen(const std::string& id);
  void tray_activated(TrayActivation activation);

  // Test hook: every console line of every page.
  void set_console_listener_for_testing(std::function<void(const std::string& label, const QString& line)> f) {
    console_listener_ = std::move(f);
  }
  // Test hook: the console lines that pages wrote as errors.
  void set_console_error_listener_for_testing(std::function<void(const std::string& label, const QString& line)> f) {
    console_error_listener_ = std::move(f);
  }

  // PageHost
  const NavigationGuard& navigation_guard() const override { return guard_; }
  void run_command(const std::string& label, const std::string& name, boost::json::value args, Reply reply) override;
  bool command_allowed_in(const std::string& label, const std::string& name) const override;
  void run_shell_operation(const std::string& label, ShellOperation op, boost::json::value args, Reply reply,
                           Progress progress) override;
  void console_message(const std::string& label, const QString& message, bool error) override;

  // WindowHost
  bool window_event(const std::string& label, const WindowEvent& event) override;
  bool stopping() const override { return exiting_; }

  // WindowEffects
  void hide_window(std::string_view label) override;
  void desktop_notice(std::string_view text, std::function<void(bool said)> said) override;
  void emit_event(std::string_view name, boost::json::value payload) override;
  void check_main_window() override;

 private:
  ShellWindow* create_main_window();
  // The profile a tool window asks for: the application's, or one of its own per data folder.
  QWebEngineProfile* tool_profile(const desktop_kit::WindowSpec& spec);
  void disable_browser_menu(ShellWindow& window, bool allow_clipboard_read);
  void broadcast(const std::string& name, const std::string& payload);
  void build_tray();
  // The desktop's notifications, through the bus the options name (else the session bus).
  void make_notifier();
  void start_window_sleep();
  void open_dialog(const std::string& label, bool save, boost::json::value args, Reply reply);
  Reply on_ui(Reply reply);

  ShellOptions options_;
  async::Runtime& runtime_;
  async::CancellationToken token_;
  NavigationGuard guard_;
  QWebEngineProfile* profile_ = nullptr;
  std::map<std::string, QPointer<QWebEngineProfile>> tool_profiles_;
  AppSchemeHandler scheme_handler_;
  std::string overlay_view_key_;  // made for this run: how the overlay server knows these web views
  // The overlay server's port once it listens (0 before): the only place the key is sent to.
  std::shared_ptr<std::atomic<std::uint16_t>> overlay_port_ = std::make_shared<std::atomic<std::uint16_t>>(0);
  std::shared_ptr<QtUiDispatcher> dispatcher_;
  std::unique_ptr<ShellUiEvents> ui_events_;
  std::shared_ptr<commands::CommandContext> command_context_;
  // The folders this shell's folder dialog returned, per window: the only ones a page may then
  // hand to a command that takes a folder.
  std::shared_ptr<commands::PickedFolders> picked_folders_ = std::make_shared<commands::PickedFolders>();
  // The files its save dialog returned, the only ones the pages' commands may write.
  std::shared_ptr<commands::PickedFolders> saved_files_ = std::make_shared<commands::PickedFolders>();
  std::unique_ptr<QTranslator> qt_french_;  // Qt's own dialogs in French while the shell lives
  std::optional<updater::Updater> updater_;
  std::unique_ptr<platform::GlobalShortcuts> shortcuts_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<DockFloatControl> dock_;
  std::shared_ptr<QtWindowPort> window_port_;  // the floating dock's windows
  std::map<std::string, QPointer<ShellWindow>, std::less<>> windows_;
  std::shared_ptr<TrayMenuModel> tray_model_;
  std::unique_ptr<TrayIcon> tray_icon_;
  std::unique_ptr<DesktopNotifier> notifier_;  // made when a notice has no tray icon to go through
  QIcon icon_;
  MainWindowDrawing drawing_;
  bool minimized_ = false;
  bool set_up_ = false;  // window events reach the handler once the setup step has run
  bool exiting_ = false;
  bool notification_area_ = false;  // the tray icon can be shown, so a hidden window can come back
  bool exit_sequence_done_ = false;
  bool restart_requested_ = false;
  std::function<void(const std::string&, const QString&)> console_listener_;
  std::function<void(const std::string&, const QString&)> console_error_listener_;
};

// The application's icon, drawn once (the window icon and the tray's).
QIcon application_icon();

}  // namespace trovalen::shell
