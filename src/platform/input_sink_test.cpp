// The X server's raw input read by the system sink, against a virtual X server started by the
// test: key and button events made with XTest reach the sink whichever window has the focus.
#include "platform/input_sink.h"

#include "fakes/virtual_display.h"

// gtest before the X11 headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::platform {
namespace {

using testing::VirtualDisplay;

struct Seen {
  std::mutex mutex;
  std::vector<std::string> reports;
  void add(std::string report) {
    std::lock_guard lock(mutex);
    reports.push_back(std::move(report));
  }
  std::vector<std::string> wait_for(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex);
        if (reports.size() >= count) return reports;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex);
    return reports;
  }
};

InputSinkEvents recorder(Seen& seen) {
  InputSinkEvents events;
  events.key = [&seen](const RawKeyReport& r) {
    seen.add((r.key_break ? "up " : "down ") + std::to_string(r.make_code) + (r.e0 ? " e0" : ""));
  };
  events.mouse = [&seen](const RawMouseReport& r) {
    seen.add("mouse " + std::to_string(r.button_flags) + " " + std::to_string(r.wheel_delta));
  };
  events.device_removed = [&seen] { seen.add("removed"); };
  return events;
}

TEST(XInputSink, ReadsKeysAndButtonsOfTheWholeScreen) {
  VirtualDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  testing::ScopedDisplay on_server(server.name());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto press = [&](unsigned keycode, bool down) {
    XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    XSync(display, False);
  };
  auto click = [&](unsigned button, bool down) {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XSync(display, False);
  };

  Seen seen;
  auto sink = system_input_sink();
  ASSERT_TRUE(sink->start(recorder(seen)));
  auto again = sink->start(recorder(seen));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "capture du clavier impossible : elle est déjà en cours");

  // A (evdev 30), right Control (97), the left button, one wheel notch down.
  press(38, true);
  EXPECT_EQ(sink->key_is_down(0x100 + 30), true);
  EXPECT_EQ(sink->key_is_down(0xA3), false);
  press(105, true);
  EXPECT_EQ(sink->key_is_down(0xA3), true);
  press(105, false);
  press(38, false);
  EXPECT_EQ(sink->key_is_down(0x100 + 30), false);
  click(1, true);
  EXPECT_EQ(sink->key_is_down(0x01), true);
  click(1, false);
  click(5, true);
  click(5, false);
  const std::vector<std::string> expected = {"down 30",   "down 29 e0", "up 29 e0",       "up 30",
                                             "mouse 1 0", "mouse 2 0",  "mouse 1024 -120"};
  EXPECT_EQ(seen.wait_for(expected.size()), expected);

  // Stopped, it reads nothing more; started again, it reads again.
  sink->stop();
  press(38, true);
  press(38, false);
  ASSERT_TRUE(sink->start(recorder(seen)));
  press(30, true);  // evdev 22: U
  auto reports = seen.wait_for(expected.size() + 1);
  ASSERT_EQ(reports.size(), expected.size() + 1);
  EXPECT_EQ(reports.back(), "down 22");
  press(30, false);
  sink->stop();
  XCloseDisplay(display);
}

TEST(XInputSink, WithoutADisplayItSaysWhy) {
  testing::ScopedDisplay no_display(std::nullopt);
  Seen seen;
  auto sink = system_input_sink();
  auto started = sink->start(recorder(seen));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "capture du clavier impossible : pas d'écran X (DISPLAY)");
  EXPECT_EQ(sink->key_is_down(0x100 + 30), std::nullopt);
  sink->stop();
}

}  // namespace
}  // namespace trovalen::platform
