// The IRL display in the real shell on the offscreen platform, with the real back end: the main
// window's page switches it on; its window is a frameless tool window that takes no focus and
// lets every click through, with a web-view profile of its own where media play without a
// gesture; it shows the IRL screen's page of the overlay server, has no bridge and loads no
// other page; switching it off destroys it and is remembered.
#include "async/runtime.h"
#include "base/json.h"
#include "fakes/temp_dir.h"
#include "irl_display/prefs.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/setup_env_for_test.h"
#include "shell/shell_window.h"
#include "shell/web_page.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <memory>
#include <string>

namespace trovalen::shell {
namespace irl_e2e {

using testing::run_js;
using testing::wait_until;
using trovalen::testing::TempDir;

std::uint16_t unused_port() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return ntohs(address.sin_port);
}

// One start of the shell over `dir`, until `stop`.
struct ShellRun {
  async::Runtime runtime;
  async::CancellationToken token;
  std::unique_ptr<Shell> shell;

  ShellRun(const TempDir& dir, std::uint16_t port) {
    ShellOptions options;
    options.runtime = &runtime;
    options.token = token;
    options.web_data_dir = dir / "web";
    options.notification_area = true;
    shell = std::make_unique<Shell>(std::move(options));
    SetupEnv env = testing::test_env(dir, runtime, shell->ui_events());
    env.overlay_port = port;
    EXPECT_TRUE(shell->setup(env));
  }
  // The exit sequence. (The shell's own request would end the application's event loop for
  // good: no later test of this process could run one.)
  void stop() {
    shell->run_exit_sequence();
    runtime.stop_and_join();
    shell.reset();
  }
  // Runs `call` (a promise) in `page` and gives what it settled with: "ok:<json>" or "error:<text>".
  std::string settle(QWebEnginePage* page, const QString& call) {
    run_js(page,
           "window.__settled = undefined; (" + call +
               ").then(r => window.__settled = 'ok:' + JSON.stringify(r), e => window.__settled = 'error:' + e);");
    wait_until([&] { return run_js(page, "window.__settled !== undefined").toBool(); });
    return run_js(page, "String(window.__settled)").toString().toStdString();
  }
};

TEST(IrlDisplayEndToEnd, TheDisplayShowsTheIrlScreenClickThroughInItsOwnProfileWithoutBridge) {
  TempDir dir;
  const std::uint16_t port = unused_port();
  const auto prefs_path = dir / "Roaming" / "com.trovalen.zeza" / "irl-display.json";
  ShellRun run(dir, port);
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  EXPECT_EQ(run.shell->window("irl-display"), nullptr);

  const std::string opened = run.settle(main->page(), "window.__TROVALEN__.invoke('irl_set_on', {on: true})");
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
  QWebEnginePage* page = irl->page();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/k/";
  auto href = [&] { return run_js(page, "location.href").toString().toStdString(); };
  ASSERT_TRUE(wait_until([&] { return href().ends_with("/o/w/ecran-" + screen_id); })) << href();
  EXPECT_TRUE(href().starts_with(base)) << href();
  EXPECT_EQ(run_js(page, "typeof window.__TROVALEN__").toString(), "undefined");
  const std::string shown = href();

  // Another page of the same server is refused.
  run_js(page, QString::fromStdString("location.href = 'http://127.0.0.1:" + std::to_string(port) + "/o/dock'"));
  EXPECT_TRUE(wait_until([&] { return run_js(page, "document.readyState").toString() == "complete"; }));
  EXPECT_EQ(href(), shown);

  // Switched off: the window goes, and so does `on` in the file.
  ASSERT_TRUE(run.settle(main->page(), "window.__TROVALEN__.invoke('irl_set_on', {on: false})").starts_with("ok:"));
  EXPECT_TRUE(wait_until([&] { return run.shell->window("irl-display") == nullptr; }));
  EXPECT_FALSE(irl_display::load_irl_prefs(trovalen::testing::read_file(prefs_path))->on);
  run.stop();
}

}  // namespace irl_e2e
}  // namespace trovalen::shell
