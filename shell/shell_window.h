// A window of the application: one web view with its page, reporting its native events to the
// shell's window-event handler.
#pragma once

#include "shell/web_page.h"
#include "shell/window_events.h"

#include <QWebEngineView>
#include <string>
#include <string_view>

namespace trovalen::shell {

// Receives the windows' events on the UI thread.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Returns true when a close request must be prevented.
  virtual bool window_event(const std::string& label, const WindowEvent& event) = 0;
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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool report(const WindowEvent& event);

  std::string label_;
  ShellPage* page_ = nullptr;
  WindowHost* host_ = nullptr;
  bool closing_for_exit_ = false;
};

}  // namespace trovalen::shell
