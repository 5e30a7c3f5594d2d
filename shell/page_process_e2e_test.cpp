// A window whose page's process ends (an engine crash, a kill when memory runs out), in the real
// shell on the offscreen platform with the real back end. Mended: the window stayed blank grey
// for good, nothing was logged, and only a restart brought it back. Now the cause is logged, the
// page is loaded again and works as before (the main window's top bar shows the live's state,
// its commands answer); a page whose process ends again at once is not loaded again without end:
// the window says so in French.
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"
#include "shell/shell_window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QColor>
#include <QLabel>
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
  // commands answer.
  ASSERT_GT(kill_page_process(page), 0);
  page = loaded_again(main, page);
  ASSERT_NE(page, nullptr);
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

// The tool windows are web views of their own, with their own profile: the IRL display's page
// comes back the same way.
TEST(PageProcessEndToEnd, AToolWindowsPageComesBackToo) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  LogCapture logs;
  QWebEnginePage* settings = run.open_page("irl", ".irl-rows p");
  ASSERT_NE(settings, nullptr);
  run_js(settings, "document.querySelector('input[aria-label=\"Afficher par-dessus le jeu\"]').click()");
  ASSERT_TRUE(wait_until([&] { return run.shell().window("irl-display") != nullptr; }));
  ShellWindow* window = run.shell().window("irl-display");
  QWebEnginePage* irl = window->page();
  ASSERT_TRUE(wait_until(
      [&] { return irl->renderProcessPid() > 0 && run_js(irl, "document.readyState === 'complete'").toBool(); }));
  ASSERT_GT(kill_page_process(irl), 0);
  irl = loaded_again(window, irl);
  ASSERT_NE(irl, nullptr);
  EXPECT_EQ(irl->backgroundColor(), QColor(Qt::transparent)) << "the new page is set as the window's first one was";
  EXPECT_EQ(messages(logs, spdlog::level::warn, "fenêtre irl-display : le processus de sa page s'est terminé (").size(),
            1u);
}

}  // namespace
}  // namespace page_process_e2e
}  // namespace trovalen::shell
