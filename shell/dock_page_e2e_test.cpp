// The Dock page in the real shell on the offscreen platform, with the real back end: the page
// lays out without faults beside its preview of the loopback server, a profile of another design
// and theme is applied with two quick clicks (one profile, applied), and no page or frame writes a
// console error; its floating tab opens, locks and closes the dock window, the lock logged with the
// main window's label, and words its card by what Linux can do with captures.
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace dock_page_e2e {
namespace {

using trovalen::testing::TempDir;

using testing::check_layout;
using testing::click;
using testing::layout_check;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

TEST(DockPageEndToEnd, AppliesAProfileOnceFromTwoQuickClicksBesideItsPreview) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("dock", ".dock-editor");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  // The server's status has come: the preview frames the loopback server's dock page.
  ASSERT_TRUE(shows(page, ".dock-preview"));
  EXPECT_TRUE(run_js(page, "document.querySelector('.dock-preview').src").toString().endsWith("/o/dock?apercu=1"));
  EXPECT_EQ(text_of(page, ".dock-section-head .dock-profile-name"), QString::fromUtf8("Mon Dock principal"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "designs", faults);

  click(page, "[data-design=\"studio\"]");
  click(page, ".dock-sections [data-section=\"apparence\"]");
  click(page, "[data-theme=\"vert\"]");
  check_layout(page, layout_check(), "apparence", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  run_js(page, "{ const b = document.querySelector('[data-action=\"apply\"]'); b.click(); b.click(); }");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".dock-footer .dock-status") == QString::fromUtf8(" Enregistré et appliqué au dock OBS");
  })) << text_of(page, ".toast.error .toast-message").toStdString();

  auto file = run.command("dock_profiles_get");
  ASSERT_TRUE(file) << file.error();
  const auto& profiles = file->at("profiles").as_array();
  ASSERT_EQ(profiles.size(), 1u) << "two quick clicks made one profile";
  EXPECT_EQ(file->at("obs"), profiles[0].at("id"));
  EXPECT_EQ(profiles[0].at("design").as_string(), "studio");
  EXPECT_EQ(profiles[0].at("look").at("accent").as_string(), "#3ddc84");
  EXPECT_EQ(text_of(page, ".toast.error .toast-message"), QString());
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST(DockPageEndToEnd, TheFloatingTabOpensLocksAndClosesTheDockWindow) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("dock", ".dock-editor");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  click(page, ".dock-parts [data-part=\"flottant\"]");
  const auto status_is = [&](const char* text) {
    return wait_until([&] { return text_of(page, ".dock-window-status") == QString::fromUtf8(text); });
  };
  ASSERT_TRUE(status_is("Fermé"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "flottant", faults);

  click(page, "[data-action=\"window-open\"]");
  ASSERT_TRUE(status_is("Ouvert")) << text_of(page, ".toast.error .toast-message").toStdString();
  EXPECT_NE(run.shell().window("dock-float"), nullptr);
  // Linux cannot hide the window from captures: the card says it as a fact, promises nothing
  // else, and warns with no toast.
  EXPECT_EQ(text_of(page, ".dock-window-capture"),
            QString::fromUtf8("Linux ne permet pas de cacher une fenêtre aux captures : si OBS capture tout l'écran, "
                              "ce dock apparaît sur le live."));
  EXPECT_FALSE(text_of(page, ".dock-page").contains(QString::fromUtf8("invisible")));
  EXPECT_EQ(text_of(page, ".toast.warning .toast-message"), QString());
  check_layout(page, layout_check(), "flottant ouvert", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});

  trovalen::testing::LogCapture log;
  click(page, "[data-action=\"window-lock\"]");
  ASSERT_TRUE(status_is("Verrouillé"));
  EXPECT_EQ(log.find(spdlog::level::info, "verrou demandé par la fenêtre main").size(), 1u);
  click(page, "[data-action=\"window-lock\"]");
  ASSERT_TRUE(status_is("Ouvert"));
  click(page, "[data-action=\"window-close\"]");
  ASSERT_TRUE(status_is("Fermé"));
  EXPECT_TRUE(wait_until([&] { return run.shell().window("dock-float") == nullptr; }));
  EXPECT_EQ(text_of(page, ".toast.error .toast-message"), QString());
  EXPECT_EQ(errors, std::vector<std::string>{});
}

// The preview frame's page says to the Dock page when it listens, and only then does the Dock
// page send it the profile being edited: in the program's engine too, the preview shows a design
// chosen on the page. A script of the test in the preview frame (in a world of its own) tells
// each design the frame's dock is drawn in.
TEST(DockPageEndToEnd, ThePreviewShowsTheDesignChosenOnThePage) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  QWebEngineScript report;
  report.setName("dock-preview-design");
  report.setInjectionPoint(QWebEngineScript::DocumentReady);
  report.setWorldId(QWebEngineScript::ApplicationWorld);
  report.setRunsOnSubFrames(true);
  report.setSourceCode(
      "if (window !== window.top && location.pathname.endsWith('/o/dock') && !location.search.includes('mini=1')) {"
      "  let told = '';"
      "  setInterval(() => {"
      "    const design = document.body.dataset.profile ? document.getElementById('dock').dataset.design : '';"
      "    if (design && design !== told) console.error(`dock-preview ${(told = design)}`);"
      "  }, 50);"
      "}");
  run.shell().profile()->scripts()->insert(report);
  std::vector<std::string> designs;
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing([&](const std::string& label, const QString& line) {
    const QStringList parts = line.split(' ');
    if (parts.size() == 2 && parts[0] == "dock-preview")
      designs.push_back(parts[1].toStdString());
    else
      errors.push_back(label + ": " + line.toStdString());
  });
  QWebEnginePage* page = run.open_page("dock", ".dock-editor");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(shows(page, ".dock-preview"));
  // The profile edited from the start, sent once the frame's page listened.
  ASSERT_TRUE(wait_until([&] { return !designs.empty(); }));
  EXPECT_EQ(designs.front(), "modern");
  click(page, "[data-design=\"studio\"]");
  ASSERT_TRUE(wait_until([&] { return designs.back() == "studio"; })) << designs.back();
  EXPECT_EQ(errors, std::vector<std::string>{});
}

// The Dock page's preview and thumbnails show the demonstration's gifts, whose pictures the
// program cannot fetch here: each visit of the page made its frames ask them again. A script of
// the test in each dock frame (in a world of its own) tells, once the frame has drawn its gift rows
// and holds no gift picture still on its way, how many gift pictures the frame asked.
TEST(DockPageEndToEnd, AVisitAfterAnotherDoesNotAskTheMissingGiftPicturesAgain) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  QWebEngineScript report;
  report.setName("dock-frame-gift-asks");
  report.setInjectionPoint(QWebEngineScript::DocumentReady);
  report.setWorldId(QWebEngineScript::ApplicationWorld);
  report.setRunsOnSubFrames(true);
  report.setSourceCode(
      "if (window !== window.top && location.pathname.endsWith('/o/dock')) {"
      "  const gift = (a) => /^\\/o\\/gift\\/\\d+$/.test(new URL(a, location.href).pathname);"
      "  const timer = setInterval(() => {"
      "    if (!(Number(document.body.dataset.epoch) > 0) || !document.querySelector('.dock-row.t-gift')) return;"
      "    if ([...document.querySelectorAll('img')].some((i) => gift(i.getAttribute('src') || ''))) return;"
      "    clearInterval(timer);"
      "    const asked = performance.getEntriesByType('resource').filter((e) => gift(e.name)).length;"
      "    const kind = location.search.includes('mini=1') ? 'mini' : 'preview';"
      "    console.error(`dock-frame ${kind} ${Math.round(performance.timeOrigin)} asked ${asked}`);"
      "  }, 50);"
      "}");
  run.shell().profile()->scripts()->insert(report);
  // What each frame reported: its kind, when its document began (ms since the epoch), how many
  // gift pictures it asked.
  struct Report {
    std::string kind;
    double origin = 0;
    int asked = -1;
  };
  std::vector<Report> reports;
  run.shell().set_console_error_listener_for_testing([&](const std::string&, const QString& line) {
    const QStringList parts = line.split(' ');
    if (parts.size() == 5 && parts[0] == "dock-frame")
      reports.push_back({parts[1].toStdString(), parts[2].toDouble(), parts[4].toInt()});
  });
  // The frames made since `since`.
  const auto made_since = [&](double since) {
    std::vector<Report> out;
    for (const Report& r : reports)
      if (r.origin >= since) out.push_back(r);
    return out;
  };
  const auto has_preview = [](const std::vector<Report>& made) {
    return std::any_of(made.begin(), made.end(), [](const Report& r) { return r.kind == "preview"; });
  };
  QWebEnginePage* page = run.open_page("dock", ".dock-editor");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(shows(page, ".dock-preview"));
  ASSERT_TRUE(wait_until([&] { return has_preview(made_since(0)); }));
  const std::vector<Report> first = made_since(0);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const Report& r) { return r.asked > 0; }))
      << "the first frames asked the pictures";
  for (int visit = 2; visit <= 3; ++visit) {
    run_js(page, "document.querySelector('#sidebar [data-page=\"accueil\"]').click()");
    ASSERT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.dock-preview')").toBool(); }));
    const double since = run_js(page, "Date.now()").toDouble();
    run_js(page, "document.querySelector('#sidebar [data-page=\"dock\"]').click()");
    ASSERT_TRUE(shows(page, ".dock-preview"));
    ASSERT_TRUE(wait_until([&] { return has_preview(made_since(since)); }));
    for (const Report& r : made_since(since)) EXPECT_EQ(r.asked, 0) << "visit " << visit << ", " << r.kind;
  }
}

}  // namespace
}  // namespace dock_page_e2e
}  // namespace trovalen::shell
