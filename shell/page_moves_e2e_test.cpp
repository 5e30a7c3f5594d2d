// The page never moves by itself, in the program's own engine (the real shell on the offscreen
// platform and the real back end on a fresh data folder). On a network whose name server never
// answers, the Overlay page's banner of blocked links came above its toolbar about 6 s after the
// start, once the links' host was chosen: « Créer », the search field and every card went 76 px
// down. With a saved @ and TikTok out of reach, the top bar's note of the failed connection came
// and went at each try and pushed the whole page 34 px down and back up (Scènes' « Nouvelle scène »
// 205 → 239 px), and the top bar's own controls moved sideways as the pill's words changed width.
// Each case reads the places of the page's controls every quarter of a second over the time the
// streamer works in it, and the check of the page tests (ui/test/pages/layout-shifts.js) runs in
// the window from its first drawing: the engine's record of the shifts and the places of every
// control drawn, that the streamer did not cause (a test's click by script stands for the
// streamer's and says so; what the back end pushes meanwhile is its own).
#include "async/cancellation_token.h"
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "overlay/link_names.h"
#include "overlay/overlay_setup.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"
#include "tiktok/castwell_adapter.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace page_moves_e2e {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

using testing::as_the_streamer;
using testing::layout_shifts;
using testing::page_shown;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::wait_until;
using testing::watch_layout_shifts;

using Clock = std::chrono::steady_clock;

// The places of the controls `selectors` name in `page`, as "x,y" each, to the pixel; empty while
// one of them is not drawn.
QString places_of(QWebEnginePage* page, const QStringList& selectors) {
  QString list;
  for (const QString& s : selectors) list += (list.isEmpty() ? "'" : ", '") + s + "'";
  return run_js(page,
                "(() => { const out = [];"
                "  for (const s of [" +
                    list +
                    "]) {"
                    "    const n = document.querySelector(s);"
                    "    if (!n || !n.getClientRects().length) return '';"
                    "    const r = n.getBoundingClientRect();"
                    "    out.push(`${s} ${Math.round(r.left)},${Math.round(r.top)}`);"
                    "  } return out.join(' | '); })()")
      .toString();
}

// Reads the places every quarter of a second until `until`; each reading that differs from the
// first goes to `moves` with its time since `start`. What `also` says at each reading is kept
// when it says something (what the page showed meanwhile).
void watch_places(QWebEnginePage* page, const QStringList& selectors, Clock::time_point start, Clock::time_point until,
                  const QString& first, std::vector<std::string>& moves, const QString& also = {},
                  std::vector<std::string>* seen = nullptr) {
  while (Clock::now() < until) {
    wait_until([] { return false; }, 250ms);
    const QString now = places_of(page, selectors);
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (now != first) moves.push_back("+" + std::to_string(at) + " ms: " + now.toStdString());
    if (seen && !also.isEmpty()) {
      const QString said = run_js(page, also).toString();
      if (!said.isEmpty() && (seen->empty() || seen->back() != said.toStdString())) seen->push_back(said.toStdString());
    }
  }
}

std::string lines(const std::vector<std::string>& all) {
  std::string out;
  for (const std::string& line : all) out += "\n  " + line;
  return out;
}

// A name server that never answers: every look-up of a link name gives nothing once the system
// resolver's time limit (2 s) has gone by, as the program's own resolver does there; the links'
// host is chosen (none: the links stay in 127.0.0.1, blocked) about 6 s after the start.
void silent_name_server(TestOverrides& overrides, async::CancellationToken token) {
  overrides.set<const overlay::ResolveName>(
      overlay::kLinkNamesService,
      std::make_shared<overlay::ResolveName>(
          [token](std::string, std::uint16_t) -> boost::asio::awaitable<std::optional<std::vector<std::string>>> {
            co_await async::sleep_for(token, 2s);
            co_return std::nullopt;
          }));
}

TEST(PageMovesEndToEnd, TheOverlayPageStaysWhereItIsDrawnWhileASilentNameServerDelaysItsLinks) {
  TempDir dir;
  async::CancellationToken silence;
  TestOverrides overrides;
  silent_name_server(overrides, silence);
  const auto start = Clock::now();
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port(), std::move(overrides), std::nullopt,
                 [](Shell& shell) { ASSERT_TRUE(watch_layout_shifts(shell.profile())); });
  ASSERT_TRUE(run.ok());
  QWidget* view = run.shell().window("main");
  view->resize(1280, 860);
  view->show();
  QWebEnginePage* page = run.open_page("overlay", ".ov-toolbar .btn-primary");
  ASSERT_NE(page, nullptr);
  const QStringList controls = {".ov-toolbar .btn-primary", ".ov-search", ".ov-toolbar .btn-secondary"};
  ASSERT_TRUE(wait_until([&] { return !places_of(page, controls).isEmpty() && Clock::now() - start >= 1s; }));
  ASSERT_TRUE(page_shown(page));
  const QString first = places_of(page, controls);
  std::vector<std::string> moves;
  std::vector<std::string> said;
  watch_places(page, controls, start, start + 15s, first, moves,
               "(() => { const b = document.querySelector('.ov-page .link-fix');"
               "  return !b || b.hidden ? 'pas de bandeau' : b.textContent; })()",
               &said);
  EXPECT_TRUE(moves.empty()) << "from " << first.toStdString() << lines(moves);
  // The case met what it is about: the links' host was chosen meanwhile, blocked, and the page
  // says so in the banner's place, kept for it while the host was being chosen.
  ASSERT_FALSE(said.empty());
  EXPECT_NE(said.back().find("Le réseau de ce PC bloque les liens locaux"), std::string::npos) << lines(said);
  EXPECT_TRUE(run_js(page, "!document.querySelector('.modal')").toBool()) << testing::open_dialogs(page);
  const std::vector<std::string> shifts = layout_shifts(page, "overlay");
  EXPECT_TRUE(shifts.empty()) << lines(shifts);
  silence.cancel();
}

// The live's adapter pointed at a TikTok that cannot be reached (every address of it refuses).
TestOverrides tiktok_out_of_reach() {
  const std::string gone = "http://127.0.0.1:" + std::to_string(trovalen::testing::closed_loopback_port());
  auto adapter = std::make_shared<tiktok::AdapterSettings>();
  adapter->sign_api_base = gone + "/";
  adapter->network.site_root = gone;
  adapter->network.webcast_api_base = gone + "/webcast/";
  adapter->network.sign_endpoint = gone + "/sign";
  adapter->network.loopback_test_mode = true;
  TestOverrides overrides;
  overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, adapter);
  return overrides;
}

TEST(PageMovesEndToEnd, ScenesStaysWhereItIsDrawnWhileTheConnectionToTikTokFailsAgainAndAgain) {
  TempDir dir;
  // A saved @: « Connexion automatique » is on by default.
  write_file(dir / "Roaming" / "com.trovalen.zeza" / "settings.json", R"({"tiktok_username": "lina"})");
  const auto start = Clock::now();
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port(), tiktok_out_of_reach(), std::nullopt,
                 [](Shell& shell) { ASSERT_TRUE(watch_layout_shifts(shell.profile())); });
  ASSERT_TRUE(run.ok());
  QWidget* view = run.shell().window("main");
  view->resize(1280, 860);
  view->show();
  QWebEnginePage* page = run.open_page("presets", ".scenes-new");
  ASSERT_NE(page, nullptr);
  // « Nouvelle scène », and the top bar's field, button and scene selector.
  const QStringList controls = {".scenes-new", ".topbar-username input", ".topbar-connect-btn", ".topbar-scene-select"};
  ASSERT_TRUE(wait_until([&] { return !places_of(page, controls).isEmpty() && Clock::now() - start >= 2s; }));
  ASSERT_TRUE(page_shown(page));
  const QString first = places_of(page, controls);
  const QString status = QStringLiteral(
      "(() => { const n = document.querySelector('.topbar-note');"
      "  return document.querySelector('.topbar .status-text').textContent + (n.hidden ? '' : ' / ' + n.textContent); "
      "})()");
  std::vector<std::string> moves;
  std::vector<std::string> states;
  watch_places(page, controls, start, start + 25s, first, moves, status, &states);
  EXPECT_TRUE(moves.empty()) << "from " << first.toStdString() << lines(moves);
  // The case met what it is about: the automatic connection failed, with the note, and tried again.
  const auto noted = [&] {
    for (const std::string& s : states)
      if (s.find("Connexion impossible / ") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(noted()) << lines(states);

  // Then the streamer's own connection: « Déconnecter », then « Connecter » from the top bar, and
  // 25 s of its tries.
  as_the_streamer(page, "document.querySelector('.topbar-connect-btn').click()");
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelector('.topbar .status-pill').classList.contains('idle')").toBool();
  }));
  as_the_streamer(page, "document.querySelector('.topbar-connect-btn').click()");
  const auto connected = Clock::now();
  states.clear();
  watch_places(page, controls, connected, connected + 25s, first, moves, status, &states);
  EXPECT_TRUE(moves.empty()) << "from " << first.toStdString() << lines(moves);
  EXPECT_TRUE(noted()) << lines(states);
  const std::vector<std::string> shifts = layout_shifts(page, "presets");
  EXPECT_TRUE(shifts.empty()) << lines(shifts);
}

}  // namespace
}  // namespace page_moves_e2e
}  // namespace trovalen::shell
