// The Valorant overlay in the real shell on the offscreen platform, its statistics, agents and
// pictures on a local fake of their services: the streamer stores the statistics key from the
// overlay's editor, the timer's editor lists the agents with their pictures, and the overlay page
// draws the player's rank and matches with the agents' icons in the application's own engine.
// No page writes a console error.
#include "fakes/fake_http_server.h"
#include "fakes/fake_valorant_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"
#include "valorant/service_hosts.h"
#include "valorant/valorant_setup.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace valorant_e2e {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::TempDir;

using testing::click;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

constexpr const char* kKey = "KRVD-shell-key-0123456789";
constexpr std::string_view kJett = "add6443a-41bd-e414-f6ad-e58d267f4e95";
constexpr std::string_view kReyna = "a3bfb853-43b2-7238-a4f1-ad90e9e46bcc";

std::string an_hour_ago() {
  const std::time_t at = std::time(nullptr) - 3'600;
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The services: the player Léa#FR1 with one match of today, the agents Jett and Reyna.
std::unique_ptr<trovalen::testing::FakeValorantServer> services() {
  auto fake = std::make_unique<trovalen::testing::FakeValorantServer>(
      std::string(valorant::kStatsHost), std::string(valorant::kAssetsHost), std::string(valorant::kValorantMediaHost));
  fake->accept_only_key(std::string(kKey));
  trovalen::testing::FakeValorantMatch match;
  match.started_at = an_hour_ago();
  trovalen::testing::FakeValorantAccount account;
  account.name = "Léa";
  account.tag = "FR1";
  const auto json = [](std::string body) { return FakeHttpResponse::text(std::move(body), 200, "application/json"); };
  account.mmr = json(trovalen::testing::fake_mmr_body("Léa", "FR1", 15, "Platine 1", 42, -9));
  account.history = json(trovalen::testing::fake_history_body({{match.id, match.started_at, -9}}));
  account.matches = json(trovalen::testing::fake_matches_body("Léa", "FR1", {match}));
  fake->set_account(account);
  fake->set_agents(
      json(trovalen::testing::fake_agents_body({{std::string(kJett), "Jett"}, {std::string(kReyna), "Reyna"}})));
  for (std::string_view uuid : {kJett, kReyna}) fake->serve_agent_pictures(uuid);
  return fake;
}

// Opens the editor of the overlay `id` from its card's menu; whether its form showed.
bool edit_overlay(QWebEnginePage* page, const std::string& id) {
  const QString card = QString::fromStdString(".ov-card[data-id=\"" + id + "\"]");
  if (!shows(page, card + " .ov-more")) return false;
  click(page, card + " .ov-more");
  if (!shows(page, ".ctx-menu .ctx-item[data-id=\"edit\"]")) return false;
  click(page, ".ctx-menu .ctx-item[data-id=\"edit\"]");
  return shows(page, ".ove-editor .ovk-form");
}

void close_editor(QWebEnginePage* page) {
  run_js(page, "document.querySelector('.ove-editor').closest('.modal').querySelector('.modal-close').click()");
  wait_until([&] { return !run_js(page, "!!document.querySelector('.ove-editor')").toBool(); });
}

TEST(ValorantEndToEnd, TheStreamerStoresTheKeyPicksAnAgentAndTheOverlayDrawsThePlayer) {
  TempDir dir;
  auto fake = services();
  auto options = std::make_shared<valorant::ValorantSetupOptions>();
  options->network = {fake->host_overrides(), fake->root_pem()};
  options->timings.tick = 500ms;
  TestOverrides overrides;
  overrides.set<const valorant::ValorantSetupOptions>(valorant::kValorantService, options);
  ProgramRun run(dir, "web", 0, std::move(overrides));
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("overlay", ".ov-toolbar");
  ASSERT_NE(page, nullptr);
  run_js(page, "localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11'); location.reload()");
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.ov-toolbar')").toBool(); }));
  page = run.open_page("overlay", ".ov-toolbar");
  ASSERT_NE(page, nullptr);

  // The Valorant overlay's editor: its player, then the key, stored on this PC.
  auto made = run.command("overlays_create", {{"kind", "valorant"}});
  ASSERT_TRUE(made) << made.error();
  const std::string id(made->at("id").as_string());
  boost::json::object instance = made->as_object();
  instance["settings"].as_object()["name"] = "Léa";
  instance["settings"].as_object()["tag"] = "FR1";
  ASSERT_TRUE(run.command("overlays_update", {{"instance", instance}}));
  ASSERT_TRUE(edit_overlay(page, id));
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".ovk-key-status").contains(QString::fromUtf8("Aucune clé")); }));
  testing::fill(page, ".ove-editor input[type=\"password\"]", QString::fromUtf8(kKey));
  run_js(page,
         "[...document.querySelectorAll('.ove-editor button')].find((b) => b.textContent.includes('Enregistrer la "
         "clé')).click()");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".ovk-key-status").contains(QString::fromUtf8("Clé enregistrée"));
  })) << text_of(page, ".ovk-key-status").toStdString();
  auto stored = run.command("valorant_key_status");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->as_bool());
  close_editor(page);

  // The timer's portrait: the agents with their small pictures.
  auto timer = run.command("overlays_create", {{"kind", "timer"}});
  ASSERT_TRUE(timer);
  ASSERT_TRUE(edit_overlay(page, std::string(timer->at("id").as_string())));
  run_js(page,
         "[...document.querySelectorAll('.ove-editor button')].find((b) => b.textContent === 'Agent "
         "Valorant').click()");
  ASSERT_TRUE(wait_until(
      [&] {
        return run_js(page,
                      "[...document.querySelectorAll('.ovk-agents .ovk-agent img')].filter((i) => i.complete && "
                      "i.naturalWidth > 0 && i.src.startsWith('data:image/png;base64,')).length")
                   .toInt() == 2;
      },
      20s))
      << text_of(page, ".ovk-agent-panel").toStdString();
  EXPECT_EQ(text_of(page, ".ovk-agents").toStdString(), "JettReyna");
  close_editor(page);

  // The overlay page in the application's engine: the player's rank and match, the agent's icon
  // from the overlay server.
  auto status = run.command("get_overlay_status");
  ASSERT_TRUE(status);
  const std::string base_url(status->at("base_url").as_string());
  const std::string base =
      "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(base_url.rfind("/k/"));
  QWebEnginePage overlay(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&overlay);
  view.resize(800, 600);
  view.show();
  overlay.load(QUrl(QString::fromStdString(base + "/o/w/" + id)));
  ASSERT_TRUE(wait_until([&] { return text_of(&overlay, ".vl-rank-name") == QStringLiteral("Platine 1"); }, 20s))
      << run_js(&overlay, "document.body.innerText").toString().toStdString();
  EXPECT_EQ(text_of(&overlay, ".vl-player"), QString::fromUtf8("Léa#FR1"));
  EXPECT_TRUE(wait_until([&] {
    return run_js(&overlay,
                  "[...document.querySelectorAll('.vl-agent-icon')].some((i) => i.complete && i.naturalWidth > 0 && "
                  "i.src.endsWith('/o/agent/add6443a-41bd-e414-f6ad-e58d267f4e95.png'))")
        .toBool();
  }));
  EXPECT_EQ(run_js(&overlay, "document.querySelectorAll('.vl-match').length").toInt(), 1);

  wait_until([] { return false; }, 1s);  // late answers and events of the pages arrive meanwhile
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

}  // namespace
}  // namespace valorant_e2e
}  // namespace trovalen::shell
