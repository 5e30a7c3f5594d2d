// The shell's side of the floating dock's and the display window's window port: each call is
// carried out on the UI thread (at once when the caller already is that thread). A caller from
// another thread waits for the answer, unless the port is closed: from the exit on every call
// fails at once and every waiting caller is released, so that no worker stays blocked on a UI
// thread that no longer runs its loop.
#pragma once

#include "desktop_kit/window_port.h"

#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace trovalen::shell {

class Shell;
class ShellWindow;

class QtWindowPort final : public desktop_kit::WindowPort {
 public:
  explicit QtWindowPort(Shell* shell);

  // Refuses every later call and releases the waiting ones (on the UI thread, at the exit).
  void close();

  bool exists(std::string_view label) override;
  desktop_kit::WindowResult build(const desktop_kit::WindowSpec& spec) override;
  desktop_kit::WindowResult show(std::string_view label) override;
  desktop_kit::WindowResult unminimize(std::string_view label) override;
  desktop_kit::WindowResult destroy(std::string_view label) override;
  desktop_kit::WindowResult set_size(std::string_view label, desktop_kit::PixelSize size) override;
  desktop_kit::WindowResult set_position(std::string_view label, std::int32_t x, std::int32_t y) override;
  desktop_kit::WindowResult set_always_on_top(std::string_view label, bool on) override;
  desktop_kit::WindowResult set_ignore_mouse(std::string_view label, bool ignore) override;
  desktop_kit::WindowResult mute(std::string_view label) override;
  std::expected<desktop_kit::PixelSize, std::string> content_size(std::string_view label) override;
  std::expected<double, std::string> scale_factor(std::string_view label) override;
  std::expected<std::vector<desktop_kit::Monitor>, std::string> monitors() override;
  std::optional<desktop_kit::Monitor> primary_monitor() override;
  std::optional<desktop_kit::Monitor> current_monitor(std::string_view label) override;
  std::expected<std::uint64_t, std::string> native_handle(std::string_view label) override;
  std::expected<std::string, std::string> current_url(std::string_view label) override;
  desktop_kit::WindowResult navigate(std::string_view label, std::string_view url) override;
  desktop_kit::WindowResult run_script(std::string_view label, std::string_view script) override;
  desktop_kit::WindowResult emit_to(std::string_view label, std::string_view event,
                                    boost::json::value payload) override;
  desktop_kit::WindowResult register_shortcut(std::string_view shortcut) override;
  desktop_kit::WindowResult unregister_shortcut(std::string_view shortcut) override;

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  // Runs `work` on the UI thread and gives its result; `closed` when the port no longer runs work.
  template <class R>
  R on_ui(std::function<R()> work, R closed);

  desktop_kit::WindowResult with_window(std::string_view label, std::function<void(ShellWindow&)> change);

  QPointer<Shell> shell_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace trovalen::shell
