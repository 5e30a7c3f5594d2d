// A window of the application: one web view with its page, reporting its native events to the
// shell's window-event handler.
#pragma once

#include "shell/web_page.h"
#include "shell/window_events.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWebEngineView>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::shell {

// Receives the windows' events on the UI thread.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Returns true when a close request must be prevented.
  virtual bool window_event(const std::string& label, const WindowEvent& event) = 0;
  // Whether the program is on its way out: a page whose process ends then is not loaded again.
  [[nodiscard]] virtual bool stopping() const { return false; }
};

// Whether a page whose process has just ended is loaded again: yes, unless it already was a
// moment ago (the page's process then ends at once, again and again: the window stops there).
class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  // How soon after a reload a new end counts as "again at once".
  static constexpr std::chrono::seconds kAgainAtOnce{30};

  [[nodiscard]] bool reload_after_end(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
  bool given_up_ = false;
};

// What the shell sets on a window's page beyond what the page itself is made with: kept by the
// window, so that a page made again after its process ended gets all of it (an unset one keeps
// the page's default).
struct PageSettings {
  std::optional<QColor> background;
  std::optional<bool> visible;
  std::optional<bool> audio_muted;
  // Reading the clipboard without a prompt (the interface's « Coller »).
  std::optional<bool> clipboard_read;
};

// What a window does once its page is not loaded again: the main window says it over the blank
// page; a window lying over the game or the stream hides, since a notice there would cover them.
enum class PageGivenUp { notice_in_window, hide_window };

class ShellWindow final : public QWebEngineView {
  Q_OBJECT
 public:
  ShellWindow(std::string label, QWebEngineProfile* profile, PageHost* pages, WindowHost* host);
  ~ShellWindow() override;

  const std::string& label() const { return label_; }
  ShellPage* shell_page() const { return page_; }

  // No more events reach the host (the shell is going away).
  void detach() { host_ = nullptr; }

  // Closes for good: no close-to-tray step.
  void close_for_exit();

  // The French notice shown over the page once it is not loaded again (null before).
  QLabel* page_ended_notice() const { return notice_; }

  // Each sets it on the page now and on every page made again after an end.
  void set_page_background(const QColor& colour);
  void set_page_visible(bool visible);
  void set_page_audio_muted(bool muted);
  void set_page_clipboard_read(bool allowed);
  const PageSettings& page_settings() const { return page_settings_; }

  void set_page_given_up(PageGivenUp what) { given_up_ = what; }
  // Whether its page's process ended again at once and the page is not loaded again.
  bool page_given_up() const { return page_gave_up_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool report(const WindowEvent& event);
  // Makes the window's page, its process's end watched, with the page settings applied.
  void make_page(QWebEngineProfile* profile);
  void apply_page_settings();
  // The page is not loaded again: said over it, or the window hidden.
  void give_up_page(const char* cause, int exit_code);
  // The page's process ended (a crash of the engine, a kill when memory runs out): the window
  // would stay blank for good. The cause is logged and the page loaded again.
  void page_process_ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code);

  std::string label_;
  PageHost* pages_ = nullptr;
  ShellPage* page_ = nullptr;
  WindowHost* host_ = nullptr;
  bool closing_for_exit_ = false;
  PageRestarts restarts_;
  PageSettings page_settings_;
  PageGivenUp given_up_ = PageGivenUp::notice_in_window;
  bool page_gave_up_ = false;
  QPointer<QLabel> notice_;
};

}  // namespace trovalen::shell
