// The floating dock in the real shell on the offscreen platform, with the real back end: the
// main window's page opens it through its command; its window is a frameless tool window that
// takes no focus, keeps its page silent and loads nothing but its own page; its page reaches only
// the dock's own commands; a lock makes it let the mouse through; closing it is remembered, and
// a dock open at the exit is open again at the next start.
#include "base/json.h"
#include "dock_float/dock_float.h"
#include "dock_float/prefs.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/web_page.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <memory>
#include <string>

namespace trovalen::shell {
namespace {

using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using trovalen::testing::TempDir;

// The dock's part of the exit request, then the exit sequence.
void stop_with_the_dock(ToolWindowRun& run) {
  // From inside the event loop, as the exit request comes (a window closed outside any loop is
  // deleted only once the outermost loop runs).
  run.stop([&run] {
    QTimer::singleShot(0, run.shell.get(), [&run] { run.shell->state()->dock_float->close_on_exit(); });
    EXPECT_TRUE(wait_until([&] { return run.shell->window("dock-float") == nullptr; }));
  });
}

TEST(DockFloatEndToEnd, TheDockWindowFloatsClicksThroughWhenLockedAndComesBackAtTheNextStart) {
  TempDir dir;
  const std::uint16_t port = unused_loopback_port();
  const auto prefs_path = dir / "Roaming" / "com.trovalen.zeza" / "dock-float.json";
  {
    ToolWindowRun run(dir, port);
    ShellWindow* main = run.shell->window("main");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
    EXPECT_EQ(run.shell->window("dock-float"), nullptr) << "no dock window at the first start";

    const std::string opened = run.settle(main, "window.__TROVALEN__.invoke('dock_float_open', {})");
    ASSERT_TRUE(opened.starts_with("ok:")) << opened;
    auto status = json::parse_strict(opened.substr(3));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("open"), true);
    const std::string url(status->at("dock_url").as_string());
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/k/";
    EXPECT_TRUE(url.starts_with(base) && url.ends_with("/o/dock?flottant=1") &&
                url.size() == base.size() + 40 + std::string_view("/o/dock?flottant=1").size())
        << url;
    EXPECT_EQ(status->at("capture"), "failed");

    ShellWindow* dock = run.shell->window("dock-float");
    ASSERT_NE(dock, nullptr);
    const Qt::WindowFlags flags = dock->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(dock->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(dock->page()->isAudioMuted());
    EXPECT_TRUE(dock->isVisible());

    // The dock's page: its status through the bridge; other commands are refused there.
    // The window's page as it is now, at each read: the program replaces a page whose process ended.
    const auto page = [dock] { return dock->page(); };
    ASSERT_TRUE(wait_until([&] { return run_js(page(), "typeof window.__TROVALEN__").toString() == "object"; }));
    EXPECT_EQ(run_js(page(), "location.href").toString(), "trovalen://localhost/float.html");
    EXPECT_TRUE(
        run.settle(dock, "window.__TROVALEN__.invoke('dock_float_status', {})").starts_with("ok:{\"open\":true"));
    EXPECT_EQ(run.settle(dock, "window.__TROVALEN__.invoke('get_settings', {})"),
              "error:Cette action n'est pas possible depuis cette fenêtre.");
    EXPECT_EQ(run.settle(dock, "window.__TROVALEN__.invoke('dock_float_open', {})"),
              "error:Cette action n'est pas possible depuis cette fenêtre.");

    // The lock button: clicks pass through the window, which stays shown.
    run_js(page(), "document.querySelector('.fbtn:not(.close)').click()");
    ASSERT_TRUE(wait_until([&] { return dock->windowFlags().testFlag(Qt::WindowTransparentForInput); }));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(wait_until([&] { return run_js(page(), "document.body.classList.contains('locked')").toBool(); }));
    // The tray's entry unlocks it.
    run.shell->tray_entry_chosen("tray-dock");
    EXPECT_TRUE(wait_until([&] { return !dock->windowFlags().testFlag(Qt::WindowTransparentForInput); }));

    // The dock's window loads its own page only, not an overlay page at its top.
    run_js(page(), QString::fromStdString("location.href = 'http://127.0.0.1:" + std::to_string(port) + "/o/dock'"));
    EXPECT_TRUE(
        wait_until([&] { return run_js(page(), "location.href").toString() == "trovalen://localhost/float.html"; }));

    // Closing from the dock's page is remembered.
    run_js(page(), "document.querySelector('.fbtn.close').click()");
    ASSERT_TRUE(wait_until([&] { return run.shell->window("dock-float") == nullptr; }));
    EXPECT_TRUE(
        wait_until([&] { return !dock_float::load_float_prefs(trovalen::testing::read_file(prefs_path))->open; }));

    // Opened again, then the program exits with it open.
    ASSERT_TRUE(run.settle(main, "window.__TROVALEN__.invoke('dock_float_open', {})").starts_with("ok:"));
    ASSERT_NE(run.shell->window("dock-float"), nullptr);
    stop_with_the_dock(run);
  }
  EXPECT_TRUE(dock_float::load_float_prefs(trovalen::testing::read_file(prefs_path))->open);
  {
    ToolWindowRun again(dir, port);
    EXPECT_TRUE(wait_until([&] { return again.shell->window("dock-float") != nullptr; }))
        << "a dock open at the exit opens again";
    stop_with_the_dock(again);
  }
}

// A test's call held the main window's page by its pointer while it waited: when the engine's page
// process ended (as it once did with « Failed to send GpuControl.CreateCommandBuffer »), the
// program replaced that page and deleted the old one, and the test read freed memory. The call now
// goes to the window's page as it is at each step, and settles in the new page.
TEST(DockFloatEndToEnd, ATestsCallSettlesInTheWindowsPageAsItIsNowAfterTheProgramReplacedIt) {
  TempDir dir;
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  const QPointer<QWebEnginePage> first = main->page();
  const qint64 pid = first->renderProcessPid();
  ASSERT_GT(pid, 0);
  // In the first page the call never settles; once it waits there, that page's process is killed
  // as the system kills it. Only the page made after it can answer.
  run_js(first, "window.__first = true");
  QTimer::singleShot(300, [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });
  const std::string settled = run.settle(
      main,
      "(window.__first ? new Promise(() => {}) : window.__TROVALEN__.invoke('get_settings', {})).then(s => s.system)");
  EXPECT_EQ(settled, "ok:\"linux\"");
  EXPECT_TRUE(wait_until([&] { return first.isNull(); })) << "the page was replaced";
  EXPECT_NE(main->page()->renderProcessPid(), pid);
  run.stop();
}

}  // namespace
}  // namespace trovalen::shell
