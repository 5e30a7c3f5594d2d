// The IRL display page in the real shell on the offscreen platform with the real back end: the
// page lays out without faults with the shell's monitors in its select; its switch brings the
// display on (the IRL screen is made), "Ajouter une animation IRL" without an installed resource
// folder shows the catalogue's error as a toast, and no page writes a console error; switched on
// while another program holds the overlay port, it waits and says why, then shows once the port
// is free; with the build's resource folder it lists the shipped animations and the IRL window
// plays one. The
// tests read the IRL window's page without writing errors of their own while it still arrives.
#include "app/state_builder.h"
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "irl_display/catalog.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"
#include "shell/shell_window.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {
namespace irl_page_e2e {
namespace {

using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::TempDir;

using testing::body_data;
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
  QWebEnginePage* page = run.open_page("irl", ".irl-empty");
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
           QString::fromUtf8("Animations IRL introuvables : dossier des ressources introuvable.");
  }));
  EXPECT_EQ(run_js(page, "document.querySelectorAll('.modal .sc-irl-grid').length").toInt(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

// The display was on at the last exit, and twenty screens leave no room for the IRL screen: at
// the next start the restore fails, and the page shows the display off and says why it did not
// come back.
TEST(IrlPageEndToEnd, AfterAFailedRestoreThePageSaysWhyTheDisplayDidNotComeBack) {
  TempDir dir;
  {
    ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
    ASSERT_TRUE(run.ok());
    auto on = run.command("irl_set_on", {{"on", true}});
    ASSERT_TRUE(on) << on.error();
    ASSERT_TRUE(run.command("screens_delete", {{"id", on->at("screen_id")}}));
    std::string refused;
    for (int made = 0; made < 25 && refused.empty(); ++made) {
      auto created = run.command("screens_create", {{"name", "Jeu"}});
      if (!created) refused = created.error();
    }
    ASSERT_EQ(refused, "20 écrans au maximum.");
  }
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("irl", ".irl-restore");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "document.querySelector('.irl-restore').hidden").toBool(); }));
  EXPECT_EQ(text_of(page, ".irl-restore").trimmed(),
            QString::fromUtf8("L'affichage IRL ne s'est pas rallumé au lancement de l'app : 20 écrans au maximum. "
                              "Rallume « Afficher par-dessus le jeu » pour réessayer."));
  EXPECT_EQ(text_of(page, ".irl-state"), QString::fromUtf8("Éteint"));
  EXPECT_FALSE(
      run_js(page, "document.querySelector('input[aria-label=\"Afficher par-dessus le jeu\"]').checked").toBool());
  EXPECT_TRUE(run_js(page, "document.querySelector('.irl-no-server').hidden").toBool());
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "irl", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(errors, std::vector<std::string>{});
}

// Another program holds the overlay port: the switch brings the display on and waiting, the page
// says why it shows nothing yet, no window is made and the other program receives nothing; once
// it lets the port go, the window opens and the page says the display is shown.
TEST(IrlPageEndToEnd, SwitchedOnWhileAnotherProgramHoldsTheOverlayPortItWaitsThenShows) {
  TempDir dir;
  auto holder = std::make_unique<FakeHttpServer>();
  holder->route("*", "*", [](const FakeHttpRequest&) { return FakeHttpResponse::text("autre programme"); });
  const std::uint16_t port = holder->port();
  ProgramRun run(dir, "web", port);
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("irl", ".irl-empty");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelectorAll('select[aria-label=\"Écran de ton PC\"] option').length").toInt() >
           0;
  }));
  run_js(page, "document.querySelector('input[aria-label=\"Afficher par-dessus le jeu\"]').click()");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".irl-state") == QString::fromUtf8("En attente du serveur d'overlays");
  })) << text_of(page, ".irl-state").toStdString()
      << text_of(page, ".toast.error .toast-message").toStdString();
  EXPECT_TRUE(
      run_js(page, "document.querySelector('input[aria-label=\"Afficher par-dessus le jeu\"]').checked").toBool());
  const QString why = text_of(page, ".irl-no-server").trimmed();
  EXPECT_TRUE(why.startsWith(QString::fromUtf8("Le serveur d'overlays ne tourne pas encore : l'affichage IRL s'ouvrira "
                                               "sur ton écran dès qu'il tournera. Serveur d'overlays 127.0.0.1:") +
                             QString::number(port) + QString::fromUtf8(" en attente")))
      << why.toStdString();
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "irl", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(run.shell().window("irl-display"), nullptr);
  EXPECT_TRUE(holder->requests().empty()) << holder->requests().front().target;

  holder.reset();
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".irl-state") == QString::fromUtf8("Affiché sur ton écran"); }))
      << text_of(page, ".irl-state").toStdString();
  EXPECT_NE(run.shell().window("irl-display"), nullptr);
  EXPECT_TRUE(run_js(page, "document.querySelector('.irl-no-server').hidden").toBool());
  EXPECT_EQ(errors, std::vector<std::string>{});
}

// With the resource folder the build puts beside the program: "Ajouter une animation IRL" lists
// every animation of its catalogue, one added is tested from its row, and the IRL window plays it.
TEST(IrlPageEndToEnd, ListsTheShippedAnimationsAndTheIrlWindowPlaysOne) {
  const auto resources = locate_resource_dir(std::filesystem::path(TROVALEN_APP_PATH));
  ASSERT_TRUE(resources) << resources.error();
  const irl_display::Catalog catalog = irl_display::load_irl_catalog(*resources / "irl");
  ASSERT_FALSE(catalog.items.empty());
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port(), {}, *resources);
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("irl", ".irl-empty");
  ASSERT_NE(page, nullptr);

  // The button brings the display on (there is no IRL screen yet) and opens the catalogue.
  run_js(page, "document.querySelector('.irl-card .card-header .btn-primary').click()");
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelectorAll('.modal .sc-irl-tab').length").toInt() > 0;
  })) << text_of(page, ".toast.error .toast-message").toStdString();
  const int listed = run_js(page,
                            "(() => { let n = 0; for (const t of document.querySelectorAll('.modal .sc-irl-tab'))"
                            " n += Number(t.querySelector('.badge').textContent); return n; })()")
                         .toInt();
  EXPECT_EQ(listed, static_cast<int>(catalog.items.size()));
  const irl_display::CatalogItem& heart = catalog.items.front();
  run_js(page, QString::fromStdString("document.querySelector('.modal .sc-irl-tile[data-anim=\"" + heart.id +
                                      "\"] button').click()"));
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelectorAll('.irl-row .irl-name').length").toInt() == 1 &&
           text_of(page, ".irl-row .irl-name") == QString::fromStdString(heart.name);
  })) << text_of(page, ".toast.error .toast-message").toStdString();
  run_js(page, "[...document.querySelectorAll('.modal button')].find((b) => b.textContent.includes('Fermer')).click()");

  // "Tester" on its row, once the IRL window's page follows its screen: the page plays the video.
  ShellWindow* irl = run.shell().window("irl-display");
  ASSERT_NE(irl, nullptr);
  ASSERT_TRUE(wait_until([&] { return body_data(irl->page(), "settings") == QStringLiteral("1"); }));
  run_js(page, "document.querySelector('.irl-row button[title=\"Tester\"]').click()");
  ASSERT_TRUE(wait_until([&] {
    return run_js(irl->page(),
                  "(() => { const v = document.querySelector('video.sc-media');"
                  " return !!v && !v.error && v.readyState >= 2 && v.currentTime > 0.3; })()")
        .toBool();
  })) << run_js(irl->page(), "document.body?.innerHTML.slice(0, 400)").toString().toStdString();
  EXPECT_EQ(errors, std::vector<std::string>{});
}

// A page that keeps its console's errors.
class ConsoleWatchedPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  std::vector<std::string> errors;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int /*line*/,
                                const QString& /*source*/) override {
    if (level == ErrorMessageLevel) errors.push_back(message.toStdString());
  }
};

// The IRL window loads its page in a profile and a renderer of its own, so on a loaded machine
// its first load can still be under way when the test above first reads it: the document is
// made, its body not parsed. A probe reading `document.body.dataset` threw there, and the throw
// was written to the console under the window's name as the page's own error. Held at that
// point by a server that keeps back the rest of the page, the kit's probe reads nothing and
// writes nothing, where the bare form writes that error.
TEST(IrlPageEndToEnd, ReadingAWindowWhosePageIsStillArrivingWritesNoConsoleError) {
  FakeHttpServer server;
  server.route("GET", "/o/w/ecran-00000001", [](const FakeHttpRequest&) {
    auto held = FakeHttpResponse::text(
        "<!doctype html><html><head><title>écran</title></head><body data-settings=\"1\"></body></html>", 200,
        "text/html; charset=utf-8");
    held.stall_after_body_bytes = std::string_view("<!doctype html>").size();
    held.stall = std::chrono::minutes(10);
    return held;
  });
  const QString url = QString::fromStdString(server.url("/o/w/ecran-00000001"));
  QWebEngineProfile profile;
  ConsoleWatchedPage page(&profile);
  page.load(QUrl(url));
  ASSERT_TRUE(wait_until(
      [&] { return run_js(&page, "location.href + ' ' + document.readyState").toString() == url + " loading"; }));
  ASSERT_TRUE(run_js(&page, "document.body === null").toBool());

  EXPECT_EQ(body_data(&page, "settings"), QString());
  EXPECT_EQ(page.errors, std::vector<std::string>{});
  run_js(&page, "document.body.dataset.settings === '1'");
  EXPECT_EQ(page.errors,
            std::vector<std::string>{"Uncaught TypeError: Cannot read properties of null (reading 'dataset')"});
}

}  // namespace
}  // namespace irl_page_e2e
}  // namespace trovalen::shell
