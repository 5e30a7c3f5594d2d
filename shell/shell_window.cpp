#include "shell/shell_window.h"

#include "base/logging.h"

#include <QCloseEvent>
#include <QColor>
#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cmath>

namespace trovalen::shell {
namespace {

constexpr auto shell_window_log = logging::logger<"trovalen_app">;

const char* termination_cause(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus: return "fin sans erreur";
    case QWebEnginePage::AbnormalTerminationStatus: return "fin en erreur";
    case QWebEnginePage::CrashedTerminationStatus: return "plantage";
    case QWebEnginePage::KilledTerminationStatus: return "tué par le système, peut-être faute de mémoire";
  }
  return "cause inconnue";
}

}  // namespace

bool PageRestarts::reload_after_end(Clock::time_point now) {
  if (given_up_) return false;
  if (last_reload_ && now - *last_reload_ < kAgainAtOnce) {
    given_up_ = true;
    return false;
  }
  last_reload_ = now;
  return true;
}

ShellWindow::ShellWindow(std::string label, QWebEngineProfile* profile, PageHost* pages, WindowHost* host)
    : label_(std::move(label)), pages_(pages), host_(host) {
  make_page(profile);
}

void ShellWindow::make_page(QWebEngineProfile* profile) {
  page_ = new ShellPage(profile, label_, pages_, this);
  setPage(page_);
  apply_page_settings();
  // The engine shows the page again of its own accord when the parts of its view are made (a page
  // that loads in a window shown minimised): the shell's word on whether it is drawn holds.
  connect(page_, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
    if (visible && page_settings_.visible == false) page_->setVisible(false);
  });
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
            page_process_ended(status, exit_code);
          });
}

void ShellWindow::apply_page_settings() {
  const PageSettings& s = page_settings_;
  if (s.background) page_->setBackgroundColor(*s.background);
  if (s.visible) page_->setVisible(*s.visible);
  if (s.audio_muted) page_->setAudioMuted(*s.audio_muted);
  if (s.clipboard_read) {
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, *s.clipboard_read);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, *s.clipboard_read);
  }
}

void ShellWindow::set_page_background(const QColor& colour) {
  page_settings_.background = colour;
  page_->setBackgroundColor(colour);
}

void ShellWindow::set_page_visible(bool visible) {
  page_settings_.visible = visible;
  page_->setVisible(visible);
}

void ShellWindow::set_page_audio_muted(bool muted) {
  page_settings_.audio_muted = muted;
  page_->setAudioMuted(muted);
}

void ShellWindow::set_page_clipboard_read(bool allowed) {
  page_settings_.clipboard_read = allowed;
  apply_page_settings();
}

void ShellWindow::page_process_ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
  // On the way out (the windows close, a logout ends every process of the session), nothing is
  // loaded again.
  if (closing_for_exit_ || !host_ || host_->stopping()) return;
  const char* cause = termination_cause(status);
  if (restarts_.reload_after_end(PageRestarts::Clock::now())) {
    shell_window_log().warn("fenêtre {} : le processus de sa page s'est terminé ({} ; code {}) : page rechargée",
                            label_, cause, exit_code);
    // A new page, not a reload of this one: the engine gives the process it starts again for the
    // same page neither the profile's scripts (the shell's client) nor the channel's transport,
    // and the page would come back without its bridge. The new page gets the settings the shell
    // gave this one.
    ShellPage* ended = page_;
    const QUrl url = ended->url();
    make_page(ended->profile());
    // The ended page is inside its own signal here: it goes once that has returned.
    ended->disconnect(this);
    ended->deleteLater();
    page_->load(url);
    return;
  }
  give_up_page(cause, exit_code);
}

void ShellWindow::give_up_page(const char* cause, int exit_code) {
  if (page_gave_up_) return;
  page_gave_up_ = true;
  if (given_up_ == PageGivenUp::hide_window) {
    shell_window_log().error(
        "fenêtre {} : le processus de sa page s'est encore terminé aussitôt après son rechargement ({} ; code {}) : "
        "elle n'est plus rechargée et la fenêtre est masquée",
        label_, cause, exit_code);
    // Over the game and the stream, a notice would hide them: the window goes out of sight and
    // its feature, told, says it in the main window.
    hide();
    WindowEvent gave_up;
    gave_up.kind = WindowEventKind::page_gave_up;
    report(gave_up);
    return;
  }
  shell_window_log().error(
      "fenêtre {} : le processus de sa page s'est encore terminé aussitôt après son rechargement ({} ; code {}) : "
      "elle n'est plus rechargée",
      label_, cause, exit_code);
  // Said over the blank page, in the window itself: the page cannot say it any more.
  notice_ = new QLabel(QString::fromUtf8("La page de cette fenêtre s'est arrêtée plusieurs fois de suite et n'a pas pu "
                                         "revenir (son processus : %1). Redémarrer Trovalen ZEZA peut la ramener.")
                           .arg(QString::fromUtf8(cause)),
                       this);
  notice_->setObjectName(QStringLiteral("page-ended-notice"));
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setMargin(24);
  notice_->setAutoFillBackground(true);
  notice_->setGeometry(rect());
  notice_->show();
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
  if (notice_) notice_->setGeometry(rect());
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
