// The floating dock and the IRL display in the real shell on a virtual X server, with the real
// back end: a locked dock lets the X server's clicks through its window and the grabbed global
// shortcut, pressed on the server's keyboard, unlocks it; the IRL display covers the server's
// screen and a test of a picture of the IRL screen plays in it.
#include "base/json.h"
#include "dock_float/dock_float.h"
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/web_page.h"
#include "shell/x11_client_for_test.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>

namespace trovalen::shell {
namespace x11_e2e {
namespace {

using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using testing::XClient;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// A decodable 2 × 2 picture (red, transparent-free).
const std::string kRedPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06\x00\x00"
    "\x00\x72\xb6\x0d\x24\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x84\x19\x60\x0c\x00\x47\xca"
    "\x07\xf9\x67\x59\x6e\xb7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

bool on_x_server() { return std::getenv("DISPLAY") != nullptr && QGuiApplication::platformName() == "xcb"; }

TEST(ToolWindowsOnX11, ALockedDockLetsClicksThroughAndTheGrabbedShortcutUnlocksIt) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  XClient typist;
  ASSERT_TRUE(typist.ok());

  const std::string opened = run.settle(main->page(), "window.__TROVALEN__.invoke('dock_float_open', {})");
  ASSERT_TRUE(opened.starts_with("ok:")) << opened;
  auto status = json::parse_strict(opened.substr(3));
  ASSERT_TRUE(status);
  // On an X server the shortcut is grabbed: no error to show.
  EXPECT_EQ(status->at("shortcut_error"), nullptr) << opened;
  ShellWindow* dock = run.shell->window("dock-float");
  ASSERT_NE(dock, nullptr);
  ASSERT_TRUE(
      wait_until([&] { return dock->isVisible() && dock->windowHandle() && dock->windowHandle()->isExposed(); }));
  EXPECT_GT(typist.input_rectangles(dock->winId()), 0) << "an unlocked dock takes the clicks";

  // Locked from the main window: the server sends every click through the window.
  ASSERT_TRUE(run.settle(main->page(), "window.__TROVALEN__.invoke('dock_float_set_locked', {locked: true})")
                  .starts_with("ok:"));
  ASSERT_TRUE(wait_until([&] { return dock->windowFlags().testFlag(Qt::WindowTransparentForInput); }));
  EXPECT_TRUE(wait_until([&] { return dock->isVisible() && typist.input_rectangles(dock->winId()) == 0; }));

  // The default shortcut, typed with Num Lock on, unlocks it; typed again, it locks it again.
  typist.chord({"Num_Lock"});
  typist.chord({"Control_L", "Shift_L", "d"});
  EXPECT_TRUE(wait_until([&] { return !dock->windowFlags().testFlag(Qt::WindowTransparentForInput); }));
  EXPECT_TRUE(wait_until([&] { return dock->isVisible() && typist.input_rectangles(dock->winId()) > 0; }));
  EXPECT_TRUE(wait_until([&] {
    return run.settle(main->page(), "window.__TROVALEN__.invoke('dock_float_status', {})").find("\"locked\":false") !=
           std::string::npos;
  }));
  typist.chord({"Control_L", "Shift_L", "d"});
  EXPECT_TRUE(wait_until([&] { return dock->isVisible() && typist.input_rectangles(dock->winId()) == 0; }));
  typist.chord({"Num_Lock"});

  run.stop([&run] {
    QTimer::singleShot(0, run.shell.get(), [&run] { run.shell->state()->dock_float->close_on_exit(); });
    EXPECT_TRUE(wait_until([&] { return run.shell->window("dock-float") == nullptr; }));
  });
}

TEST(ToolWindowsOnX11, TheIrlDisplayCoversTheScreenAndATestOfAPicturePlaysInIt) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  write_file(dir / "rouge.png", kRedPng);
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  XClient observer;
  ASSERT_TRUE(observer.ok());

  const std::string monitors = run.settle(main->page(), "window.__TROVALEN__.invoke('irl_monitors', {})");
  ASSERT_TRUE(monitors.starts_with("ok:[{")) << "the server's screen is listed: " << monitors;

  const std::string opened = run.settle(main->page(), "window.__TROVALEN__.invoke('irl_set_on', {on: true})");
  ASSERT_TRUE(opened.starts_with("ok:")) << opened;
  auto status = json::parse_strict(opened.substr(3));
  ASSERT_TRUE(status);
  const std::string screen_id(status->at("screen_id").as_string());
  ShellWindow* irl = run.shell->window("irl-display");
  ASSERT_NE(irl, nullptr);

  // Over the whole screen of the server, letting every click through.
  const auto screen = observer.screen_size();
  EXPECT_EQ(screen, (std::pair{1280, 720}));
  ASSERT_TRUE(wait_until([&] { return irl->isVisible() && observer.size_of(irl->winId()) == screen; }))
      << observer.size_of(irl->winId()).first << "x" << observer.size_of(irl->winId()).second;
  EXPECT_EQ(observer.input_rectangles(irl->winId()), 0);

  // The IRL screen's page, connected to the overlay server.
  QWebEnginePage* page = irl->page();
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "location.href").toString().endsWith(QString::fromStdString("/o/w/ecran-" + screen_id));
  }));
  ASSERT_TRUE(
      wait_until([&] { return run_js(page, "document.body && document.body.dataset.settings === '1'").toBool(); }));

  // A picture imported into the IRL screen, then its test: it shows, decoded, in the display.
  const std::string added = run.settle(
      main->page(), QString::fromStdString("window.__TROVALEN__.invoke('screens_add_files', {id: '" + screen_id +
                                           "', paths: ['" + (dir / "rouge.png").string() + "']})"));
  ASSERT_TRUE(added.starts_with("ok:")) << added;
  EXPECT_NE(added.find("\"refused\":[]"), std::string::npos) << added;
  const std::string tested =
      run.settle(main->page(),
                 QString::fromStdString("window.__TROVALEN__.invoke('screens_test', {screen: '" + screen_id + "'})"));
  ASSERT_EQ(tested, "ok:null");
  EXPECT_TRUE(wait_until([&] {
    return run_js(page,
                  "(() => { const i = document.querySelector('img.sc-media');"
                  " return !!i && i.complete && i.naturalWidth === 2 && i.getBoundingClientRect().width > 0; })()")
        .toBool();
  }));

  ASSERT_TRUE(run.settle(main->page(), "window.__TROVALEN__.invoke('irl_set_on', {on: false})").starts_with("ok:"));
  EXPECT_TRUE(wait_until([&] { return run.shell->window("irl-display") == nullptr; }));
  run.stop();
}

}  // namespace
}  // namespace x11_e2e
}  // namespace trovalen::shell
