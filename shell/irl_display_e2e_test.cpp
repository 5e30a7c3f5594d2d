// The IRL display in the real shell on the offscreen platform, with the real back end: the main
// window's page switches it on; its window is a frameless tool window that takes no focus and
// lets every click through, with a web-view profile of its own where media play without a
// gesture; it shows the IRL screen's page of the overlay server, has no bridge and loads no
// other page; switching it off destroys it and is remembered.
#include "base/json.h"
#include "irl_display/prefs.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/web_page.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <memory>
#include <string>

namespace trovalen::shell {
namespace irl_e2e {

using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using trovalen::testing::TempDir;

TEST(IrlDisplayEndToEnd, TheDisplayShowsTheIrlScreenClickThroughInItsOwnProfileWithoutBridge) {
  TempDir dir;
  const std::uint16_t port = unused_loopback_port();
  const auto prefs_path = dir / "Roaming" / "com.trovalen.zeza" / "irl-display.json";
  ToolWindowRun run(dir, port);
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  EXPECT_EQ(run.shell->window("irl-display"), nullptr);

  const std::string opened = run.settle(main, "window.__TROVALEN__.invoke('irl_set_on', {on: true})");
  ASSERT_TRUE(opened.starts_with("ok:")) << opened;
  auto status = json::parse_strict(opened.substr(3));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->at("on"), true);
  EXPECT_EQ(status->at("open"), true);
  const std::string screen_id(status->at("screen_id").as_string());

  ShellWindow* irl = run.shell->window("irl-display");
  ASSERT_NE(irl, nullptr);
  const Qt::WindowFlags flags = irl->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(irl->isVisible());
  QWebEngineProfile* profile = irl->page()->profile();
  EXPECT_NE(profile, run.shell->profile());
  EXPECT_TRUE(profile->persistentStoragePath().contains("com.trovalen.zeza/EBWebView-irl"))
      << profile->persistentStoragePath().toStdString();
  EXPECT_FALSE(profile->settings()->testAttribute(QWebEngineSettings::PlaybackRequiresUserGesture));

  // The IRL screen's page of the overlay server, with no bridge.
  // The window's page as it is now, at each read: the program replaces a page whose process ended.
  const auto page = [irl] { return irl->page(); };
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/k/";
  auto href = [&] { return run_js(page(), "location.href").toString().toStdString(); };
  ASSERT_TRUE(wait_until([&] { return href().ends_with("/o/w/ecran-" + screen_id); })) << href();
  EXPECT_TRUE(href().starts_with(base)) << href();
  EXPECT_EQ(run_js(page(), "typeof window.__TROVALEN__").toString(), "undefined");
  const std::string shown = href();

  // Another page of the same server is refused.
  run_js(page(), QString::fromStdString("location.href = 'http://127.0.0.1:" + std::to_string(port) + "/o/dock'"));
  EXPECT_TRUE(wait_until([&] { return run_js(page(), "document.readyState").toString() == "complete"; }));
  EXPECT_EQ(href(), shown);

  // Switched off: the window goes, and so does `on` in the file.
  ASSERT_TRUE(run.settle(main, "window.__TROVALEN__.invoke('irl_set_on', {on: false})").starts_with("ok:"));
  EXPECT_TRUE(wait_until([&] { return run.shell->window("irl-display") == nullptr; }));
  EXPECT_FALSE(irl_display::load_irl_prefs(trovalen::testing::read_file(prefs_path))->on);
  run.stop();
}

}  // namespace irl_e2e
}  // namespace trovalen::shell
