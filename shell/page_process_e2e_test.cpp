// A window whose page's process ends (an engine crash, a kill when memory runs out), in the real
// shell on the offscreen platform with the real back end. Mended: the window stayed blank grey
// for good, nothing was logged, and only a restart brought it back. Now the cause is logged, the
// page is loaded again and works as before (the main window's top bar shows the live's state,
// its commands answer); a page whose process ends again at once is not loaded again without end:
// the main window says so in French. Mended too: a window lying over the game (the IRL display,
// the floating dock) whose page gave up covered the game with that notice until a restart, and the
// dock's page came back with its sound on; such a window is now hidden and closed, its feature's
// page says so, switching it off and on brings a new working window, and the page made again
// gets every setting the shell gave the ended one.
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"
#include "shell/shell_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWebEnginePage>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace page_process_e2e {
namespace {

using trovalen::testing::LogCapture;
using trovalen::testing::TempDir;

using testing::ProgramRun;
using testing::run_js;
using testing::wait_until;

// Kills the process of the window's page the way the system does when memory runs out; the
// process it had.
qint64 kill_page_process(QWebEnginePage* page) {
  const qint64 pid = page->renderProcessPid();
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  return pid;
}

// The window shows its page again: a new page, loaded and drawn, its process running.
QWebEnginePage* loaded_again(ShellWindow* window, const QWebEnginePage* ended) {
  QWebEnginePage* page = nullptr;
  wait_until([&] {
    page = window->page();
    return page != ended && page->renderProcessPid() > 0 && run_js(page, "document.readyState === 'complete'").toBool();
  });
  return page != ended ? page : nullptr;
}

std::vector<std::string> messages(const LogCapture& logs, spdlog::level::level_enum level, const std::string& start) {
  std::vector<std::string> found;
  for (const auto& line : logs.find(level, start)) found.push_back(line.message);
  return found;
}

TEST(PageProcessEndToEnd, StopFaultAWindowWhosePageProcessEndedStayedBlankForGood) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  LogCapture logs;
  ShellWindow* main = run.shell().window("main");
  ASSERT_NE(main, nullptr);
  QWebEnginePage* page = run.open_page("accueil", ".topbar .status-pill");
  ASSERT_NE(page, nullptr);

  // The main window: its page comes back, its top bar shows the live's state again and its
  // commands answer; nothing of the ended page stays (its page, channel and bridge go with it).
  QPointer<QWebEnginePage> ended_page = page;
  ASSERT_GT(kill_page_process(page), 0);
  page = loaded_again(main, page);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(wait_until([&] { return ended_page.isNull(); })) << "the ended page is freed";
  // A live simulated for a while: the top bar shows its state again, as it comes from the back end.
  auto simulated = run.command("simulate_zeza", {{"giftName", "Rose"},
                                                 {"giftId", 5655},
                                                 {"groupId", 0},
                                                 {"gapMs", 200},
                                                 {"events", 100},
                                                 {"diamonds", 1},
                                                 {"countEach", 1},
                                                 {"streakable", false},
                                                 {"finishedEach", true}});
  ASSERT_TRUE(simulated) << simulated.error();
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelector('.topbar .status-pill')?.className === 'status-pill idle simulating'")
        .toBool();
  })) << "the top bar shows the live's state again";
  run_js(page,
         "window.__settings = null; window.__TROVALEN__.invoke('get_settings', {}).then(r => window.__settings = "
         "JSON.stringify(r), e => window.__settings = 'error: ' + e);");
  ASSERT_TRUE(wait_until([&] { return run_js(page, "window.__settings !== null").toBool(); }));
  EXPECT_EQ(run_js(page, "JSON.parse(window.__settings).system").toString(), "linux");
  const std::string reloaded = "fenêtre main : le processus de sa page s'est terminé (";
  ASSERT_EQ(messages(logs, spdlog::level::warn, reloaded).size(), 1u);
  EXPECT_TRUE(messages(logs, spdlog::level::warn, reloaded)[0].ends_with(") : page rechargée"))
      << messages(logs, spdlog::level::warn, reloaded)[0];
  EXPECT_EQ(main->page_ended_notice(), nullptr);

  // Its process ends again at once: the page is not loaded again, and the window says why.
  ASSERT_GT(kill_page_process(page), 0);
  ASSERT_TRUE(wait_until([&] { return main->page_ended_notice() != nullptr; }));
  EXPECT_TRUE(main->page_ended_notice()->isVisible());
  EXPECT_TRUE(main->page_ended_notice()->text().startsWith(QString::fromUtf8(
      "La page de cette fenêtre s'est arrêtée plusieurs fois de suite et n'a pas pu revenir (son processus : ")));
  EXPECT_TRUE(
      main->page_ended_notice()->text().endsWith(QString::fromUtf8("Redémarrer Trovalen ZEZA peut la ramener.")));
  EXPECT_EQ(messages(logs, spdlog::level::warn, reloaded).size(), 1u) << "not loaded again";
  EXPECT_EQ(
      messages(logs, spdlog::level::err, "fenêtre main : le processus de sa page s'est encore terminé aussitôt").size(),
      1u);
  // It stays so: no new process is started for the page behind the notice.
  wait_until([] { return false; }, std::chrono::milliseconds(1000));
  EXPECT_EQ(main->page(), page);
  EXPECT_LE(page->renderProcessPid(), 0);
}

// A window over the game, as its feature's page in the main window switches it.
struct ToolWindow {
  const char* name;
  const char* label;
  QString page_id;         // its feature's page in the main window
  QString page_ready;      // what shows once that page is drawn
  QString part;            // the part of that page that holds the window's controls (none: all of it)
  QString open_control;    // the control that switches it on (or opens it)
  QString switch_control;  // the switch that shows whether it is on (none)
  QString stopped_text;    // what its feature's page says once its window stopped
  std::string shell_log;   // the error lines of the shell and of the feature
  std::string feature_log;
  bool muted = false;  // its page plays no sound
};

// The window's page: loaded, drawn, its process running.
QWebEnginePage* tool_page(ProgramRun& run, const char* label) {
  QWebEnginePage* page = nullptr;
  wait_until([&] {
    ShellWindow* w = run.shell().window(label);
    page = w ? w->page() : nullptr;
    return page && page->renderProcessPid() > 0 && run_js(page, "document.readyState === 'complete'").toBool();
  });
  return page;
}

// The tool windows are web views of their own, with their own settings. A page that ends comes
// back set as the first one was; one that ends again at once no longer covers the game: the
// window is hidden and closed, its feature's page in the main window says so and how to bring it
// back (its switch shows it off), the program runs on, and switching it on again gives a new window
// that works and whose page comes back again after an end (a new count of ends).
TEST(PageProcessEndToEnd, StopFaultAToolWindowWhosePageGaveUpCoveredTheGameWithANotice) {
  const std::vector<ToolWindow> windows = {
      {"IRL display", "irl-display", "irl", ".irl-empty", "", "input[aria-label=\"Afficher par-dessus le jeu\"]",
       "input[aria-label=\"Afficher par-dessus le jeu\"]",
       QString::fromUtf8("L'affichage IRL s'est arrêté : sa page a cessé de fonctionner plusieurs fois de suite."),
       "fenêtre irl-display : le processus de sa page s'est encore terminé aussitôt",
       "affichage IRL : sa page s'est arrêtée et ne revient pas", false},
      {"floating dock", "dock-float", "dock", ".dock-editor", ".dock-parts [data-part=\"flottant\"]",
       "[data-action=\"window-open\"]", "",
       QString::fromUtf8(
           "Le dock par-dessus le jeu s'est arrêté : sa page a cessé de fonctionner plusieurs fois de suite."),
       "fenêtre dock-float : le processus de sa page s'est encore terminé aussitôt",
       "dock par-dessus le jeu : sa page s'est arrêtée et ne revient pas", true},
  };
  for (const ToolWindow& tool : windows) {
    SCOPED_TRACE(tool.name);
    TempDir dir;
    ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
    ASSERT_TRUE(run.ok());
    LogCapture logs;
    QWebEnginePage* settings = run.open_page(tool.page_id, tool.page_ready);
    ASSERT_NE(settings, nullptr);
    if (!tool.part.isEmpty()) testing::click(settings, tool.part);
    ASSERT_TRUE(testing::shows(settings, tool.open_control));
    testing::click(settings, tool.open_control);
    QWebEnginePage* page = tool_page(run, tool.label);
    ASSERT_NE(page, nullptr);
    ShellWindow* window = run.shell().window(tool.label);
    EXPECT_EQ(page->isAudioMuted(), tool.muted);
    auto switch_on = [&] {
      return run_js(settings, "document.querySelector('" + tool.switch_control + "').checked").toBool();
    };
    if (!tool.switch_control.isEmpty()) {
      EXPECT_TRUE(wait_until(switch_on)) << "its switch shows it on";
    }

    // Its page ends: a new one, set as the first one was.
    QPointer<QWebEnginePage> ended_page = page;
    ASSERT_GT(kill_page_process(page), 0);
    page = loaded_again(window, page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(page->isAudioMuted(), tool.muted) << "the new page is set as the window's first one was";
    EXPECT_TRUE(wait_until([&] { return ended_page.isNull(); })) << "the ended page is freed";
    EXPECT_EQ(messages(logs, spdlog::level::warn,
                       fmt::format("fenêtre {} : le processus de sa page s'est terminé (", tool.label))
                  .size(),
              1u);

    // It ends again at once: no notice over the game; the window is hidden and goes, and the
    // feature's page says so.
    QPointer<ShellWindow> given_up = window;
    ASSERT_GT(kill_page_process(page), 0);
    ASSERT_TRUE(wait_until([&] { return given_up.isNull(); })) << "the window is closed";
    EXPECT_EQ(run.shell().window(tool.label), nullptr);
    EXPECT_EQ(messages(logs, spdlog::level::err, tool.shell_log).size(), 1u);
    EXPECT_EQ(messages(logs, spdlog::level::err, tool.feature_log).size(), 1u);
    ASSERT_TRUE(wait_until([&] {
      return run_js(settings, "document.querySelector('.page').innerText").toString().contains(tool.stopped_text);
    })) << "its feature's page says the window stopped";
    auto answered = run.command("get_settings");
    ASSERT_TRUE(answered) << "the program runs on: " << answered.error();

    // Its switch shows what the display does: off. Switched on again from its own control: a new
    // window whose page works.
    if (!tool.switch_control.isEmpty()) {
      ASSERT_TRUE(wait_until([&] { return !switch_on(); })) << "its switch shows it off";
    }
    ASSERT_TRUE(testing::shows(settings, tool.open_control));
    testing::click(settings, tool.open_control);
    page = tool_page(run, tool.label);
    ASSERT_NE(page, nullptr) << "a new window";
    window = run.shell().window(tool.label);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(page->isAudioMuted(), tool.muted);
    EXPECT_TRUE(wait_until([&] {
      return !run_js(settings, "document.querySelector('.page').innerText").toString().contains(tool.stopped_text);
    })) << "its feature's page no longer says it stopped";
    // A new count of ends: its page comes back from an end again.
    ASSERT_GT(kill_page_process(page), 0);
    page = loaded_again(window, page);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(window->page_given_up());
    EXPECT_TRUE(window->isVisible());
  }
}

}  // namespace
}  // namespace page_process_e2e
}  // namespace trovalen::shell
