// The Screens page in the real shell (Qt WebEngine) on the offscreen platform with the real back
// end: the default screen and a new one side by side with their detail, a picture imported into
// the first through the main window's bridge, whose queue line shows; after a restart on the same data both screens are
// there and the picture with them.
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <string>

namespace trovalen::shell {
namespace screens_e2e {
namespace {

using trovalen::testing::TempDir;
using trovalen::testing::write_file;

using testing::click;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);

int tabs(QWebEnginePage* page) { return run_js(page, "document.querySelectorAll('.sc-tab').length").toInt(); }

TEST(ScreensEndToEnd, ScreensAndTheirMediaAreShownAndKeptAcrossARestart) {
  TempDir dir;
  write_file(dir / "point.png", kPng);
  std::string first;
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text_of(page, ".sc-tab-name"), QString::fromUtf8("Écran 1"));
    first = run_js(page, "document.querySelector('.sc-tab').dataset.screen").toString().toStdString();

    click(page, ".sc-new");
    ASSERT_TRUE(wait_until([&] { return tabs(page) == 2; }));
    EXPECT_TRUE(
        wait_until([&] { return text_of(page, ".sc-tab.active .sc-tab-name") == QString::fromUtf8("Écran 2"); }));

    // Through the main window's bridge, the one window that may hand paths to the back end.
    run_js(page, QString::fromStdString("window.__TROVALEN__.invoke('screens_add_files', {id: '" + first +
                                        "', paths: ['" + (dir / "point.png").string() +
                                        "']}).then((r) => { window.__added = r.refused.length; },"
                                        " (e) => { window.__added = String(e); })"));
    ASSERT_TRUE(wait_until([&] { return run_js(page, "window.__added !== undefined").toBool(); }));
    EXPECT_EQ(run_js(page, "String(window.__added)").toString(), "0");
    EXPECT_TRUE(wait_until([&] { return text_of(page, ".sc-tab .badge") == "1"; })) << "the event redraws the list";

    click(page, (".sc-tab[data-screen=\"" + first + "\"]").c_str());
    ASSERT_TRUE(shows(page, ".sc-item"));
    EXPECT_TRUE(wait_until(
        [&] { return text_of(page, ".sc-queue-text") == QString::fromUtf8("File d'attente : 0 en attente"); }));
    // The list and the detail side by side in this engine too.
    EXPECT_TRUE(
        run_js(page,
               "(() => { const l = document.querySelector('.sc-list').getBoundingClientRect();"
               " const d = document.querySelector('.sc-detail').getBoundingClientRect();"
               " return l.width > 0 && d.width > 0 && l.right <= d.left + 1 && Math.abs(l.top - d.top) < 2; })()")
            .toBool());
  }
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(wait_until([&] { return tabs(page) == 2; }));
    EXPECT_EQ(run_js(page, "document.querySelector('.sc-tab[data-screen=\"" + QString::fromStdString(first) +
                               "\"] .badge').textContent")
                  .toString(),
              "1");
    EXPECT_TRUE(shows(page, ".sc-item"));
  }
}

// The legend button opens the screen's legend panel under the screen's card, with the legend's
// link and preview, and closes it again.
TEST(ScreensEndToEnd, TheLegendButtonOpensAndClosesTheScreensLegendPanel) {
  TempDir dir;
  ProgramRun run(dir, "web");
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
  ASSERT_NE(page, nullptr);
  const QString id = run_js(page, "document.querySelector('.sc-tab').dataset.screen").toString();
  click(page, ".sc-legend");
  ASSERT_TRUE(shows(page, ".board-panel .bp-form .bp-step"));
  EXPECT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelector('.board-panel input[readonly]').value")
        .toString()
        .endsWith("/o/w/legende-" + id);
  }));
  EXPECT_TRUE(shows(page, ".board-panel .bp-frame"));
  click(page, ".sc-legend");
  EXPECT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.board-panel')").toBool(); }));
}

}  // namespace
}  // namespace screens_e2e
}  // namespace trovalen::shell
