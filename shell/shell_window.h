// A window of the application: one web view with its page, reporting its native events to the
// shell's window-event handler.
#pragma once

#include "shell/web_page.h"
#include "shell/window_events.h"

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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool report(const WindowEvent& event);
  // Makes the window's page, its process's end watched.
  void make_page(QWebEngineProfile* profile);
  // The page's process ended (a crash of the engine, a kill when memory runs out): the window
  // would stay blank for good. The cause is logged and the page loaded again.
  void page_process_ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code);

  std::string label_;
  PageHost* pages_ = nullptr;
  ShellPage* page_ = nullptr;
  WindowHost* host_ = nullptr;
  bool closing_for_exit_ = false;
  PageRestarts restarts_;
  QPointer<QLabel> notice_;
};

}  // namespace trovalen::shell
