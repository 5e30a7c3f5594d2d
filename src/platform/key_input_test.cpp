// The XTest key input against a virtual X server started by the test: a window of this process
// takes the focus and records the key events it receives.
#include "platform/key_input.h"

#include "fakes/virtual_display.h"

// gtest before the X11 headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::platform {
namespace {

using testing::VirtualDisplay;

TEST(XTestKeyInput, SendsKeysToTheFocusedWindowAndNamesItsProgram) {
  VirtualDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  testing::ScopedDisplay on_server(server.name());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
  unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
  XMapRaised(display, window);
  XSync(display, False);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);

  auto input = system_key_input();
  auto focused = input->focused_process_name();
  ASSERT_TRUE(focused) << focused.error().detail;
  EXPECT_EQ(*focused, std::filesystem::read_symlink("/proc/self/exe").filename().string());

  // Left Ctrl, then C, then up in reverse order.
  for (auto [code, down] : std::vector<std::pair<std::uint16_t, bool>>{
           {0x1D, true}, {0x2E, true}, {0x2E, false}, {0x1D, false}, {0xC8, true}, {0xC8, false}}) {
    ASSERT_TRUE(input->key_event(code, down));
  }
  std::vector<std::pair<KeySym, bool>> seen;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.size() < 6 && std::chrono::steady_clock::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress || event.type == KeyRelease) {
        seen.emplace_back(XLookupKeysym(&event.xkey, 0), event.type == KeyPress);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(
      seen,
      (std::vector<std::pair<KeySym, bool>>{
          {XK_Control_L, true}, {XK_c, true}, {XK_c, false}, {XK_Control_L, false}, {XK_Up, true}, {XK_Up, false}}));
  EXPECT_FALSE(input->key_event(0x7F, true));  // no key of the table
  XCloseDisplay(display);
}

TEST(XTestKeyInput, WithoutADisplayItIsUnsupported) {
  testing::ScopedDisplay no_display(std::nullopt);
  auto input = system_key_input();
  auto sent = input->key_event(0x1E, true);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind, PlatformErrorKind::unsupported);
  EXPECT_FALSE(input->focused_process_name());
}

}  // namespace
}  // namespace trovalen::platform
