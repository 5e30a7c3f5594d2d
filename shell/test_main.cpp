// The shell tests run under one application object on the offscreen platform; the tests of the
// Qt-free pieces do not use it.
#include "platform/open_files.h"
#include "shell/app_scheme.h"
#include "shell/numeric_locale.h"
#include "shell/sanitizer_defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // As the program does, before the web engine starts (platform/open_files.h).
  trovalen::platform::raise_open_file_limit();
  // No notice of a case reaches the desktop's own notification service: the cases that look at
  // them give a private bus of their own.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/trovalen-shell-tests-bus", 1);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  trovalen::shell::register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // As the program does (desktop_app.cpp).
  trovalen::shell::use_c_numbers();
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
