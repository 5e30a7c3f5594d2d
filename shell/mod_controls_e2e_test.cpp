// The games page's mod controls in the real shell on the offscreen platform (the program's own
// engine, an older Chromium than the page tests'), with the real back end and the test bridge's
// mods fakes: a mod game's sheet installs its signed mod and lays out, and a game server's sheet
// with its settings tab lays out.
#include "app/state_builder.h"
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"
#include "shell/tools/ui_bridge_mods_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace mod_controls_e2e {
namespace {

using testing::check_layout;
using testing::click;
using testing::layout_check;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;
using trovalen::testing::TempDir;

bool toast_says(QWebEnginePage* page, const QString& text) {
  return wait_until([&] {
    return run_js(page,
                  "[...document.querySelectorAll('.toast .toast-message')].some(n => n.textContent === '" + text + "')")
        .toBool();
  });
}

// The page loaded again, so that it lists the test games registered after it started.
bool reload(QWebEnginePage* page) {
  run_js(page, "window.__beforeReload = true; location.reload()");
  return wait_until(
      [&] { return run_js(page, "!window.__beforeReload && !!document.querySelector('.page h1')").toBool(); });
}

// Opens the sheet of `game` from the games page.
bool open_sheet(QWebEnginePage* page, const QString& game) {
  run_js(page, "document.querySelector('#sidebar [data-page=\"jeux\"]').click()");
  if (!shows(page, ".game-tile[data-game=\"" + game + "\"]")) return false;
  // Whatever notice the frame opened meanwhile.
  run_js(page, "document.querySelectorAll('.modal-overlay').forEach(n => n.remove())");
  click(page, ".game-tile[data-game=\"" + game + "\"] .game-tile-button");
  return shows(page, ".game-sheet[data-game=\"" + game + "\"]");
}

TEST(ModControlsEndToEnd, AModInstallsFromItsSheetAndTheModSheetsLayOut) {
  TempDir dir;
  ui_bridge::BridgeMods mods(dir.path(), false);
  TestOverrides overrides;
  mods.set_overrides(overrides);
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port(), std::move(overrides));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(mods.register_games(*run.shell().state()).has_value());
  QWidget* view = run.shell().window("main");
  view->resize(1280, 860);
  view->show();
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  ASSERT_TRUE(reload(page));
  std::vector<std::string> faults;

  ASSERT_TRUE(open_sheet(page, "mod-test"));
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".gs-install .mod-install").trimmed() == "Installer le mod"; }));
  check_layout(page, layout_check(), "jeux > fiche d'un jeu moddé (mod absent)", faults);
  click(page, ".gs-install .mod-install");
  EXPECT_TRUE(toast_says(page, QString::fromUtf8("Jeu moddé : mod installé (version 1.2.0).")));
  EXPECT_TRUE(wait_until([&] { return text_of(page, ".gs-install .mod-install").trimmed() == "Désinstaller le mod"; }));
  check_layout(page, layout_check(), "jeux > fiche d'un jeu moddé (mod installé)", faults);

  click(page, ".gs-back");
  ASSERT_TRUE(open_sheet(page, "serveur-test"));
  ASSERT_TRUE(shows(page, ".gs-launch-btn[data-kind=\"stop_server\"]"));
  check_layout(page, layout_check(), "jeux > fiche d'un serveur RCON", faults);
  click(page, ".gs-tab[data-tab=\"settings\"]");
  ASSERT_TRUE(shows(page, ".gs-settings-tab select[data-key=\"difficulty\"]"));
  check_layout(page, layout_check(), "jeux > fiche d'un serveur RCON > réglages", faults);

  std::string lines;
  for (const std::string& f : faults) lines += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << lines;
}

}  // namespace
}  // namespace mod_controls_e2e
}  // namespace trovalen::shell
