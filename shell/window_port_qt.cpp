#include "shell/window_port_qt.h"

#include "base/json.h"
#include "platform/global_shortcuts.h"
#include "shell/desktop_shell.h"
#include "shell/qt_dispatcher.h"
#include "shell/qt_text.h"
#include "shell/shell_window.h"
#include "shell/web_page.h"

#include <fmt/format.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <optional>

namespace trovalen::shell {
namespace {

namespace dk = desktop_kit;

constexpr std::string_view kNoWindow = "fenêtre introuvable";
constexpr std::string_view kClosed = "l'application se ferme";

dk::WindowResult refused(std::string_view why) { return std::unexpected(std::string(why)); }

dk::PixelRect physical(const QRect& r, qreal ratio) {
  return {static_cast<std::int32_t>(std::lround(r.x() * ratio)), static_cast<std::int32_t>(std::lround(r.y() * ratio)),
          static_cast<std::uint32_t>(std::lround(r.width() * ratio)),
          static_cast<std::uint32_t>(std::lround(r.height() * ratio))};
}

dk::Monitor monitor_of(const QScreen* screen) {
  const qreal ratio = screen->devicePixelRatio();
  return {.name = utf8(screen->name()),
          .bounds = physical(screen->geometry(), ratio),
          .work_area = physical(screen->availableGeometry(), ratio),
          .scale = ratio,
          .primary = screen == QGuiApplication::primaryScreen()};
}

std::string shortcut_failure(const platform::PlatformError& error) {
  if (error.kind == platform::PlatformErrorKind::unsupported) {
    return std::string(dk::kShortcutsUnsupported);
  }
  return error.detail.empty() ? std::string("refusé par le système") : error.detail;
}

}  // namespace

QtWindowPort::QtWindowPort(Shell* shell) : shell_(shell) {}

void QtWindowPort::close() {
  std::lock_guard lock(gate_->mutex);
  gate_->closed = true;
  gate_->changed.notify_all();
}

template <class R>
R QtWindowPort::on_ui(std::function<R()> work, R closed) {
  {
    std::lock_guard lock(gate_->mutex);
    if (gate_->closed) return closed;
  }
  if (QtUiDispatcher::on_ui_thread()) return shell_ ? work() : closed;
  if (!shell_) return closed;
  struct Answer {
    bool done = false;
    std::optional<R> value;
  };
  auto answer = std::make_shared<Answer>();
  auto gate = gate_;
  auto posted = shell_->dispatcher()->post([work = std::move(work), answer, gate, guard = shell_]() mutable {
    std::optional<R> value;
    if (guard) value.emplace(work());
    std::lock_guard lock(gate->mutex);
    answer->value = std::move(value);
    answer->done = true;
    gate->changed.notify_all();
  });
  if (!posted) return closed;
  std::unique_lock lock(gate->mutex);
  gate->changed.wait(lock, [&] { return answer->done || gate->closed; });
  return answer->value ? std::move(*answer->value) : closed;
}

bool QtWindowPort::exists(std::string_view label) {
  return on_ui<bool>([this, label = std::string(label)] { return shell_->window(label) != nullptr; }, false);
}

dk::WindowResult QtWindowPort::build(const dk::WindowSpec& spec) {
  return on_ui<dk::WindowResult>(
      [this, spec]() -> dk::WindowResult {
        if (shell_->window(spec.label)) return {};
        if (!shell_->build_tool_window(spec)) return refused("fenêtre refusée par l'interface");
        return {};
      },
      refused(kClosed));
}

dk::WindowResult QtWindowPort::with_window(std::string_view label, std::function<void(ShellWindow&)> change) {
  return on_ui<dk::WindowResult>(
      [this, label = std::string(label), change = std::move(change)]() -> dk::WindowResult {
        ShellWindow* w = shell_->window(label);
        if (!w) return refused(kNoWindow);
        change(*w);
        return {};
      },
      refused(kClosed));
}

dk::WindowResult QtWindowPort::show(std::string_view label) {
  return with_window(label, [](ShellWindow& w) { w.show(); });
}

dk::WindowResult QtWindowPort::unminimize(std::string_view label) {
  return with_window(label, [](ShellWindow& w) {
    if (w.isMinimized()) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  });
}

dk::WindowResult QtWindowPort::destroy(std::string_view label) {
  return with_window(label, [](ShellWindow& w) { w.close_for_exit(); });
}

dk::WindowResult QtWindowPort::set_size(std::string_view label, dk::PixelSize size) {
  return with_window(label, [size](ShellWindow& w) {
    const qreal r = w.devicePixelRatioF();
    w.resize(static_cast<int>(std::lround(size.width / r)), static_cast<int>(std::lround(size.height / r)));
  });
}

dk::WindowResult QtWindowPort::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
  return with_window(label, [x, y](ShellWindow& w) {
    const qreal r = w.devicePixelRatioF();
    w.move(static_cast<int>(std::lround(x / r)), static_cast<int>(std::lround(y / r)));
  });
}

// A change of a window's flags hides it: it is shown again, still without taking the focus.
static void set_flag_kept_shown(ShellWindow& w, Qt::WindowType flag, bool on) {
  const bool visible = w.isVisible();
  w.setWindowFlag(flag, on);
  if (visible) w.show();
}

dk::WindowResult QtWindowPort::set_always_on_top(std::string_view label, bool on) {
  return with_window(label, [on](ShellWindow& w) { set_flag_kept_shown(w, Qt::WindowStaysOnTopHint, on); });
}

dk::WindowResult QtWindowPort::set_ignore_mouse(std::string_view label, bool ignore) {
  return with_window(label,
                     [ignore](ShellWindow& w) { set_flag_kept_shown(w, Qt::WindowTransparentForInput, ignore); });
}

dk::WindowResult QtWindowPort::mute(std::string_view label) {
  return with_window(label, [](ShellWindow& w) { w.set_page_audio_muted(true); });
}

std::expected<dk::PixelSize, std::string> QtWindowPort::content_size(std::string_view label) {
  using R = std::expected<dk::PixelSize, std::string>;
  return on_ui<R>(
      [this, label = std::string(label)]() -> R {
        ShellWindow* w = shell_->window(label);
        if (!w) return std::unexpected(std::string(kNoWindow));
        const qreal r = w->devicePixelRatioF();
        return dk::PixelSize{static_cast<std::uint32_t>(std::lround(w->width() * r)),
                             static_cast<std::uint32_t>(std::lround(w->height() * r))};
      },
      std::unexpected(std::string(kClosed)));
}

std::expected<double, std::string> QtWindowPort::scale_factor(std::string_view label) {
  using R = std::expected<double, std::string>;
  return on_ui<R>(
      [this, label = std::string(label)]() -> R {
        ShellWindow* w = shell_->window(label);
        if (!w) return std::unexpected(std::string(kNoWindow));
        return w->devicePixelRatioF();
      },
      std::unexpected(std::string(kClosed)));
}

std::expected<std::vector<dk::Monitor>, std::string> QtWindowPort::monitors() {
  using R = std::expected<std::vector<dk::Monitor>, std::string>;
  return on_ui<R>(
      []() -> R {
        std::vector<dk::Monitor> all;
        for (const QScreen* screen : QGuiApplication::screens()) all.push_back(monitor_of(screen));
        return all;
      },
      std::unexpected(std::string(kClosed)));
}

std::optional<dk::Monitor> QtWindowPort::primary_monitor() {
  using R = std::optional<dk::Monitor>;
  return on_ui<R>(
      []() -> R {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return std::nullopt;
        return monitor_of(screen);
      },
      std::nullopt);
}

std::optional<dk::Monitor> QtWindowPort::current_monitor(std::string_view label) {
  using R = std::optional<dk::Monitor>;
  return on_ui<R>(
      [this, label = std::string(label)]() -> R {
        ShellWindow* w = shell_->window(label);
        if (!w || !w->screen()) return std::nullopt;
        return monitor_of(w->screen());
      },
      std::nullopt);
}

std::expected<std::uint64_t, std::string> QtWindowPort::native_handle(std::string_view label) {
  using R = std::expected<std::uint64_t, std::string>;
  return on_ui<R>(
      [this, label = std::string(label)]() -> R {
        ShellWindow* w = shell_->window(label);
        if (!w) return std::unexpected(std::string(kNoWindow));
        return static_cast<std::uint64_t>(w->winId());
      },
      std::unexpected(std::string(kClosed)));
}

std::expected<std::string, std::string> QtWindowPort::current_url(std::string_view label) {
  return on_ui<std::expected<std::string, std::string>>(
      [this, label = std::string(label)]() -> std::expected<std::string, std::string> {
        ShellWindow* w = shell_->window(label);
        if (!w) return std::unexpected(std::string(kNoWindow));
        return utf8(w->url().toString());
      },
      std::unexpected(std::string(kClosed)));
}

dk::WindowResult QtWindowPort::navigate(std::string_view label, std::string_view url) {
  return with_window(label, [url = std::string(url)](ShellWindow& w) { w.load(QUrl(qs(url))); });
}

dk::WindowResult QtWindowPort::run_script(std::string_view label, std::string_view script) {
  return with_window(label, [script = std::string(script)](ShellWindow& w) { w.page()->runJavaScript(qs(script)); });
}

dk::WindowResult QtWindowPort::emit_to(std::string_view label, std::string_view event, boost::json::value payload) {
  return on_ui<dk::WindowResult>(
      [this, label = std::string(label), event = std::string(event),
       text = json::to_compact(payload)]() -> dk::WindowResult {
        ShellWindow* w = shell_->window(label);
        if (!w || !w->shell_page() || !w->shell_page()->bridge()) return refused(kNoWindow);
        w->shell_page()->bridge()->deliver(event, text);
        return {};
      },
      refused(kClosed));
}

dk::WindowResult QtWindowPort::register_shortcut(std::string_view shortcut) {
  return on_ui<dk::WindowResult>(
      [this, shortcut = std::string(shortcut)]() -> dk::WindowResult {
        platform::GlobalShortcuts* service = shell_->global_shortcuts();
        if (!service) return std::unexpected(std::string(dk::kShortcutsUnsupported));
        auto done = service->register_shortcut(shortcut);
        if (!done) return std::unexpected(shortcut_failure(done.error()));
        return {};
      },
      refused(kClosed));
}

dk::WindowResult QtWindowPort::unregister_shortcut(std::string_view shortcut) {
  return on_ui<dk::WindowResult>(
      [this, shortcut = std::string(shortcut)]() -> dk::WindowResult {
        platform::GlobalShortcuts* service = shell_->global_shortcuts();
        if (!service) return refused("raccourcis globaux indisponibles");
        auto done = service->unregister_shortcut(shortcut);
        if (!done) return std::unexpected(shortcut_failure(done.error()));
        return {};
      },
      refused(kClosed));
}

}  // namespace trovalen::shell
