// The shell's side of the floating dock's and the display window's window port: each call is
// carried out on the UI thread (at once when the caller already is that thread). A caller from
// another thread waits for the answer, unless the port is closed: from the exit on every call
// fails at once and every waiting caller is released, so that no worker stays blocked on a UI
// thread that no longer runs its loop.
#pragma once

#include "dock_float/window_port.h"

#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace trovalen::shell {

class Shell;
class ShellWindow;

class QtWindowPort final : public dock_float::WindowPort {
 public:
  explicit QtWindowPort(Shell* shell);

  // Refuses every later call and releases the waiting ones (on the UI thread, at the exit).
  void close();

  bool exists(std::string_view label) override;
  dock_float::WindowResult build(const dock_float::WindowSpec& spec) override;
  dock_float::WindowResult show(std::string_view label) override;
  dock_float::WindowResult unminimize(std::string_view label) override;
  dock_float::WindowResult destroy(std::string_view label) override;
  dock_float::WindowResult set_size(std::string_view label, dock_float::PixelSize size) override;
  dock_float::WindowResult set_position(std::string_view label, std::int32_t x, std::int32_t y) override;
  dock_float::WindowResult set_always_on_top(std::string_view label, bool on) override;
  dock_float::WindowResult set_ignore_mouse(std::string_view label, bool ignore) override;
  dock_float::WindowResult mute(std::string_view label) override;
  std::expected<dock_float::PixelSize, std::string> content_size(std::string_view label) override;
  std::expected<double, std::string> scale_factor(std::string_view label) override;
  std::expected<std::vector<dock_float::Monitor>, std::string> monitors() override;
  std::optional<dock_float::Monitor> primary_monitor() override;
  std::optional<dock_float::Monitor> current_monitor(std::string_view label) override;
  std::expected<std::uint64_t, std::string> native_handle(std::string_view label) override;
  std::expected<std::string, std::string> current_url(std::string_view label) override;
  dock_float::WindowResult navigate(std::string_view label, std::string_view url) override;
  dock_float::WindowResult run_script(std::string_view label, std::string_view script) override;
  dock_float::WindowResult emit_to(std::string_view label, std::string_view event, boost::json::value payload) override;
  dock_float::WindowResult register_shortcut(std::string_view shortcut) override;
  dock_float::WindowResult unregister_shortcut(std::string_view shortcut) override;

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  // Runs `work` on the UI thread and gives its result; `closed` when the port no longer runs work.
  template <class R>
  R on_ui(std::function<R()> work, R closed);

  dock_float::WindowResult with_window(std::string_view label, std::function<void(ShellWindow&)> change);

  QPointer<Shell> shell_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace trovalen::shell
