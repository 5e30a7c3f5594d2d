#include "shell/shell_window.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <cmath>

namespace trovalen::shell {

ShellWindow::ShellWindow(std::string label, QWebEngineProfile* profile, PageHost* pages, WindowHost* host)
    : label_(std::move(label)), host_(host) {
  page_ = new ShellPage(profile, label_, pages, this);
  setPage(page_);
}

ShellWindow::~ShellWindow() {
  WindowEvent destroyed;
  destroyed.kind = WindowEventKind::destroyed;
  report(destroyed);
  // The page goes before the view that shows it.
  delete page_;
}

bool ShellWindow::report(const WindowEvent& event) { return host_ && host_->window_event(label_, event); }

void ShellWindow::close_for_exit() {
  closing_for_exit_ = true;
  close();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
  WindowEvent close_requested;
  close_requested.kind = WindowEventKind::close_requested;
  if (!closing_for_exit_ && report(close_requested)) {
    event->ignore();
    return;
  }
  event->accept();
}

void ShellWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  const qreal ratio = devicePixelRatioF();
  WindowEvent resized;
  resized.kind = WindowEventKind::resized;
  resized.width = static_cast<std::uint32_t>(std::lround(event->size().width() * ratio));
  resized.height = static_cast<std::uint32_t>(std::lround(event->size().height() * ratio));
  report(resized);
}

void ShellWindow::moveEvent(QMoveEvent* event) {
  QWebEngineView::moveEvent(event);
  const qreal ratio = devicePixelRatioF();
  WindowEvent moved;
  moved.kind = WindowEventKind::moved;
  moved.x = static_cast<std::int32_t>(std::lround(event->pos().x() * ratio));
  moved.y = static_cast<std::int32_t>(std::lround(event->pos().y() * ratio));
  report(moved);
}

void ShellWindow::showEvent(QShowEvent* event) {
  QWebEngineView::showEvent(event);
  // What can be seen changed: the pause check runs at once (nothing polls for it).
  WindowEvent shown;
  shown.kind = WindowEventKind::shown_or_hidden;
  report(shown);
}

void ShellWindow::hideEvent(QHideEvent* event) {
  QWebEngineView::hideEvent(event);
  WindowEvent hidden;
  hidden.kind = WindowEventKind::shown_or_hidden;
  report(hidden);
}

void ShellWindow::changeEvent(QEvent* event) {
  QWebEngineView::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    WindowEvent focus;
    focus.kind = WindowEventKind::focus_changed;
    focus.focused = isActiveWindow();
    report(focus);
  } else if (event->type() == QEvent::WindowStateChange) {
    // Minimising or restoring changes what can be seen: the pause check runs at once.
    WindowEvent resized;
    resized.kind = WindowEventKind::resized;
    resized.width = static_cast<std::uint32_t>(std::lround(width() * devicePixelRatioF()));
    resized.height = static_cast<std::uint32_t>(std::lround(height() * devicePixelRatioF()));
    report(resized);
  }
}

}  // namespace trovalen::shell
