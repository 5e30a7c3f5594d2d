// A connection whose X server goes away while one thread reads it and another owns it: the
// owner's close, or its next use, must return. The X library leaves such a display locked by the
// thread that met the loss (it expects the program to end there), and any later call on it from
// another thread waited for ever: the program hung at its end after a logout.
#include "fakes/virtual_display.h"
#include "platform/display_loss.h"
#include "platform/global_shortcuts.h"

// GoogleTest before Xlib (which the connection's header brings): Xlib defines None as a macro,
// which would rename GoogleTest's own type.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "platform/x11_connection_linux.h"
// clang-format on

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::platform {
namespace {

using namespace std::chrono_literals;
using testing::ScopedDisplay;
using testing::VirtualDisplay;

// Runs `f` on a thread of its own; false when it has not returned within `limit` (the thread is
// then left to its wait, and the test fails instead of hanging).
bool returns_within(std::function<void()> f, std::chrono::seconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> returned = done->get_future();
  std::thread([f = std::move(f), done] {
    f();
    done->set_value();
  }).detach();
  return returned.wait_for(limit) == std::future_status::ready;
}

// The loss met on a thread of its own, as a reader thread meets it: its wait for events ends on
// the closed socket, and the X library finds the loss on the next read. The thread stays until
// the object goes, so that the owner's calls are made on another thread (a thread started after
// it ended may be given the same identity, which the X library's lock would take for its own).
class LossMetElsewhere {
 public:
  explicit LossMetElsewhere(X11Connection& connection) {
    Display* display = connection.current();
    if (display == nullptr) return;
    std::promise<void> met;
    std::future<void> seen = met.get_future();
    reader_ = std::thread([&connection, display, &met, release = release_.get_future()] {
      while (!connection.lost()) {
        XPending(display);
        std::this_thread::sleep_for(10ms);
      }
      met.set_value();
      release.wait();
    });
    seen.wait();
  }
  ~LossMetElsewhere() {
    release_.set_value();
    if (reader_.joinable()) reader_.join();
  }
  LossMetElsewhere(const LossMetElsewhere&) = delete;
  LossMetElsewhere& operator=(const LossMetElsewhere&) = delete;

 private:
  std::promise<void> release_;
  std::thread reader_;
};

struct AfterTheLoss {
  const char* name;
  std::function<void(X11Connection& connection, const std::string& next_server)> owner_does;
};

TEST(X11Connection, StopFaultAServerLostOnAnotherThreadHeldTheOwnersCloseForEver) {
  const std::vector<AfterTheLoss> cases = {
      {"the owner closes it", [](X11Connection& connection, const std::string&) { connection.close(); }},
      {"the owner uses it again on the next server",
       [](X11Connection& connection, const std::string& next_server) {
         ScopedDisplay on_next(next_server);
         Display* display = connection.get();
         ASSERT_NE(display, nullptr);
         XSync(display, False);
         EXPECT_FALSE(connection.lost());
         EXPECT_EQ(connection.current(), display);
       }},
  };
  for (const AfterTheLoss& after : cases) {
    SCOPED_TRACE(after.name);
    VirtualDisplay next;
    auto server = std::make_unique<VirtualDisplay>();
    if (server->name().empty() || next.name().empty()) GTEST_SKIP() << "Xvfb is not available";
    ScopedDisplay on_server(server->name());
    auto connection = std::make_unique<X11Connection>();
    ASSERT_NE(connection->get(), nullptr);
    server->stop();
    LossMetElsewhere reader(*connection);
    ASSERT_TRUE(connection->lost());
    EXPECT_EQ(connection->current(), nullptr);
    X11Connection* owned = connection.release();
    EXPECT_TRUE(returns_within(
        [owned, &after, next_server = next.name()] {
          after.owner_does(*owned, next_server);
          delete owned;
        },
        20s));
  }
}

TEST(X11GlobalShortcuts, StopFaultTheServerLostWhileTheyListenedHeldTheirEndForEver) {
  auto server = std::make_unique<VirtualDisplay>();
  if (server->name().empty()) GTEST_SKIP() << "Xvfb is not available";
  ScopedDisplay on_server(server->name());
  auto shortcuts = make_global_shortcuts([](std::string_view, ShortcutState) {});
  ASSERT_TRUE(shortcuts->register_shortcut("Ctrl+Shift+D"));
  server->stop();
  // The reader thread wakes on the closed socket and meets the loss at once; a slower one leaves
  // the loss to the calls below, on this thread, which never hung.
  std::this_thread::sleep_for(300ms);
  GlobalShortcuts* owned = shortcuts.release();
  EXPECT_TRUE(returns_within(
      [owned] {
        // The shell gives its shortcuts back before it destroys them.
        EXPECT_TRUE(owned->unregister_shortcut("Ctrl+Shift+D"));
        EXPECT_FALSE(owned->is_registered("Ctrl+Shift+D"));
        EXPECT_FALSE(owned->register_shortcut("Ctrl+Alt+K"));
        delete owned;
      },
      20s));
}

// Whether a thread met the loss of the foreign display below.
std::atomic<bool> foreign_loss_met = false;

// Mended: a display the program does not open through X11Connection (the shell's, the web
// engine's) whose server goes away is met by one thread, which the program keeps in the handler
// until its stop has saved everything. The X library keeps that display locked for that thread,
// so the UI thread's next call on it (making the main window, XGetVisualInfo) waited for ever and
// the stop never came: the program stayed a minute after the display's end during its start.
// Given back, the other threads' calls on the display return at once.
TEST(ForeignDisplayLoss, StopFaultAThreadKeptInTheHandlerHeldTheDisplayForTheOthers) {
  auto server = std::make_unique<VirtualDisplay>();
  if (server->name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* display = XOpenDisplay(server->name().c_str());
  ASSERT_NE(display, nullptr);
  on_foreign_display_lost([] {
    release_lost_display();
    foreign_loss_met = true;
    // As the program's thread: it never leaves the handler (the X library would end the process).
    for (;;) std::this_thread::sleep_for(1h);
  });
  server->stop();
  std::thread([display] { XSync(display, False); }).detach();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!foreign_loss_met && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(foreign_loss_met) << "no thread met the loss";
  EXPECT_TRUE(returns_within(
      [display] {
        XVisualInfo wanted{};
        int count = 0;
        XFree(XGetVisualInfo(display, VisualNoMask, &wanted, &count));
        XSync(display, False);
      },
      20s));
  on_foreign_display_lost(nullptr);
}

}  // namespace
}  // namespace trovalen::platform
