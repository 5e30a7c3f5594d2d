// The global shortcuts against a virtual X server: key presses made with XTest reach the handler
// whatever the lock keys, a combination another program holds is refused, and without a server
// registering is refused as unsupported.
#include "platform/global_shortcuts.h"

#include "fakes/virtual_display.h"
#include "fakes/wait_until.h"

// GoogleTest before Xlib: Xlib defines None as a macro, which would rename GoogleTest's own type.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <mutex>
#include <string>
#include <vector>

namespace trovalen::platform {
namespace {

using testing::ScopedDisplay;
using testing::VirtualDisplay;

struct Seen {
  std::mutex mutex;
  std::vector<std::string> events;
  std::size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return events;
  }
};

// Presses (and releases) the keys of `syms` in order, as a typist holding the first ones.
void chord(Display* display, std::initializer_list<KeySym> syms) {
  std::vector<KeyCode> codes;
  for (KeySym sym : syms) codes.push_back(XKeysymToKeycode(display, sym));
  for (KeyCode c : codes) XTestFakeKeyEvent(display, c, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
}

TEST(X11GlobalShortcuts, GrabbedChordsReachTheHandlerWhateverTheLockKeys) {
  VirtualDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  ScopedDisplay on_server(server.name());
  Display* typist = XOpenDisplay(nullptr);
  ASSERT_NE(typist, nullptr);

  Seen seen;
  auto shortcuts = make_global_shortcuts([&](std::string_view text, ShortcutState state) {
    std::lock_guard lock(seen.mutex);
    seen.events.push_back(std::string(text) + (state == ShortcutState::pressed ? " down" : " up"));
  });
  ASSERT_TRUE(shortcuts->register_shortcut("Ctrl+Shift+D"));
  ASSERT_TRUE(shortcuts->register_shortcut("Ctrl+Super+ArrowUp"));
  EXPECT_TRUE(shortcuts->is_registered("Ctrl+Shift+D"));
  EXPECT_FALSE(shortcuts->register_shortcut("Ctrl+Nothing"));

  chord(typist, {XK_Control_L, XK_Shift_L, XK_d});
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.all(), (std::vector<std::string>{"Ctrl+Shift+D down", "Ctrl+Shift+D up"}));

  // With Num Lock on the grab still holds; "Super" is the Windows key.
  chord(typist, {XK_Num_Lock});
  chord(typist, {XK_Control_L, XK_Super_L, XK_Up});
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen.all()[2], "Ctrl+Super+ArrowUp down");
  chord(typist, {XK_Num_Lock});

  // Another combination, or one given back, reaches nothing.
  ASSERT_TRUE(shortcuts->unregister_shortcut("Ctrl+Shift+D"));
  chord(typist, {XK_Control_L, XK_Shift_L, XK_d});
  chord(typist, {XK_Control_L, XK_Super_L, XK_Up});
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return seen.size() == 6; }));
  EXPECT_EQ(seen.all()[4], "Ctrl+Super+ArrowUp down");
  XCloseDisplay(typist);
}

TEST(X11GlobalShortcuts, AChordAnotherProgramHoldsIsRefused) {
  VirtualDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  ScopedDisplay on_server(server.name());
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_k), ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);

  auto shortcuts = make_global_shortcuts([](std::string_view, ShortcutState) {});
  auto taken = shortcuts->register_shortcut("Ctrl+Alt+K");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind, PlatformErrorKind::system);
  EXPECT_FALSE(shortcuts->is_registered("Ctrl+Alt+K"));
  XCloseDisplay(other);
  // Once the other program is gone the chord is free.
  EXPECT_TRUE(trovalen::testing::wait_until([&] { return shortcuts->register_shortcut("Ctrl+Alt+K").has_value(); }));
}

TEST(X11GlobalShortcuts, WithoutAnXServerEveryShortcutIsUnsupported) {
  ScopedDisplay none(std::nullopt);
  auto shortcuts = make_global_shortcuts([](std::string_view, ShortcutState) {});
  auto refused = shortcuts->register_shortcut("Ctrl+Shift+D");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, PlatformErrorKind::unsupported);
}

}  // namespace
}  // namespace trovalen::platform
