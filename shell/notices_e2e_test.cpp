// The start's warnings in the real shell on the offscreen platform, with the real back end on a
// data folder whose overlay link code and scenes could not be read. Started in the tray (the
// session's autostart starts the program with "--minimized"), the warnings used to be taken at
// once by the hidden main page and shown as toasts nobody saw (or lost with it, were it loaded
// again): they now wait with the back end for the window, shown later through the tray, while the
// tray says there is something to read. A normal start shows them once. Where no tray can show an
// icon, and for the notice of a close to the tray, the desktop's notification service (a fake on a
// private bus) says it.
#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/notifications_for_test.h"
#include "shell/program_run_for_test.h"
#include "shell/setup_env_for_test.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QWebEnginePage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace notices_e2e {
namespace {

using testing::FakeNotifications;
using testing::PrivateSessionBus;
using testing::ResumeLater;
using testing::run_js;
using testing::wait_until;
using trovalen::testing::LogCapture;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// What the two damaged files give: the links to copy again, and the scenes' file set aside.
const std::string kLinksChanged = "Le code secret des liens d'overlay a changé";
const std::string kScenesAside = "Le fichier presets.json était illisible : il a été mis de côté";

// What the data folder holds at the start: the link code's and the scenes' files damaged (two
// warnings that stay until closed), or settings whose maker's site address is refused (one warning
// that goes by itself: a warning about the overlay links stays until closed).
enum class DataFolder { damaged_files, site_refused, key_taken_back };

struct Start {
  testing::WebStorageSettles web_storage;  // goes last
  async::Runtime runtime;
  async::CancellationToken token;
  std::unique_ptr<Shell> shell;

  // `tray`: whether the desktop has a notification area; `bus`: where its notification service is;
  // `before_setup`: what the test reads of the shell before the setup step opens the back end;
  // `answer_limit`: how long a notification waits for the service's answer (none: the program's).
  Start(const TempDir& dir, std::vector<std::string> args, bool tray = true,
        std::optional<std::string> bus = std::nullopt, const std::function<void(Shell&)>& before_setup = {},
        DataFolder folder = DataFolder::damaged_files,
        std::optional<std::chrono::milliseconds> answer_limit = std::nullopt)
      : web_storage(dir.path()) {
    const std::filesystem::path data = dir / "Roaming" / "com.trovalen.zeza";
    if (folder == DataFolder::key_taken_back) {
      write_file(data / "overlay-key.json.bak", R"({ "key": "0123456789abcdef0123456789abcdef01234567" })");
    } else if (folder == DataFolder::site_refused) {
      write_file(data / "overlay-key.json", R"({ "key": "0123456789abcdef0123456789abcdef01234567" })");
      write_file(data / "settings.json", R"({ "hosted_base_url": "http://exemple.fr" })");
    } else {
      write_file(data / "overlay-key.json", "{ damaged");
      write_file(data / "presets.json", "{ damaged");
    }
    ShellOptions options;
    options.args = std::move(args);
    options.runtime = &runtime;
    options.token = token;
    options.web_data_dir = dir / "web";
    options.memory_http_cache_for_testing = true;
    options.notification_area = tray;  // the tray a desktop has, which the offscreen platform lacks
    options.notifications_bus = std::move(bus);
    options.notification_answer_limit = answer_limit;
    shell = std::make_unique<Shell>(std::move(options));
    testing::mark_release_notice_seen(shell->profile());
    if (before_setup) before_setup(*shell);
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
  bool round_trip(const QString& command = QStringLiteral("get_settings")) const {
    run_js(page(), "window.__roundTrip = false; window.__TROVALEN__.invoke('" + command +
                       "').then(() => { window.__roundTrip = true; });");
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

// On a desktop without a system tray (a common desktop's default) a start in the tray mapped no
// window, showed no icon and sent no notification: the program ran unseen until started again. Its
// window now comes minimised, the desktop's notification service says what waits, and a click on
// the notification brings the window with the warnings.
TEST(StartupNoticesEndToEnd, WithoutATrayAStartInTheTrayShowsItsWindowMinimisedAndTheDesktopSaysWhatWaits) {
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotifications service(bus.address());
  ASSERT_TRUE(service.ready());
  Start start(dir, {"--minimized"}, false, bus.address());
  ASSERT_TRUE(start.ok);
  ShellWindow* main = start.shell->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isVisible()) << "in the task bar, the way back";
  EXPECT_TRUE(main->isMinimized());
  ASSERT_TRUE(wait_until([&] { return !service.sent().empty(); }));
  const auto sent = service.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].app, "Trovalen ZEZA");
  EXPECT_EQ(sent[0].summary, "Trovalen ZEZA");
  EXPECT_EQ(sent[0].body, "Le démarrage a laissé 2 messages à lire : ouvre Trovalen ZEZA pour les voir.");
  EXPECT_TRUE(sent[0].actions.contains(QStringLiteral("default")));

  // Minimised, the page shows nothing yet: the warnings wait with the back end.
  const QString ran =
      QStringLiteral("typeof window.__TROVALEN__ === 'object' && !!document.querySelector('.nav-item')");
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), ran).toBool(); }));
  ASSERT_TRUE(start.round_trip());
  EXPECT_TRUE(start.warnings_shown().empty());
  EXPECT_EQ(start.shell->state()->warnings->snapshot().size(), 2u);

  // The streamer clicks the notification: the window comes up, with both warnings.
  service.click(sent[0].id);
  ASSERT_TRUE(wait_until([&] { return main->isVisible() && !main->isMinimized(); }));
  std::vector<std::string> shown;
  ASSERT_TRUE(wait_until([&] { return (shown = start.warnings_shown()).size() == 2; }))
      << shown.size() << " warning(s) shown";
  EXPECT_TRUE(holds(shown, kLinksChanged));
  EXPECT_TRUE(holds(shown, kScenesAside));
  // In the program's engine too, they sit above the page, which begins below them. The page moves
  // down in the frame that lays the band out, which may come after the back end heard them shown.
  EXPECT_TRUE(wait_until([&] {
    return run_js(start.page(),
                  "document.getElementById('main').getBoundingClientRect().top >= "
                  "document.querySelector('.notice-stack').getBoundingClientRect().bottom - 0.5")
        .toBool();
  }));

  // Both ask something of the streamer: a page loaded again shows them again until they are closed.
  run_js(start.page(), "window.__before = true; location.reload();");
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), "window.__before === undefined && " + ran).toBool(); }));
  ASSERT_TRUE(wait_until([&] { return (shown = start.warnings_shown()).size() == 2; }))
      << shown.size() << " warning(s) shown after the reload";
}

// A desktop bus that stopped answering once the window came, the program connected to it, froze
// the whole interface for two D-Bus time-outs (50 s), then dropped the notification though the
// service was there. The page now answers throughout, and once the bus moves again the streamer
// is told, and the notification's click brings the window with the warnings.
TEST(StartupNoticesEndToEnd, WithoutATrayADesktopBusThatStallsFreezesNothingAndTheStreamerIsToldOnceItMoves) {
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotifications service(bus.address());
  ASSERT_TRUE(service.ready());
  std::optional<ResumeLater> resume;
  Start start(dir, {"--minimized"}, false, bus.address(), [&](Shell& shell) {
    // The window has come, minimised, and the program is on the bus: the bus stalls.
    ASSERT_TRUE(shell.window("main")->isMinimized());
    bus.stop();
    resume.emplace(bus, std::chrono::seconds(20));
  });
  ASSERT_TRUE(start.ok);
  const QString ran =
      QStringLiteral("typeof window.__TROVALEN__ === 'object' && !!document.querySelector('.nav-item')");
  ASSERT_TRUE(wait_until([&] { return run_js(start.page(), ran).toBool(); }));
  for (int ask = 0; ask < 5; ++ask) ASSERT_TRUE(start.round_trip(QStringLiteral("get_overlay_status")));
  EXPECT_FALSE(resume->fired()) << "the interface waited for the stopped bus";
  EXPECT_TRUE(service.sent().empty());
  EXPECT_EQ(start.shell->state()->warnings->snapshot().size(), 2u) << "the warnings wait for the window";

  bus.resume();
  resume.reset();
  ASSERT_TRUE(wait_until([&] { return !service.sent().empty(); }));
  const auto sent = service.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "Le démarrage a laissé 2 messages à lire : ouvre Trovalen ZEZA pour les voir.");
  service.click(sent[0].id);
  ShellWindow* main = start.shell->window("main");
  ASSERT_TRUE(wait_until([&] { return main->isVisible() && !main->isMinimized(); }));
  ASSERT_TRUE(wait_until([&] { return start.warnings_shown().size() == 2; }));
}

// A warning that goes by itself (the maker's site address refused) left the band 12 s after it
// came and the whole page jumped back up under the streamer's pointer; then it left an empty room
// there. In the program's engine too, from 2 s after it is drawn to well after its time is over,
// « Nouvelle scène » and the page's content stay where they were, the warning staying drawn,
// spent; a change of page takes it out.
TEST(StartupNoticesEndToEnd, AWarningThatGoesByItselfMovesNothingOfThePage) {
  TempDir dir;
  Start start(dir, {}, true, std::nullopt, {}, DataFolder::site_refused);
  ASSERT_TRUE(start.ok);
  std::vector<std::string> shown;
  ASSERT_TRUE(wait_until([&] { return (shown = start.warnings_shown()).size() == 1; }))
      << shown.size() << " warning(s) shown";
  const auto drawn = std::chrono::steady_clock::now();
  ASSERT_TRUE(holds(shown, "Adresse du site d'overlays invalide")) << shown[0];
  run_js(start.page(), "document.querySelector('.nav-item[data-page=\"presets\"]').click()");
  // The page's place to the hundredth of a pixel: the band, « Nouvelle scène », the title, the
  // first row (when there is one) and the page's top, once the page's entrance is over.
  const QString places = QStringLiteral(
      "(() => {"
      "  const main = document.getElementById('main');"
      "  if (main.getAnimations({ subtree: true }).some((a) => a.playState === 'running')) return '';"
      "  const button = [...main.querySelectorAll('button')].find((b) => b.textContent.includes('Nouvelle scène'));"
      "  if (!button) return '';"
      "  const at = (n) => (n ? [n.getBoundingClientRect().left, n.getBoundingClientRect().top]"
      "                          .map((v) => v.toFixed(2)).join(',') : '-');"
      "  const band = document.querySelector('.notice-stack').getBoundingClientRect().height.toFixed(2);"
      "  return [band, at(button), at(document.querySelector('.page h1')),"
      "          at(document.querySelector('.scene-row')), at(main)].join(' ');"
      "})()");
  ASSERT_TRUE(wait_until([&] { return !run_js(start.page(), places).toString().isEmpty(); }));
  ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() - drawn >= std::chrono::seconds(2); }));
  const QString first = run_js(start.page(), places).toString();
  ASSERT_FALSE(first.startsWith("0.00 ")) << "the band is there: " << first.toStdString();
  // Past the warning's 12 s by more than a second.
  while (std::chrono::steady_clock::now() - drawn < std::chrono::seconds(15)) {
    wait_until([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(run_js(start.page(), places).toString().toStdString(), first.toStdString());
  }
  EXPECT_EQ(run_js(start.page(), "document.querySelectorAll('.notice-stack .toast.warning.spent').length").toInt(), 1)
      << "its time over, it stays drawn, spent";
  EXPECT_EQ(start.warnings_shown().size(), 1u);

  // Another page: the spent warning goes, and the page begins under the top bar and the line kept
  // for the live's note.
  run_js(start.page(), "document.querySelector('.nav-item[data-page=\"accueil\"]').click()");
  EXPECT_TRUE(wait_until([&] {
    return run_js(
               start.page(),
               "document.querySelector('.notice-stack').childElementCount === 0 && "
               "Math.abs(document.getElementById('main').getBoundingClientRect().top - "
               "document.getElementById('topbar').getBoundingClientRect().bottom - "
               "parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--topbar-note-height'))) < 0.5")
        .toBool();
  }));
}

// A warning about the overlay links that asks nothing (the link code taken back from its copy)
// went by itself after 12 s, like the one asking to delete a file by hand before the next start:
// whether the pasted links still work is the streamer's to know. In the program's engine too, it
// is there well after 12 s, and goes when it is closed.
TEST(StartupNoticesEndToEnd, AWarningAboutTheOverlayLinksStaysUntilItIsClosed) {
  TempDir dir;
  Start start(dir, {}, true, std::nullopt, {}, DataFolder::key_taken_back);
  ASSERT_TRUE(start.ok);
  std::vector<std::string> shown;
  ASSERT_TRUE(wait_until([&] { return (shown = start.warnings_shown()).size() == 1; }))
      << shown.size() << " warning(s) shown";
  ASSERT_TRUE(holds(shown, "tes liens d'overlay restent valables")) << shown[0];
  const auto drawn = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() - drawn >= std::chrono::seconds(15); },
                         std::chrono::seconds(20)));
  EXPECT_EQ(start.warnings_shown(), shown) << "still there past 12 s";
  run_js(start.page(), "document.querySelector('.notice-stack .toast.warning .toast-close').click()");
  EXPECT_TRUE(wait_until([&] { return start.warnings_shown().empty(); }));
}

// Mended: without a tray, a start in the tray showed its window minimised only once the setup
// step had opened the back end's stores. Showing a window makes its graphics context, and the web
// engine's graphics thread, meeting a display that went away inside the GL library, keeps that
// library's lock while it waits for the stop's saves: the UI thread then waited for ever there and
// the program never ended. Whatever the start shows is now shown before the back end opens, and
// stays as it was through the setup step.
TEST(StartupNoticesEndToEnd, WhatTheStartShowsIsShownBeforeTheBackEndOpens) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool tray;
    bool shown;
    bool minimised;
  };
  const std::vector<Case> cases = {
      {"a start in the tray without a tray", {"--minimized"}, false, true, true},
      {"a start in the tray", {"--minimized"}, true, false, false},
      {"a normal start without a tray", {}, false, true, false},
      {"a normal start", {}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    bool shown = false;
    bool minimised = false;
    Start start(dir, c.args, c.tray, std::nullopt, [&](Shell& shell) {
      ShellWindow* main = shell.window("main");
      ASSERT_NE(main, nullptr);
      shown = main->isVisible();
      minimised = main->isMinimized();
    });
    ASSERT_TRUE(start.ok);
    EXPECT_EQ(shown, c.shown) << "before the setup step";
    EXPECT_EQ(minimised, c.minimised) << "before the setup step";
    ShellWindow* main = start.shell->window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->isVisible(), c.shown) << "after the setup step";
    EXPECT_EQ(main->isMinimized(), c.minimised) << "after the setup step";
  }
}

// The « continue en arrière-plan » notice of the first close to the tray was drawn in the window
// being hidden. It now goes out through the desktop's notifications and the window goes at once;
// later closes say nothing more.
TEST(StartupNoticesEndToEnd, TheFirstCloseToTheTrayIsSaidByTheDesktopNotTheHiddenWindow) {
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotifications service(bus.address());
  ASSERT_TRUE(service.ready());
  Start start(dir, {}, true, bus.address());
  ASSERT_TRUE(start.ok);
  ShellWindow* main = start.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return start.warnings_shown().size() == 2; }));
  main->close();
  EXPECT_FALSE(main->isVisible()) << "hidden at once";
  ASSERT_TRUE(wait_until([&] { return !service.sent().empty(); }));
  EXPECT_EQ(service.sent()[0].body,
            "Trovalen ZEZA continue en arrière-plan (zone de notification, à côté de l'horloge). Pour quitter : "
            "clic droit sur l'icône › « Quitter ».");
  // Noted once the service has answered, which comes after it has the notice.
  EXPECT_TRUE(wait_until([&] { return start.shell->state()->settings->snapshot().tray_notice_shown; }));
  ASSERT_TRUE(start.round_trip());
  EXPECT_EQ(run_js(start.page(),
                   "[...document.querySelectorAll('.toast')].filter((t) => t.textContent.includes('arrière-plan'))"
                   ".length")
                .toInt(),
            0)
      << "nothing drawn in the hidden window";

  start.shell->tray_entry_chosen("tray-open");
  ASSERT_TRUE(main->isVisible());
  main->close();
  EXPECT_FALSE(main->isVisible());
  ASSERT_TRUE(start.round_trip());
  EXPECT_EQ(service.sent().size(), 1u) << "said once";
}

// After a desktop bus that stalled for longer than the program waits for an answer, the
// notification that came once it moved left the window minimised when clicked: its answer, heard
// no more, was what told the click apart. The late answer now counts: the click opens the window.
TEST(StartupNoticesEndToEnd, WithoutATrayANotificationAnsweredAfterTheLimitStillOpensTheWindow) {
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotifications service(bus.address());
  ASSERT_TRUE(service.ready());
  LogCapture logs;
  std::optional<ResumeLater> resume;
  Start start(
      dir, {"--minimized"}, false, bus.address(),
      [&](Shell&) {
        bus.stop();
        resume.emplace(bus, std::chrono::seconds(60));
      },
      DataFolder::damaged_files, std::chrono::milliseconds(500));
  ASSERT_TRUE(start.ok);
  ASSERT_TRUE(wait_until([&] {
    return !logs.find(spdlog::level::warn, "le service de notifications du bureau n'a pas répondu à temps").empty();
  })) << "the limit passed";
  EXPECT_FALSE(resume->fired()) << "the bus moved before the limit";
  EXPECT_TRUE(service.sent().empty());

  bus.resume();
  resume.reset();
  ASSERT_TRUE(wait_until([&] { return !service.sent().empty(); }));
  const auto sent = service.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "Le démarrage a laissé 2 messages à lire : ouvre Trovalen ZEZA pour les voir.");
  // The click comes once the program has heard the answer (which it says), as the streamer's would.
  ASSERT_TRUE(wait_until([&] {
    return !logs.find(spdlog::level::info, "le service de notifications du bureau a répondu : message affiché").empty();
  }));
  service.click(sent[0].id);
  ShellWindow* main = start.shell->window("main");
  ASSERT_TRUE(wait_until([&] { return main->isVisible() && !main->isMinimized(); })) << "the click opens the window";
  ASSERT_TRUE(wait_until([&] { return start.warnings_shown().size() == 2; }));
}

// A notification asked while the desktop bus stalled reached the desktop after the program had
// ended, and one shown stayed there, its click opening nothing. At the exit what was shown is now
// taken off the desktop, and what waited for the bus never goes out.
TEST(StartupNoticesEndToEnd, NothingOfTheProgramIsShownOnceItHasEnded) {
  for (const bool stalled : {false, true}) {
    SCOPED_TRACE(stalled ? "the bus stalls before the notification" : "the notification is shown");
    TempDir dir;
    PrivateSessionBus bus(dir.path());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    FakeNotifications service(bus.address());
    ASSERT_TRUE(service.ready());
    {
      Start start(dir, {"--minimized"}, false, bus.address(), [&](Shell&) {
        if (stalled) bus.stop();
      });
      ASSERT_TRUE(start.ok);
      if (!stalled) {
        ASSERT_TRUE(wait_until([&] { return !service.sent().empty(); }));
      }
      // The program runs on a while, its page loaded, before it ends.
      const QString ran =
          QStringLiteral("typeof window.__TROVALEN__ === 'object' && !!document.querySelector('.nav-item')");
      ASSERT_TRUE(wait_until([&] { return run_js(start.page(), ran).toBool(); }));
      ASSERT_TRUE(start.round_trip());
    }  // the program ends
    bus.resume();
    if (stalled) {
      // Everything the ended program had handed the bus is through once another program's call,
      // made after the bus moved, has its answer.
      testing::BusConnection other(bus.address(), QStringLiteral("another-program"));
      QDBusMessage ask = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
          QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
      std::optional<QDBusMessage> reply;
      auto* watcher = new QDBusPendingCallWatcher(other.bus.asyncCall(ask, 20000));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
        reply = w->reply();
        w->deleteLater();
      });
      ASSERT_TRUE(wait_until([&] { return reply.has_value(); }));
      EXPECT_EQ(reply->type(), QDBusMessage::ReplyMessage);
      EXPECT_TRUE(service.sent().empty()) << "nothing reached the desktop after the end";
    } else {
      ASSERT_TRUE(wait_until([&] { return !service.closed().empty(); })) << "taken off the desktop";
      EXPECT_EQ(service.closed(), std::vector<unsigned>{service.sent()[0].id});
    }
  }
}

}  // namespace
}  // namespace notices_e2e
}  // namespace trovalen::shell
