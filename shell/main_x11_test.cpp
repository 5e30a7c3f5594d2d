// The main function of the shell tests that need a real X server: one application object on the xcb platform, over a
// virtual X server of their own (its own display number, so that parallel runs do not meet).
// Without Xvfb the application runs offscreen with DISPLAY unset, and the tests skip.
#include "fakes/virtual_display.h"
#include "platform/open_files.h"
#include "shell/app_scheme.h"
#include "shell/numeric_locale.h"
#include "shell/sanitizer_defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the program does, before the web engine starts (platform/open_files.h).
  trovalen::platform::raise_open_file_limit();
  trovalen::testing::VirtualDisplay server("1280x720x24");
  if (server.name().empty()) {
    std::fprintf(stderr, "Xvfb is not available: the X11 shell tests skip\n");
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else {
    setenv("DISPLAY", server.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  // No session of a desktop: Qt must not look for one's theme or input method. Nor may D-Bus,
  // without a session bus, start one over the X server (its accessibility bridge would wait on
  // that start): a bus address that leads nowhere fails at once, as with no X server at all.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("QT_IM_MODULE", "none", 1);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  trovalen::shell::register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int result = 0;
  {
    QApplication app(argc, argv);
    // As the program does (desktop_app.cpp).
    trovalen::shell::use_c_numbers();
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  return result;
}
