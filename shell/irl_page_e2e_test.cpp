// The IRL display page in the real shell on the offscreen platform with the real back end: the
// page lays out without faults with the shell's monitors in its select; its switch brings the
// display on (the IRL screen is made), "Ajouter une animation IRL" without an installed resource
// folder shows the catalogue's error as a toast, and no page writes a console error.
#include "fakes/temp_dir.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace irl_page_e2e {
namespace {

using trovalen::testing::TempDir;

using testing::check_layout;
using testing::layout_check;
using testing::ProgramRun;
using testing::run_js;
using testing::text_of;
using testing::wait_until;

TEST(IrlPageEndToEnd, MountsWithTheMonitorsSwitchesOnAndShowsTheCatalogueFailure) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("irl", ".irl-rows p");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelectorAll('select[aria-label=\"Écran de ton PC\"] option').length").toInt() >
           0;
  }));
  EXPECT_TRUE(text_of(page, "select[aria-label=\"Écran de ton PC\"] option").startsWith(QString::fromUtf8("Écran 1")));
  EXPECT_EQ(text_of(page, ".irl-state"), QString::fromUtf8("Éteint"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "irl", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});

  // The switch: the display comes on over the shell's screen and the IRL screen is made.
  run_js(page, "document.querySelector('input[aria-label=\"Afficher par-dessus le jeu\"]').click()");
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".irl-state") == QString::fromUtf8("Affiché sur ton écran"); }))
      << text_of(page, ".toast.error .toast-message").toStdString();
  auto status = run.command("irl_status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->at("on").as_bool());
  EXPECT_FALSE(status->at("screen_id").as_string().empty());
  EXPECT_NE(run.shell().window("irl-display"), nullptr);

  // Without an installed resource folder the catalogue cannot be read: its error is a toast and
  // no dialog opens.
  run_js(page, "document.querySelector('.irl-card .card-header .btn-primary').click()");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".toast.error .toast-message") ==
           QString::fromUtf8("Animations IRL introuvables : dossier des ressources introuvable");
  }));
  EXPECT_EQ(run_js(page, "document.querySelectorAll('.modal .sc-irl-grid').length").toInt(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace irl_page_e2e
}  // namespace trovalen::shell
