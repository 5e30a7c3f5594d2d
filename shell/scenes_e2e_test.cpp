// A scene made in the real shell on the offscreen platform with the real back end and a local
// web-hook receiver: a new scene for a new personal game, a follow rule whose action (a web hook
// made from the scene) is tested, the scene activated; after a restart on the same data the scene
// is active with its rule and action, and the games page lists the personal game.
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <chrono>
#include <filesystem>

namespace trovalen::shell {
namespace scenes_e2e {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

using testing::click;
using testing::click_primary;
using testing::dialog_ready;
using testing::fill;
using testing::open_dialogs;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

bool any_toast_holds(QWebEnginePage* page, const QString& text) {
  return wait_until([&] {
    return run_js(page, "[...document.querySelectorAll('.toast-message')].some((t) => t.textContent.includes('" + text +
                            "'))")
        .toBool();
  });
}

TEST(ScenesEndToEnd, ASceneForANewPersonalGameIsBuiltTestedActivatedAndKept) {
  TempDir dir;
  FakeHttpServer hook;
  hook.route("POST", "/hook", [](const FakeHttpRequest&) { return FakeHttpResponse::text("", 204); });
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("presets", ".scenes-new");
    ASSERT_NE(page, nullptr);

    // "Nouvelle scène" "Ma scène", for a new personal game "Mon jeu".
    click(page, ".scenes-new");
    ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Nouvelle scène"), "#scene-new-name"));
    fill(page, "#scene-new-name", QString::fromUtf8("Ma scène"));
    fill(page, "#scene-new-game", "__other_game__");
    fill(page, "#scene-new-other-name", "Mon jeu");
    click_primary(page, "#scene-new-name");
    ASSERT_TRUE(shows(page, ".scene-editor .scene-name-input")) << text_of(page, ".modal .problem").toStdString();
    EXPECT_EQ(run_js(page, "document.querySelector('.scene-editor .scene-name-input').value").toString(),
              QString::fromUtf8("Ma scène"));
    // The same name pasted with a bell, a zero-width space and line separators: the back end
    // stores it cleaned, and the field shows it as stored once the rename is answered.
    run_js(page,
           "{ const f = document.querySelector('.scene-editor .scene-name-input'); f.focus();"
           " f.value = '\\u2028Ma\\u0007 sc\\u200b\\u00e8ne\\u2029'; f.dispatchEvent(new Event('input'));"
           " f.blur(); }");
    ASSERT_TRUE(wait_until([&] {
      return run_js(page,
                    "{ const f = document.querySelector('.scene-editor .scene-name-input');"
                    " f.disabled ? '' : f.value; }")
                 .toString() == QString::fromUtf8("Ma scène");
    })) << run_js(page, "document.querySelector('.scene-editor .scene-name-input').value").toString().toStdString();

    // A follow rule.
    click(page, ".scene-add-rule");
    ASSERT_TRUE(dialog_ready(page, "Quand ?", ".trigger-tab[data-tab=\"follow\"]"));
    click(page, ".trigger-tab[data-tab=\"follow\"]");
    click_primary(page, ".trigger-picker");
    ASSERT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.trigger-picker')").toBool(); }));
    ASSERT_TRUE(shows(page, ".rule-card .ra-add"));
    EXPECT_EQ(text_of(page, ".rule-card .ra-add").trimmed(), QString::fromUtf8("Créer une action"));

    // Its action, a web hook made from the scene.
    click(page, ".rule-card .ra-add");
    ASSERT_TRUE(dialog_ready(page, "Nouvelle action", "#cga-name"));
    fill(page, "#cga-name", "Appel");
    click(page, ".cga-type[data-type=\"webhook\"]");
    fill(page, "#cga-url", QString::fromStdString(hook.url("/hook")) + "?u={pseudo}");
    click_primary(page, "#cga-name");
    ASSERT_TRUE(wait_until([&] {
      return !run_js(page, "!!document.querySelector('#cga-name')").toBool() &&
             run_js(page, "document.querySelectorAll('.rule-card .ra-remove').length").toInt() == 1;
    })) << text_of(page, ".modal .problem").toStdString();

    click(page, ".rule-card .rule-test");
    EXPECT_TRUE(any_toast_holds(page, QString::fromUtf8("Appliqué")));
    ASSERT_TRUE(hook.wait_for_requests(1, std::chrono::seconds(10)));
    EXPECT_EQ(hook.requests().size(), 1u);

    // Back to the list, where the scene is activated for the live.
    click(page, ".scene-editor .scene-back");
    ASSERT_TRUE(shows(page, ".scene-row .scenes-more"));
    click(page, ".scene-row .scenes-more");
    ASSERT_TRUE(shows(page, ".ctx-menu .ctx-item"));
    run_js(page,
           "[...document.querySelectorAll('.ctx-menu .ctx-item')].find((i) => "
           "i.querySelector('.ctx-label').textContent === 'Activer pour le live').click()");
    ASSERT_TRUE(shows(page, ".scene-row.active"));
  }
  const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  const boost::json::value presets = boost::json::parse(read_file(data / "presets.json"));
  const boost::json::value games = boost::json::parse(read_file(data / "custom-games.json"));
  ASSERT_EQ(presets.at("presets").as_array().size(), 1u);
  const auto& scene = presets.at("presets").as_array().front().as_object();
  EXPECT_EQ(presets.at("active"), scene.at("id"));
  EXPECT_EQ(scene.at("name").as_string(), "Ma scène");
  const auto& rule = scene.at("rules").as_array().at(0).as_object();
  EXPECT_EQ(rule.at("trigger").at("kind").as_string(), "follow");
  EXPECT_EQ(rule.at("actions").as_array().size(), 1u);
  EXPECT_EQ(rule.at("actions").at(0).at("game"), scene.at("game"));
  EXPECT_NE(serialize(games).find("\"Appel\""), std::string::npos);
  EXPECT_NE(serialize(games).find(std::string(scene.at("game").as_string())), std::string::npos);
  {
    ProgramRun run(dir, "web-2");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("presets", ".scene-row");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(page, ".scene-row.active"));
    click(page, ".scene-row.active");
    ASSERT_TRUE(shows(page, ".rule-card .ra-remove"));
    EXPECT_EQ(run_js(page, "document.querySelectorAll('.rule-card').length").toInt(), 1);

    // No overlay yet: the action picker writes why the launch is greyed, on its tile. An overlay
    // made meanwhile reaches the open editor, which then offers the launch.
    click(page, ".rule-card .ra-row .apk-btn");
    ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Quelle action ?"),
                             ".apk-tile[data-value=\"__overlay__\"] .apk-tile-reason"));
    EXPECT_TRUE(run_js(page, "document.querySelector('.apk-tile[data-value=\"__overlay__\"]').disabled").toBool());
    EXPECT_EQ(text_of(page, ".apk-tile[data-value=\"__overlay__\"] .apk-tile-reason"),
              QString::fromUtf8("Créez d'abord un overlay à lancer (média, roue, machine à sous)"));
    EXPECT_GT(
        run_js(page, "document.querySelector('.apk-tile[data-value=\"__overlay__\"] .apk-tile-reason').offsetHeight")
            .toInt(),
        0);
    click(page, ".modal-footer .btn-ghost");
    run_js(page, "window.__TROVALEN__.invoke('overlays_create', {kind: 'wheel', name: null, metric: null})");
    EXPECT_TRUE(wait_until([&] {
      return run_js(page,
                    "document.querySelector('.rule-card .ra-action-select option[value=\"__overlay__\"]').disabled === "
                    "false")
          .toBool();
    }));
    run_js(page, "document.querySelector('#sidebar [data-page=\"jeux\"]').click()");
    EXPECT_TRUE(wait_until([&] {
      return run_js(page,
                    "[...document.querySelectorAll('.games-personal .game-tile-name')]"
                    ".some((n) => n.textContent === 'Mon jeu')")
          .toBool();
    }));
  }
}

// The scene's board panel in the shell's engine, opened from the scene editor: the board's link,
// the scene's row, a case edited in the case editor (its preview framed, a text place stored with
// the board), and the scene's WIN overlay added, kept with the board and deleted again.
TEST(ScenesEndToEnd, TheSceneBoardPanelEditsACaseAndAddsAndDeletesTheScenesWinOverlay) {
  TempDir dir;
  ProgramRun run(dir, "web");
  ASSERT_TRUE(run.ok());
  auto scene = run.command("create_preset", {{"game", "minecraft"}, {"name", "Tableau"}});
  ASSERT_TRUE(scene) << scene.error();
  const std::string id(scene->at("id").as_string());
  boost::json::object follow{
      {"id", "r-follow"},
      {"name", "Follow"},
      {"enabled", true},
      {"trigger", boost::json::object{{"kind", "follow"}}},
      {"actions", boost::json::array{}},
      {"options", boost::json::object{{"cooldown_ms", 0}, {"per_user_cooldown_ms", 0}, {"count_mode", "repeat"}}}};
  ASSERT_TRUE(run.command("save_preset_rules", {{"id", id}, {"rules", boost::json::array{follow}}}));
  const auto board = [&] {
    auto view = run.command("scene_board", {{"id", id}});
    return view ? view->at("settings").as_object() : boost::json::object{};
  };
  const std::string key(board().at("key").as_string());

  QWebEnginePage* page = run.open_page("presets", ".scene-row");
  ASSERT_NE(page, nullptr);
  click(page, ".scene-row");
  ASSERT_TRUE(shows(page, ".scene-board:not([disabled])"));
  click(page, ".scene-board");
  ASSERT_TRUE(shows(page, ".board-panel .bp-row[data-rule=\"r-follow\"] .bp-case-open:not([disabled])"));
  EXPECT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelector('.board-panel input[readonly]').value")
        .toString()
        .endsWith(QString::fromStdString("/o/w/scene-" + key));
  }));
  EXPECT_TRUE(shows(page, ".board-panel .bp-frame"));

  click(page, ".bp-row[data-rule=\"r-follow\"] .bp-case-open");
  // A notice that opens meanwhile (the overlay links' repair offer may) would hold the case
  // editor back: other dialogs are closed first.
  ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Personnaliser la case « Follow »"),
                           ".modal .bp-case-side button[data-place=\"dessous\"]"))
      << open_dialogs(page);
  EXPECT_TRUE(text_of(page, ".modal-header h3").startsWith(QString::fromUtf8("Personnaliser la case « ")));
  EXPECT_TRUE(
      run_js(page, "document.querySelector('.modal iframe.bp-case-frame').src").toString().endsWith("&case=r-follow"));
  EXPECT_GT(run_js(page, "document.querySelector('.modal iframe.bp-case-frame').offsetHeight").toInt(), 0);
  click(page, ".modal .bp-case-side button[data-place=\"dessous\"]");
  EXPECT_TRUE(wait_until([&] {
    const auto settings = board();
    const auto* items = settings.if_contains("items");
    const auto* card = items && items->is_object() ? items->as_object().if_contains("r-follow") : nullptr;
    const auto* place = card && card->is_object() ? card->as_object().if_contains("text_pos") : nullptr;
    return place && place->is_string() && place->as_string() == "dessous";
  }));
  click(page, ".modal-footer .btn-primary");
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.modal .bp-case-side')").toBool(); }))
      << open_dialogs(page);
  // A notice that waited behind the case editor (the overlay links' repair report may) opens now.
  ASSERT_TRUE(wait_until([&] {
    return !run_js(page,
                   "for (const b of document.querySelectorAll('.modal .modal-close')) b.click();"
                   "!!document.querySelector('.modal')")
                .toBool();
  })) << open_dialogs(page);

  ASSERT_TRUE(shows(page, ".bp-win-add:not([disabled])"));
  click(page, ".bp-win-add");
  ASSERT_TRUE(shows(page, ".bp-win-frame"));
  std::string win_id;
  ASSERT_TRUE(wait_until([&] {
    const auto settings = board();
    const auto* win = settings.if_contains("win_id");
    if (!win || !win->is_string() || win->as_string().empty()) return false;
    win_id = std::string(win->as_string());
    return true;
  }));
  auto overlays = run.command("overlays_list");
  ASSERT_TRUE(overlays) << overlays.error();
  const auto listed = [&](const boost::json::value& list) {
    for (const auto& o : list.as_array())
      if (o.at("id").as_string() == win_id) return std::string(o.at("kind").as_string());
    return std::string();
  };
  EXPECT_EQ(listed(*overlays), "win");
  EXPECT_EQ(text_of(page, ".bp-win-name").trimmed(), QString::fromUtf8("WIN — Tableau"));
  EXPECT_TRUE(
      run_js(page, "document.querySelector('input[aria-label=\"Lien du WIN pour TikTok ZEZA Studio / OBS\"]').value")
          .toString()
          .endsWith(QString::fromStdString("/o/w/" + win_id)));

  click(page, ".bp-win-delete");
  // The overlay links' repair offer may open at any moment and hold the confirmation back.
  ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Supprimer l’overlay WIN"), ".modal .btn-danger"))
      << open_dialogs(page);
  click(page, ".modal .btn-danger");
  ASSERT_TRUE(shows(page, ".bp-win-add"));
  EXPECT_TRUE(wait_until([&] {
    const auto settings = board();
    const auto* win = settings.if_contains("win_id");
    return !win || win->is_null() || (win->is_string() && win->as_string().empty());
  }));
  overlays = run.command("overlays_list");
  ASSERT_TRUE(overlays) << overlays.error();
  EXPECT_EQ(listed(*overlays), "");
}

// A rule kept aside at load (it has no `enabled`, and members this version does not know) in the
// shell's engine: the editor shows it as kept aside, offers no edit of it, and a save of its scene
// for an edit of another rule leaves it in presets.json exactly as it was read.
TEST(ScenesEndToEnd, ARuleKeptAsideIsShownAsSuchAndSurvivesAnEditOfItsScene) {
  TempDir dir;
  const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  fs::create_directories(data);
  write_file(data / "custom-games.json",
             R"([{"id": "custom-quiz", "name": "Quiz", "exe": null, "actions": [
                 {"id": "saut", "name": "Saut", "kind": {"type": "key", "binding": "F5", "hold_ms": 0}}]}])");
  const std::string kept =
      R"({"id": "r-kept", "name": "Gardée", "couleur": "#ff8800", "trigger": {"kind": "follow"},)"
      R"( "actions": [{"game": "custom-quiz", "action_id": "saut", "params": {}}],)"
      R"( "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"},)"
      R"( "poids": 2.5, "grand": 18446744073709551615, "reglages": {"b": [1, {"c": null}], "a": "z"}})";
  write_file(data / "presets.json",
             R"({"version": 1, "active": null, "presets": [{"id": "q", "name": "Quiz", "game": "custom-quiz",)"
             R"( "created_at_ms": 1, "rules": [)" +
                 kept +
                 R"(, {"id": "r-voisin", "name": "Voisin", "enabled": true, "trigger": {"kind": "follow"},)"
                 R"( "actions": [{"game": "custom-quiz", "action_id": "saut", "params": {}}],)"
                 R"( "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}]}]})");
  ProgramRun run(dir, "web");
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.open_page("presets", ".scene-row");
  ASSERT_NE(page, nullptr);
  click(page, ".scene-row");
  const QString badge = ".rule-card[data-id=\"r-kept\"] .rule-unread";
  ASSERT_TRUE(shows(page, badge));
  EXPECT_EQ(text_of(page, badge).trimmed(), QString::fromUtf8("Mis de côté"));
  EXPECT_GT(run_js(page, "document.querySelector('" + badge + "').offsetWidth").toInt(), 0);
  // Its card offers no edit (the neighbour's does): the back end takes it back only as it was read.
  ASSERT_TRUE(shows(page, ".rule-card[data-id=\"r-voisin\"] .ra-add"));
  EXPECT_TRUE(run_js(page, "document.querySelector('.rule-card[data-id=\"r-kept\"] .trig-btn').disabled").toBool());
  EXPECT_FALSE(run_js(page, "!!document.querySelector('.rule-card[data-id=\"r-kept\"] .ra-add')").toBool());

  // The neighbour's trigger becomes a share.
  click(page, ".rule-card[data-id=\"r-voisin\"] .trig-btn");
  ASSERT_TRUE(shows(page, ".rule-card[data-id=\"r-voisin\"]:not(.collapsed)"));
  click(page, ".rule-card[data-id=\"r-voisin\"] .trig-btn");
  ASSERT_TRUE(shows(page, ".trigger-tab[data-tab=\"share\"]"));
  click(page, ".trigger-tab[data-tab=\"share\"]");
  click_primary(page, ".trigger-tab[data-tab=\"share\"]");
  ASSERT_TRUE(wait_until([&] { return read_file(data / "presets.json").find("\"share\"") != std::string::npos; }));
  const std::string text = read_file(data / "presets.json");
  EXPECT_NE(text.find("\"grand\": 18446744073709551615"), std::string::npos) << text;
  EXPECT_EQ(text.find("kept_aside"), std::string::npos) << text;
  const boost::json::value file = boost::json::parse(text);
  EXPECT_EQ(file.at("presets").at(0).at("rules").at(0), boost::json::parse(kept)) << text;
}

}  // namespace
}  // namespace scenes_e2e
}  // namespace trovalen::shell
