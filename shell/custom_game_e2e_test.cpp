// A personal game made from the games page in the real shell on the offscreen platform, with the
// real back end, a local web-hook receiver and a local fake RCON server: the game, its connection
// and two actions are made and tested from the window, and after a restart on the same data the
// game, its actions and its stored password are there, the password in no data file.
#include "fakes/fake_http_server.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <chrono>
#include <filesystem>

namespace trovalen::shell {
namespace custom_game_e2e {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::FakeRconAnswer;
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

constexpr const char* kPassword = "mot-de-passe-9f3c";

// The text of the newest toast that starts with `prefix`.
QString toast_starting(QWebEnginePage* page, const QString& prefix) {
  QString found;
  wait_until([&] {
    found = run_js(page,
                   "[...document.querySelectorAll('.toast-message')].map((t) => t.textContent)"
                   ".filter((t) => t.startsWith('" +
                       prefix + "')).pop() || ''")
                .toString();
    return !found.isEmpty();
  });
  return found;
}

void new_action(QWebEnginePage* page, const QString& name, const QString& type, const QString& field,
                const QString& value) {
  click(page, ".cg-new-action");
  ASSERT_TRUE(dialog_ready(page, "Nouvelle action", "#cga-name"));
  fill(page, "#cga-name", name);
  run_js(page, "document.querySelector('.cga-type[data-type=\"" + type + "\"]').click()");
  fill(page, field, value);
  click_primary(page, "#cga-name");
  // The editor's own dialog has closed (a notice of the frame may have opened meanwhile).
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "[...document.querySelectorAll('.cg-action-name')].some((x) => x.textContent === '" + name +
                            "') && !document.querySelector('#cga-name')")
        .toBool();
  })) << text_of(page, ".modal .problem").toStdString();
}

void test_row(QWebEnginePage* page, const QString& name) {
  run_js(page,
         "[...document.querySelectorAll('.cg-action')].find((r) => "
         "r.querySelector('.cg-action-name').textContent === '" +
             name + "').querySelector('.cg-test').click()");
}

TEST(CustomGameEndToEnd, AGameItsConnectionAndTwoActionsAreMadeTestedAndKeptFromTheWindow) {
  TempDir dir;
  FakeRconServer rcon(kPassword);
  rcon.set_handler([](const std::string& command) { return FakeRconAnswer::text("ok " + command); });
  FakeHttpServer hook;
  hook.route("POST", "/hook", [](const FakeHttpRequest&) { return FakeHttpResponse::text("", 204); });
  QString id;
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("jeux", ".game-tile-add");
    ASSERT_NE(page, nullptr);
    click(page, ".game-tile-add");
    ASSERT_TRUE(dialog_ready(page, "Nouveau jeu personnalisé", "#cg-name"));
    fill(page, "#cg-name", " Mon jeu ");
    click_primary(page, "#cg-name");
    ASSERT_TRUE(shows(page, ".cg-head h1")) << text_of(page, ".modal .problem").toStdString();
    EXPECT_EQ(text_of(page, ".cg-head h1"), "Mon jeu");

    fill(page, "#conn-host", "127.0.0.1");
    fill(page, "#conn-port", QString::number(rcon.port()));
    fill(page, "#conn-secret", kPassword);
    click(page, ".conn-save");
    ASSERT_TRUE(wait_until([&] { return !run_js(page, "document.querySelector('.conn-saved').hidden").toBool(); }));
    EXPECT_EQ(run_js(page, "document.querySelector('#conn-secret').value").toString(), "");
    click(page, ".conn-test");
    ASSERT_TRUE(wait_until([&] { return text_of(page, ".conn-answer") == "ok status"; }))
        << text_of(page, ".conn-answer").toStdString();
    EXPECT_EQ(text_of(page, ".conn-pill"), QString::fromUtf8(" Connecté"));

    new_action(page, "Appel", "webhook", "#cga-url", QString::fromStdString(hook.url("/hook")) + "?u={nickname}");
    new_action(page, "Serveur", "rcon", "#cga-commands", "say merci {pseudo}");
    EXPECT_EQ(text_of(page, ".cg-sub"), QString::fromUtf8("Jeu personnalisé · 2 actions"));

    test_row(page, "Appel");
    EXPECT_EQ(toast_starting(page, "Appel : "), QString::fromUtf8("Appel : Appliqué"));
    ASSERT_TRUE(hook.wait_for_requests(1, std::chrono::seconds(10)));
    EXPECT_EQ(hook.requests().front().method, "POST");
    test_row(page, "Serveur");
    EXPECT_TRUE(toast_starting(page, "Serveur : ").startsWith(QString::fromUtf8("Serveur : Appliqué")));
    ASSERT_TRUE(rcon.wait_for_commands(2));
    EXPECT_EQ(rcon.commands().front(), "status");
    EXPECT_EQ(rcon.commands().back().rfind("say merci ", 0), 0u) << rcon.commands().back();
  }
  const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  ASSERT_TRUE(fs::exists(data / "custom-games.json"));
  EXPECT_NE(read_file(data / "custom-games.json").find("\"Appel\""), std::string::npos);
  for (const char* folder : {"Roaming", "Local"}) {
    if (!fs::exists(dir / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir / folder)) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(read_file(entry.path()).find(kPassword), std::string::npos) << entry.path();
      }
    }
  }
  {
    ProgramRun run(dir, "web-2");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("jeux", ".game-tile-add");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(wait_until([&] {
      return run_js(page,
                    "[...document.querySelectorAll('.games-personal .game-tile-name')]"
                    ".some((n) => n.textContent === 'Mon jeu')")
          .toBool();
    }));
    run_js(page,
           "[...document.querySelectorAll('.games-personal .game-tile-button')].find((b) => "
           "b.querySelector('.game-tile-name').textContent === 'Mon jeu').click()");
    ASSERT_TRUE(shows(page, ".cg-head h1"));
    EXPECT_TRUE(
        wait_until([&] { return text_of(page, ".cg-sub") == QString::fromUtf8("Jeu personnalisé · 2 actions"); }));
    ASSERT_TRUE(wait_until([&] { return !run_js(page, "document.querySelector('.conn-saved').hidden").toBool(); }));
    EXPECT_EQ(text_of(page, ".conn-saved").trimmed(), QString::fromUtf8("Enregistré"));
    click(page, ".conn-test");
    EXPECT_TRUE(rcon.wait_for_commands(3));
  }
}

}  // namespace
}  // namespace custom_game_e2e
}  // namespace trovalen::shell
