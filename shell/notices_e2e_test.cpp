// The start's warnings in the real shell on the offscreen platform, with the real back end on a
// data folder whose overlay link code and scenes could not be read. Started in the tray (the
// session's autostart starts the program with "--minimized"), the warnings used to be taken at
// once by the hidden main page and shown as toasts nobody saw (or lost with it, were it loaded
// again): they now wait with the back end for the window, shown later through the tray, while the
// tray says there is something to read. A normal start shows them once.
#include "async/runtime.h"
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/program_run_for_test.h"
#include "shell/setup_env_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace notices_e2e {
namespace {

using testing::run_js;
using testing::wait_until;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// What the two damaged files give: the links to copy again, and the scenes' file set aside.
const std::string kLinksChanged = "Le code secret des liens d'overlay a changé";
const std::string kScenesAside = "Le fichier presets.json était illisible : il a été mis de côté";

struct Start {
  async::Runtime runtime;
  async::CancellationToken token;
  std::unique_ptr<Shell> shell;

  Start(const TempDir& dir, std::vector<std::string> args) {
    const std::filesystem::path data = dir / "Roaming" / "com.trovalen.zeza";
    write_file(data / "overlay-key.json", "{ damaged");
    write_file(data / "presets.json", "{ damaged");
    ShellOptions options;
    options.args = std::move(args);
    options.runtime = &runtime;
    options.token = token;
    options.web_data_dir = dir / "web";
    options.notification_area = true;  // the tray a desktop has, which the offscreen platform lacks
    shell = std::make_unique<Shell>(std::move(options));
    testing::mark_release_notice_seen(shell->profile());
    ok = shell->setup(testing::test_env(dir, runtime, shell->ui_events())).has_value();
  }
  ~Start() {
    shell->run_exit_sequence();
    runtime.stop_and_join();
    shell.reset();
  }
  QWebEnginePage* page() const { return shell->window("main")->page(); }

  // The texts of the warnings on screen (not going).
  std::vector<std::string> warnings_shown() const {
    const QString joined = run_js(page(),
                                  "[...document.querySelectorAll('.toast.warning:not(.hiding) .toast-message')]"
                                  ".map((m) => m.textContent).join('\\n')")
                               .toString();
    std::vector<std::string> out;
    for (const QString& line : joined.split('\n', Qt::SkipEmptyParts)) out.push_back(line.toStdString());
    return out;
  }
  // The page has had the answer of every request it made before this one: a round trip through
  // the bridge, whose answers come in order.
  bool round_trip() const {
    run_js(page(),
           "window.__roundTrip = false;"
           "window.__TROVALEN__.invoke('get_settings').then(() => { window.__roundTrip = true; });");
    return wait_until([&] { return run_js(page(), "window.__roundTrip === true").toBool(); });
  }

  bool ok = false;
};

bool holds(const std::vector<std::string>& shown, const std::string& part) {
  for (const std::string& text : shown) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(StartupNoticesEndToEnd, AStartInTheTrayKeepsTheWarningsForTheWindowAndTheTraySaysThem) {
  TempDir dir;
  Start start(dir, {"--minimized"});
  ASSERT_TRUE(start.ok);
  ShellWindow* main = start.shell->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->isVisible());
  // The tray says there is something to read.
  auto tray = start.shell->tray_menu();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->tooltip(), "Trovalen ZEZA — 2 messages du démarrage à lire");
  EXPECT_EQ(tray->find("tray-open")->text, "Ouvrir Trovalen ZEZA (2 messages à lire)");

  // The hidden page shows nothing and leaves the warnings with the back end (it gives them once),
  // even when it is loaded again behind the hidden window. (Its sidebar there, the main script has
  // run to its end: what it asks at its start is asked before the round trip.)
  const QString ran =
      QStringLiteral("typeof window.__TROVALEN__ === 'object' && !!document.querySelector('.nav-item')");
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), ran).toBool(); }));
  ASSERT_TRUE(start.round_trip());
  EXPECT_EQ(run_js(start.page(), "document.visibilityState").toString(), "hidden");
  EXPECT_TRUE(start.warnings_shown().empty());
  EXPECT_EQ(start.shell->state()->warnings->snapshot().size(), 2u) << "taken behind the hidden window";
  run_js(start.page(), "window.__before = true; location.reload();");
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), "window.__before === undefined && " + ran).toBool(); }));
  ASSERT_TRUE(start.round_trip());
  EXPECT_EQ(start.shell->state()->warnings->snapshot().size(), 2u) << "taken by the page loaded again";

  // Later, the streamer opens the window from the tray: both notices are there, and the tray has
  // nothing more to say.
  start.shell->tray_entry_chosen("tray-open");
  EXPECT_TRUE(main->isVisible());
  std::vector<std::string> shown;
  ASSERT_TRUE(wait_until([&] { return (shown = start.warnings_shown()).size() == 2; }))
      << shown.size() << " warning(s) shown";
  EXPECT_TRUE(holds(shown, kLinksChanged));
  EXPECT_TRUE(holds(shown, kScenesAside));
  EXPECT_TRUE(start.shell->state()->warnings->snapshot().empty()) << "taken once shown";
  EXPECT_EQ(tray->tooltip(), "Trovalen ZEZA");
  EXPECT_EQ(tray->find("tray-open")->text, "Ouvrir Trovalen ZEZA");
}

TEST(StartupNoticesEndToEnd, ANormalStartShowsTheWarningsOnce) {
  TempDir dir;
  Start start(dir, {});
  ASSERT_TRUE(start.ok);
  ShellWindow* main = start.shell->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(start.shell->tray_menu()->tooltip(), "Trovalen ZEZA") << "nothing waits for a window shown";
  std::vector<std::string> shown;
  ASSERT_TRUE(wait_until([&] { return (shown = start.warnings_shown()).size() == 2; }))
      << shown.size() << " warning(s) shown";
  EXPECT_TRUE(holds(shown, kLinksChanged));
  EXPECT_TRUE(holds(shown, kScenesAside));

  // Hidden to the tray and shown again: nothing comes twice.
  main->hide();
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), "document.visibilityState").toString() == "hidden"; }));
  start.shell->tray_activated(TrayActivation::left_click);
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), "document.visibilityState").toString() == "visible"; }));
  ASSERT_TRUE(start.round_trip());
  EXPECT_EQ(start.warnings_shown().size(), 2u);
  EXPECT_EQ(run_js(start.page(), "document.querySelectorAll('.toast.warning').length").toInt(), 2);
}

}  // namespace
}  // namespace notices_e2e
}  // namespace trovalen::shell
