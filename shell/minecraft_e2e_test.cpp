// The Minecraft page in the real shell on the offscreen platform, with the real back end and a
// local fake RCON server: the link and an action made on the page reach the server, and both are
// there when the program starts again on the same data.
#include "fakes/fake_rcon_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <filesystem>
#include <memory>

namespace trovalen::shell {
namespace minecraft_e2e {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::FakeRconServer;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

using testing::click;
using testing::click_primary;
using testing::dialog_ready;
using testing::fill;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

// The main window on the Minecraft page, its actions read.
QWebEnginePage* minecraft_page(ProgramRun& run) { return run.open_page("minecraft", ".mc-action"); }

TEST(MinecraftPageEndToEnd, TheLinkAndAnActionReachTheServerAndSurviveARestart) {
  TempDir dir;
  FakeRconServer rcon("mot-de-passe");
  const QString port = QString::number(rcon.port());
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = minecraft_page(run);
    ASSERT_NE(page, nullptr);
    run_js(page,
           "document.querySelector('#mc-host').value = '127.0.0.1';"
           "document.querySelector('#mc-port').value = '" +
               port +
               "';"
               "document.querySelector('#mc-player').value = 'Steve';"
               "document.querySelector('#mc-secret').value = 'mot-de-passe';"
               "document.querySelector('.mc-connection .btn-secondary').click();");
    ASSERT_TRUE(wait_until([&] { return text_of(page, ".mc-pill-text") == QString::fromUtf8("Connecté"); }))
        << text_of(page, ".mc-answer").toStdString();
    EXPECT_EQ(rcon.commands(), std::vector<std::string>{"list"});

    // A notice of the frame (the overlay links' repair offer) may open at any time, and the editor
    // would wait behind it: such a notice is closed.
    click(page, ".mc-actions-card .card-header .btn-primary");
    ASSERT_TRUE(dialog_ready(page, "Nouvelle action Minecraft", "#mca-name"));
    fill(page, "#mca-name", "Diamant pour moi");
    fill(page, "#mca-commands", "/give {joueur} diamond 1");
    click_primary(page, "#mca-name");
    ASSERT_TRUE(shows(page, ".mc-action[data-id=\"diamant-pour-moi\"]"))
        << text_of(page, ".mc-editor-problem").toStdString();
    run_js(page, "document.querySelector('.mc-action[data-id=\"diamant-pour-moi\"] .mc-test-action').click()");
    ASSERT_TRUE(rcon.wait_for_commands(2));
    EXPECT_EQ(rcon.commands(), (std::vector<std::string>{"list", "give Steve diamond 1"}));
  }
  // The password went to the credentials, into no file of the data folder.
  const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  ASSERT_TRUE(fs::exists(data / "minecraft.json"));
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_file(entry.path()).find("mot-de-passe"), std::string::npos) << entry.path();
    }
  }
  {
    ProgramRun run(dir, "web-2");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = minecraft_page(run);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(page, ".mc-action[data-id=\"diamant-pour-moi\"]"));
    EXPECT_TRUE(
        wait_until([&] { return run_js(page, "document.querySelector('#mc-player').value").toString() == "Steve"; }));
    EXPECT_EQ(run_js(page, "document.querySelector('#mc-port').value").toString(), port);
    EXPECT_EQ(run_js(page, "document.querySelector('.mc-secret-badge').hidden").toBool(), false);
    EXPECT_EQ(text_of(page, ".mc-pill-text"), QString::fromUtf8("Configuré · non testé"));
  }
}

}  // namespace
}  // namespace minecraft_e2e
}  // namespace trovalen::shell
