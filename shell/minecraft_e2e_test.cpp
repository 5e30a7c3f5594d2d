// The Minecraft page in the real shell on the offscreen platform, with the real back end and a
// local fake RCON server: the link and an action made on the page reach the server, and both are
// there when the program starts again on the same data.
#include "async/runtime.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/temp_dir.h"
#include "platform/secret_store.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/setup_env_for_test.h"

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

using testing::run_js;
using testing::wait_until;

bool shows(QWebEnginePage* page, const QString& selector) {
  return wait_until([&] { return run_js(page, "!!document.querySelector('" + selector + "')").toBool(); });
}

QString text_of(QWebEnginePage* page, const QString& selector) {
  return run_js(page, "(document.querySelector('" + selector + "') || {}).textContent || ''").toString();
}

// One run of the program on the data of `dir`, its credentials in a file there.
class ProgramRun {
 public:
  ProgramRun(const TempDir& dir, const std::string& web) {
    ShellOptions options;
    options.runtime = &runtime_;
    options.token = token_;
    options.web_data_dir = dir / web;
    shell_ = std::make_unique<Shell>(std::move(options));
    SetupEnv env = testing::test_env(dir, runtime_, shell_->ui_events());
    env.secrets = std::make_shared<platform::FileSecretStore>(dir / "credentials");
    ok_ = shell_->setup(env).has_value();
  }
  ~ProgramRun() {
    shell_->run_exit_sequence();
    runtime_.stop_and_join();
    shell_.reset();
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool ok() const { return ok_; }
  // The main window on the Minecraft page, its actions read.
  QWebEnginePage* minecraft_page() {
    QWebEnginePage* page = shell_->window("main")->page();
    if (!shows(page, ".page h1")) return nullptr;
    run_js(page, "document.querySelector('#sidebar [data-page=\"minecraft\"]').click()");
    return shows(page, ".mc-action") ? page : nullptr;
  }

 private:
  async::Runtime runtime_;
  async::CancellationToken token_;
  std::unique_ptr<Shell> shell_;
  bool ok_ = false;
};

TEST(MinecraftPageEndToEnd, TheLinkAndAnActionReachTheServerAndSurviveARestart) {
  TempDir dir;
  FakeRconServer rcon("mot-de-passe");
  const QString port = QString::number(rcon.port());
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.minecraft_page();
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
    run_js(page, "document.querySelector('.mc-actions-card .card-header .btn-primary').click()");
    ASSERT_TRUE(wait_until([&] {
      return run_js(page,
                    "for (const h of document.querySelectorAll('.modal-header h3'))"
                    "  if (h.textContent !== 'Nouvelle action Minecraft') "
                    "h.parentNode.querySelector('.modal-close').click();"
                    "!!document.querySelector('#mca-name')")
          .toBool();
    }));
    run_js(page,
           "document.querySelector('#mca-name').value = 'Diamant pour moi';"
           "document.querySelector('#mca-commands').value = '/give {joueur} diamond 1';"
           "document.querySelector('.modal .btn-primary').click();");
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
    QWebEnginePage* page = run.minecraft_page();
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
