#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/launch_slots.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/preview_runner.h"
#include "overlay_store/game_state.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::LiveData;
using overlay_store::GameState;
using overlay_store::GameStatus;
using overlay_store::TallyEntry;
using overlay_store::Viewer;

constexpr std::string_view kHostileNick = "<img src=x onerror=\"alert(1)\">";

// Everything after the envelope of a page's snapshot.
std::string gs_body(const overlay::EngineOutput& output) {
  const std::size_t cut = output.snapshot_json.find(R"("style":{},)");
  return cut == std::string::npos ? output.snapshot_json : output.snapshot_json.substr(cut + 11);
}

OverlayInstance gs_wheel(std::string id, OverlayKind kind) {
  OverlayInstance overlay = engine_overlay(std::move(id), kind);
  auto& settings = *overlay.settings.get_if<overlay_store::WheelSettings>();
  settings.segments.resize(2);
  return overlay;
}

overlay_live::ShowPlay gs_spin(const OverlayInstance& overlay) {
  const auto& settings = *overlay.settings.get_if<overlay_store::WheelSettings>();
  overlay_live::WheelSpin spin;
  spin.index = 1;
  spin.jitter = 0.25;
  spin.turns = 4;
  spin.spin_ms = 6000;
  for (const auto& segment : settings.segments)
    spin.segments.push_back({segment.text, segment.color, segment.team, {}});
  spin.result_text = settings.result_text;
  return {spin, {std::string(kHostileNick), "https://p16-sign.tiktokcdn.com/a.webp", "v1"}, {}, false, false};
}

void gs_set_game(EngineFixture& f, const std::string& id, GameState game) {
  f.state->stores->state.games->change([&](overlay_store::GameStates& games) { games.insert_or_assign(id, game); });
}

constexpr std::string_view kGsCases =
    R"([{"text":"Bonus","color":"#f59e0b","team":null},{"text":"Perdu","color":"#ef4444","team":null}])";
// The hostile nick reaches the page as an escaped JSON string, as text.
constexpr std::string_view kGsUser =
    R"("user":{"nick":"<img src=x onerror=\"alert(1)\">","avatar":"https://p16-sign.tiktokcdn.com/a.webp"})";

std::string gs_wheel_spin(std::string_view timing) {
  return std::string(R"({"seq":1,"segments":)") + std::string(kGsCases) +
         R"(,"index":1,"jitter":0.25,"turns":4,"spin_ms":6000,)" + std::string(timing) +
         R"(,"text":[{"k":"pseudo","v":"<img src=x onerror=\"alert(1)\">"},{"k":"text","v":" gagne : "},)"
         R"({"k":"cadeau","v":"Perdu"}],)" +
         std::string(kGsUser) + R"(,"test_note":null})";
}

TEST(GameSnapshots, AWheelRestsNowhereBeforeItsFirstSpinThenWhereTheRevealedSpinLanded) {
  const OverlayInstance wheel = gs_wheel("r0ue", OverlayKind::wheel);
  EngineFixture f({wheel, gs_wheel("l0up", OverlayKind::loup_louve)});
  const std::string head =
      R"("shape":"circular","size":520,"pointer":"top","show_launcher":true,"segments":)" + std::string(kGsCases);
  EXPECT_EQ(gs_body(f.run("r0ue")), head + R"(,"rest":null,"current":null,"pending":0})");
  // The cases of a loup-louve wheel carry their team.
  EXPECT_EQ(gs_body(f.run("l0up")),
            R"("shape":"circular","size":520,"pointer":"top","show_launcher":true,"segments":[)"
            R"({"text":"Loup","color":"#3b82f6","team":"loup"},{"text":"Louve","color":"#ec4899","team":"louve"}],)"
            R"("rest":null,"current":null,"pending":0})");

  f.edit_live([&](LiveData& live) {
    (void)overlay_live::push_show(live.shows["r0ue"], gs_spin(wheel), 11'000, kEngineT0);
    (void)overlay_live::push_show(live.shows["r0ue"], gs_spin(wheel), 11'000, kEngineT0);
  });
  f.clock->advance(2500);
  const auto spinning = f.run("r0ue");
  EXPECT_EQ(gs_body(spinning), head + R"(,"rest":null,"current":)" +
                                   gs_wheel_spin(R"("elapsed_ms":2500,"result_ms":5000,"revealed":false)") +
                                   R"(,"pending":1})");
  EXPECT_EQ(spinning.next_wake_ms, kEngineT0 + 6000);

  // Read after its spin time the same spin is revealed, and the wheel rests where it landed.
  f.clock->advance(4000);
  const auto revealed = f.run("r0ue");
  EXPECT_EQ(gs_body(revealed), head + R"(,"rest":[1,0.25],"current":)" +
                                   gs_wheel_spin(R"("elapsed_ms":6500,"result_ms":5000,"revealed":true)") +
                                   R"(,"pending":1})");
  EXPECT_EQ(revealed.next_wake_ms, kEngineT0 + 11'000);

  // The next spin starts from where the last one landed, on every page.
  f.edit_live([&](LiveData& live) {
    auto& marks = overlay_live::launch_slot_entry(live.launch_marks, "r0ue");
    (void)overlay_live::advance_launch_slot(live.shows["r0ue"], marks, kEngineT0 + 11'000);
    (void)overlay_live::advance_launch_slot(live.shows["r0ue"], marks, kEngineT0 + 11'500);
  });
  f.clock->set(kEngineT0 + 12'000);
  const std::string next = gs_body(f.run("r0ue"));
  EXPECT_TRUE(next.starts_with(head + R"(,"rest":[1,0.25],"current":{"seq":2,)")) << next;
  EXPECT_TRUE(next.ends_with(R"("test_note":null},"pending":0})")) << next;
}

// The landed case's text was viewed through a temporary copy of it: a text longer than a short
// string's inner buffer reached the page from freed memory (and the page's socket then refused the
// frame as broken UTF-8). Run under the address sanitiser, a read of the freed copy fails here.
TEST(GameSnapshots, ALandedCaseLongerThanAShortStringIsNotReadFromFreedMemory) {
  const std::string landed = "Un tour de roue offert à toute l'équipe";
  for (const OverlayKind kind : {OverlayKind::wheel, OverlayKind::loup_louve}) {
    OverlayInstance wheel = gs_wheel("r0ue", kind);
    wheel.settings.get_if<overlay_store::WheelSettings>()->segments[1].text = landed;
    EngineFixture f({wheel});
    f.edit_live(
        [&](LiveData& live) { (void)overlay_live::push_show(live.shows["r0ue"], gs_spin(wheel), 11'000, kEngineT0); });
    f.clock->advance(6500);
    const boost::json::value snapshot = boost::json::parse(f.run("r0ue").snapshot_json);
    const auto& current = snapshot.at("current");
    ASSERT_TRUE(current.at("revealed").as_bool());
    std::string shown;
    for (const auto& part : current.at("text").as_array())
      if (part.at("k") == "cadeau") shown = part.at("v").as_string();
    EXPECT_EQ(shown, landed) << overlay_store::enum_name(kind);
  }
}

TEST(GameSnapshots, ASlotsSpinCarriesThreeReelsTheirStopsAndItsOutcomeText) {
  OverlayInstance slots = engine_overlay("s1ot", OverlayKind::slots);
  auto& settings = *slots.settings.get_if<overlay_store::SlotsSettings>();
  settings.symbols = {{"A", 1}, {"B", 1}, {"C", 1}};
  EngineFixture f({slots});
  EXPECT_EQ(gs_body(f.run("s1ot")),
            R"("size":110,"show_launcher":true,"symbols":["A","B","C"],"rest":null,"current":null,"pending":0})");
  overlay_live::SlotsPlay play;
  play.spin = {{2, 2, 0}, overlay_live::SlotsResult::pair, false};
  play.symbols = {"A", "B", "C"};
  play.text = settings.pair_text;
  play.spin_ms = 4000;
  f.edit_live([&](LiveData& live) {
    (void)overlay_live::push_show(live.shows["s1ot"], {play, {"Zoé", std::nullopt, std::nullopt}, {}, true, false},
                                  9000, kEngineT0);
  });
  f.clock->advance(4000);
  EXPECT_EQ(gs_body(f.run("s1ot")),
            R"("size":110,"show_launcher":true,"symbols":["A","B","C"],"rest":[2,2,0],)"
            R"("current":{"seq":1,"symbols":["A","B","C"],"reels":[2,2,0],"stops_ms":[2400,3200,4000],)"
            R"("spin_ms":4000,"elapsed_ms":4000,"result_ms":5000,"revealed":true,"outcome":"pair",)"
            R"("text":[{"k":"text","v":"Paire pour "},{"k":"pseudo","v":"Zoé"},{"k":"text","v":" ! "},)"
            R"({"k":"cadeau","v":"C C A"}],"user":{"nick":"Zoé","avatar":null},"test_note":null},)"
            R"("pending":0})");
}

TEST(GameSnapshots, BattleClocksWinnersAndTeamGifts) {
  OverlayInstance battle = engine_overlay("b4t", OverlayKind::battle);
  auto& settings = *battle.settings.get_if<overlay_store::BattleSettings>();
  settings.mode = overlay_store::BattleMode::timer;
  settings.teams[1].gift_id = 999'999;  // known to no service
  settings.teams[1].link = overlay_store::RuleLink{"regle", "scene"};
  EngineFixture f({battle});
  f.state->gift_name_hook.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5655) return std::string(100, 'r');
    return std::nullopt;
  });
  f.state->gift_image_lookup.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5655) return std::string("data:image/png;base64,AAAA");
    return std::nullopt;
  });
  // An idle battle: its full clock, no winner, no data.
  EXPECT_EQ(gs_body(f.run("b4t")),
            R"("title":"BATTLE","status":"idle","teams":[{"name":"Rouge","color":"#ef4444",)"
            R"("gift":{"id":5655,)"
            R"("name":"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",)"
            R"("image":"data:image/png;base64,AAAA","diamonds":0},"score":0,"top":null},{"name":"Bleu",)"
            R"("color":"#3b82f6","gift":{"id":999999,"name":"Cadeau","image":null,"diamonds":0},)"
            R"("score":0,"top":null}],"mode":"timer","goal":1000,"left_ms":180000,)"
            R"("running_clock":false,"winner":null,"restart_in_ms":null,"round":0,"test_note":null})");

  overlay_store::BattleState running;
  running.status = GameStatus::running;
  running.scores.teams = {120, 80};
  running.tops.teams[0].entries.push_back({Viewer{"v1", "Léa", std::nullopt}, 120, 5});
  running.clock.ends_at_ms = kEngineT0 + 61'500;
  running.round = 2;
  gs_set_game(f, "b4t", running);
  EXPECT_EQ(gs_body(f.run("b4t")),
            R"("title":"BATTLE","status":"running","teams":[{"name":"Rouge","color":"#ef4444",)"
            R"("gift":{"id":5655,)"
            R"("name":"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",)"
            R"("image":"data:image/png;base64,AAAA","diamonds":0},"score":120,"top":{"nick":"Léa",)"
            R"("avatar":null}},{"name":"Bleu","color":"#3b82f6","gift":{"id":999999,"name":"Cadeau",)"
            R"("image":null,"diamonds":0},"score":80,"top":null}],"mode":"timer","goal":1000,)"
            R"("left_ms":61500,"running_clock":true,"winner":null,"restart_in_ms":null,"round":2,)"
            R"("test_note":null})");

  overlay_store::BattleState finished = running;
  finished.status = GameStatus::finished;
  finished.clock = {std::nullopt, 4000};
  finished.winner = overlay_store::BattleWinner::won_by(1);
  finished.restart_at_ms = kEngineT0 + 10'000;
  gs_set_game(f, "b4t", finished);
  EXPECT_EQ(gs_body(f.run("b4t")),
            R"("title":"BATTLE","status":"finished","teams":[{"name":"Rouge","color":"#ef4444",)"
            R"("gift":{"id":5655,)"
            R"("name":"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",)"
            R"("image":"data:image/png;base64,AAAA","diamonds":0},"score":120,"top":{"nick":"Léa",)"
            R"("avatar":null}},{"name":"Bleu","color":"#3b82f6","gift":{"id":999999,"name":"Cadeau",)"
            R"("image":null,"diamonds":0},"score":80,"top":null}],"mode":"timer","goal":1000,)"
            R"("left_ms":4000,"running_clock":false,"winner":1,"restart_in_ms":10000,"round":2,)"
            R"("test_note":null})");

  // A test's battle won by a linked side notes that the scene is not run; a tie has no winner's link.
  f.edit_live([&](LiveData& live) {
    live.previews["b4t"].game = finished;
    live.page_tests["b4t"] = kEngineT0 + 60'000;
  });
  EXPECT_EQ(gs_body(f.run("b4t")),
            R"("source":"test","title":"BATTLE","status":"finished","teams":[{"name":"Rouge","color":"#ef4444",)"
            R"("gift":{"id":5655,)"
            R"("name":"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",)"
            R"("image":"data:image/png;base64,AAAA","diamonds":0},"score":120,"top":{"nick":"Léa",)"
            R"("avatar":null}},{"name":"Bleu","color":"#3b82f6","gift":{"id":999999,"name":"Cadeau",)"
            R"("image":null,"diamonds":0},"score":80,"top":null}],"mode":"timer","goal":1000,)"
            R"("left_ms":4000,"running_clock":false,"winner":1,"restart_in_ms":10000,"round":2,)"
            R"("test_note":"Scène liée introuvable — résultat seulement visuel"})");
  finished.winner = overlay_store::BattleWinner::tie();
  f.edit_live([&](LiveData& live) { live.previews["b4t"].game = finished; });
  EXPECT_EQ(gs_body(f.run("b4t")),
            R"("source":"test","title":"BATTLE","status":"finished","teams":[{"name":"Rouge","color":"#ef4444",)"
            R"("gift":{"id":5655,)"
            R"("name":"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",)"
            R"("image":"data:image/png;base64,AAAA","diamonds":0},"score":120,"top":{"nick":"Léa",)"
            R"("avatar":null}},{"name":"Bleu","color":"#3b82f6","gift":{"id":999999,"name":"Cadeau",)"
            R"("image":null,"diamonds":0},"score":80,"top":null}],"mode":"timer","goal":1000,)"
            R"("left_ms":4000,"running_clock":false,"winner":-1,"restart_in_ms":10000,"round":2,)"
            R"("test_note":null})");
}

TEST(GameSnapshots, RaceThroneAndAuctionRankTheirContributors) {
  OverlayInstance race = engine_overlay("r4ce", OverlayKind::race);
  race.settings.get_if<overlay_store::RaceSettings>()->lanes = 2;
  race.settings.get_if<overlay_store::RaceSettings>()->finish_coins = 0;
  OverlayInstance throne = engine_overlay("thr0ne", OverlayKind::throne);
  throne.settings.get_if<overlay_store::ThroneSettings>()->challengers = 2;
  OverlayInstance auction = engine_overlay("auct", OverlayKind::auction);
  auction.settings.get_if<overlay_store::AuctionSettings>()->rows = 2;
  EngineFixture f({race, throne, auction});
  overlay_store::Tally tally;
  tally.entries = {{Viewer{"a", "Ana", std::nullopt}, 3, 10},
                   {Viewer{"b", "Ben", std::nullopt}, 9, 20},
                   {Viewer{"c", "Cléo", std::nullopt}, 5, 30}};

  EXPECT_EQ(gs_body(f.run("r4ce")), R"("title":"COURSE","status":"idle","finish":0,"runners":[],"winner":null,)"
                                    R"("restart_in_ms":null,"round":0,"test_note":null})");
  EXPECT_EQ(gs_body(f.run("thr0ne")),
            R"("title":"ROI DU TRÔNE","status":"idle","king":null,"challengers":[],"announce":null,)"
            R"("test_note":null})");
  EXPECT_EQ(gs_body(f.run("auct")),
            R"("item":"Enchère","status":"idle","left_ms":120000,"running_clock":false,"ranking":[],)"
            R"("winner":null,"no_bid":false,"extended":false,"test_note":null})");

  overlay_store::RaceState running_race{GameStatus::running, tally, std::nullopt, std::nullopt, 4};
  gs_set_game(f, "r4ce", running_race);
  EXPECT_EQ(gs_body(f.run("r4ce")), R"("title":"COURSE","status":"running","finish":0,"runners":[{"id":"b",)"
                                    R"("user":{"nick":"Ben","avatar":null},"total":9,"progress":1},{"id":"c",)"
                                    R"("user":{"nick":"Cléo","avatar":null},"total":5,"progress":1}],"winner":null,)"
                                    R"("restart_in_ms":null,"round":4,"test_note":null})");

  overlay_store::ThroneState reign;
  reign.status = GameStatus::running;
  reign.tally = tally;
  reign.king = Viewer{"b", "Ben", std::nullopt};
  reign.announce =
      overlay_store::Announce{7, Viewer{"b", "Ben", std::nullopt}, Viewer{"a", "Ana", std::nullopt}, kEngineT0 + 2000};
  gs_set_game(f, "thr0ne", reign);
  const auto announced = f.run("thr0ne");
  EXPECT_EQ(gs_body(announced),
            R"("title":"ROI DU TRÔNE","status":"running","king":{"user":{"nick":"Ben","avatar":null},)"
            R"("total":9},"challengers":[{"user":{"nick":"Cléo","avatar":null},"total":5},)"
            R"({"user":{"nick":"Ana","avatar":null},"total":3}],"announce":{"seq":7,)"
            R"("new":{"nick":"Ben","avatar":null},"old":{"nick":"Ana","avatar":null},)"
            R"("remaining_ms":2000},"test_note":null})");
  EXPECT_EQ(announced.next_wake_ms, kEngineT0 + 2000);
  f.clock->advance(2000);
  EXPECT_EQ(gs_body(f.run("thr0ne")),
            R"("title":"ROI DU TRÔNE","status":"running","king":{"user":{"nick":"Ben","avatar":null},)"
            R"("total":9},"challengers":[{"user":{"nick":"Cléo","avatar":null},"total":5},)"
            R"({"user":{"nick":"Ana","avatar":null},"total":3}],"announce":null,"test_note":null})");

  overlay_store::AuctionState bidding;
  bidding.status = GameStatus::running;
  bidding.tally = tally;
  bidding.clock.ends_at_ms = kEngineT0 + 30'000;
  bidding.extended_ms = 10'000;
  gs_set_game(f, "auct", bidding);
  EXPECT_EQ(gs_body(f.run("auct")),
            R"("item":"Enchère","status":"running","left_ms":28000,"running_clock":true,)"
            R"("ranking":[{"user":{"nick":"Ben","avatar":null},"total":9},{"user":{"nick":"Cléo",)"
            R"("avatar":null},"total":5}],"winner":null,"no_bid":false,"extended":true,)"
            R"("test_note":null})");
  overlay_store::AuctionState closed;
  closed.status = GameStatus::finished;
  closed.ended = true;
  gs_set_game(f, "auct", closed);
  EXPECT_EQ(gs_body(f.run("auct")),
            R"("item":"Enchère","status":"finished","left_ms":0,"running_clock":false,"ranking":[],)"
            R"("winner":null,"no_bid":true,"extended":false,"test_note":null})");
}

TEST(GameSnapshots, TimerTimesAdditionsAndPortrait) {
  OverlayInstance timer = engine_overlay("t1mer", OverlayKind::timer);
  auto& settings = *timer.settings.get_if<overlay_store::TimerSettings>();
  settings.start_s = 300;
  settings.links.push_back({"regle", "scene"});
  EngineFixture f({timer});
  EXPECT_EQ(gs_body(f.run("t1mer")),
            R"("look":1,"title":"SUBATHON","status":"idle","left_ms":300000,"running":false,)"
            R"("format":"auto","show_bar":true,"bar_total_ms":300000,"at_cap":false,"show_adds":true,)"
            R"("show_who":true,"adds":[],"added_ms":0,"end_text":"TEMPS ÉCOULÉ !","start_ms":300000,)"
            R"("test_note":null,"rate":"1 PIÈCE = 1 SECONDE","deco":true,"deco_opacity":100,)"
            R"("portrait":{"src":"","size":100,"zoom":100,"x":0,"y":0,"opacity":100,"fit":"visage"}})");

  overlay_store::TimerState state;
  state.status = GameStatus::running;
  state.clock.ends_at_ms = kEngineT0 + 61'500;
  state.peak_ms = 420'000;
  state.added_ms = 30'000;
  state.adds.push_back({1, 40'000, overlay_store::TimerAddKind::gift,
                        Viewer{"v", std::string(kHostileNick), std::nullopt},
                        overlay_store::GiftRef{5655, std::string(90, 'g'), 1}, 4});
  state.adds.push_back({2, -10'000, overlay_store::TimerAddKind::manual, std::nullopt, std::nullopt, 0});
  gs_set_game(f, "t1mer", state);
  EXPECT_EQ(gs_body(f.run("t1mer")),
            R"("look":1,"title":"SUBATHON","status":"running","left_ms":61500,"running":true,)"
            R"("format":"auto","show_bar":true,"bar_total_ms":420000,"at_cap":false,"show_adds":true,)"
            R"("show_who":true,"adds":[{"seq":1,"ms":40000,"what":"gift",)"
            R"("user":{"nick":"<img src=x onerror=\"alert(1)\">","avatar":null},"gift":{"id":5655,)"
            R"("name":"gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg",)"
            R"("image":null,"diamonds":1},"count":4},{"seq":2,"ms":-10000,"what":"manual","user":null,)"
            R"("gift":null,"count":0}],"added_ms":30000,"end_text":"TEMPS ÉCOULÉ !","start_ms":300000,)"
            R"("test_note":null,"rate":"1 PIÈCE = 1 SECONDE","deco":true,"deco_opacity":100,)"
            R"("portrait":{"src":"","size":100,"zoom":100,"x":0,"y":0,"opacity":100,"fit":"visage"}})");

  overlay_store::TimerState paused = state;
  paused.status = GameStatus::paused;
  paused.clock = {std::nullopt, 12'345};
  paused.adds.clear();
  gs_set_game(f, "t1mer", paused);
  f.clock->advance(99'000);
  EXPECT_EQ(gs_body(f.run("t1mer")),
            R"("look":1,"title":"SUBATHON","status":"paused","left_ms":12345,"running":false,)"
            R"("format":"auto","show_bar":true,"bar_total_ms":420000,"at_cap":false,"show_adds":true,)"
            R"("show_who":true,"adds":[],"added_ms":30000,"end_text":"TEMPS ÉCOULÉ !",)"
            R"("start_ms":300000,"test_note":null,"rate":"1 PIÈCE = 1 SECONDE","deco":true,)"
            R"("deco_opacity":100,"portrait":{"src":"","size":100,"zoom":100,"x":0,"y":0,"opacity":100,)"
            R"("fit":"visage"}})");

  // A test's timer that ended notes its end actions are not run.
  overlay_store::TimerState ended;
  ended.status = GameStatus::finished;
  ended.ended = true;
  f.edit_live([&](LiveData& live) {
    live.previews["t1mer"].game = ended;
    live.page_tests["t1mer"] = kEngineT0 + 200'000;
  });
  EXPECT_EQ(gs_body(f.run("t1mer")),
            R"("source":"test","look":1,"title":"SUBATHON","status":"finished","left_ms":0,"running":false,)"
            R"("format":"auto","show_bar":true,"bar_total_ms":300000,"at_cap":false,"show_adds":true,)"
            R"("show_who":true,"adds":[],"added_ms":0,"end_text":"TEMPS ÉCOULÉ !","start_ms":300000,)"
            R"("test_note":"Actions de fin non exécutées en test","rate":"1 PIÈCE = 1 SECONDE",)"
            R"("deco":true,"deco_opacity":100,"portrait":{"src":"","size":100,"zoom":100,"x":0,"y":0,)"
            R"("opacity":100,"fit":"visage"}})");
}

}  // namespace
}  // namespace trovalen::overlay_engine

namespace trovalen::overlay_engine {
namespace {

TEST(GameSnapshots, TimerRateTextFromTheGiftMode) {
  using overlay_store::TimerGiftMode;
  struct Case {
    TimerGiftMode mode;
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {TimerGiftMode::per_gift, 10, "1 CADEAU = 10 SECONDES"},
      {TimerGiftMode::per_coin, 9, "1 PIÈCE = 9 SECONDES"},
      {TimerGiftMode::per_coin, 3600, "1 PIÈCE = 3600 SECONDES"},
      {TimerGiftMode::per_gift, 0.5, "1 CADEAU = 0,5 SECONDE"},
      {TimerGiftMode::per_gift, 1, "1 CADEAU = 1 SECONDE"},
      {TimerGiftMode::per_gift, 2, "1 CADEAU = 2 SECONDES"},
      {TimerGiftMode::per_gift, 2.346, "1 CADEAU = 2,35 SECONDES"},
      {TimerGiftMode::per_coin, 1.5, "1 PIÈCE = 1,5 SECONDE"},
      {TimerGiftMode::per_coin, 2.25, "1 PIÈCE = 2,25 SECONDES"},
      {TimerGiftMode::per_coin, 1.999, "1 PIÈCE = 2 SECONDE"},  // plural by the value before rounding
      {TimerGiftMode::per_coin, 0.001, "1 PIÈCE = 0 SECONDE"},
      {TimerGiftMode::per_coin, 0, ""},
      {TimerGiftMode::per_coin, -1, ""},
      {TimerGiftMode::per_coin, std::numeric_limits<double>::infinity(), ""},
      {TimerGiftMode::per_coin, std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const Case& c : cases) {
    overlay_store::TimerSettings settings;
    settings.gift_mode = c.mode;
    (c.mode == TimerGiftMode::per_coin ? settings.per_coin_s : settings.per_gift_s) = c.value;
    EXPECT_EQ(timer_rate_text(settings), c.text) << c.value;
  }
  overlay_store::TimerSettings own;
  own.rate_text = "1 rose = 1 minute";
  EXPECT_EQ(timer_rate_text(own), "1 rose = 1 minute");
  own.show_rate = false;
  EXPECT_EQ(timer_rate_text(own), "");
}

TEST(GameSnapshots, TimerPortraitSource) {
  struct Case {
    std::string_view image;
    std::string_view agent;
    bool show;
    std::string_view src;
  };
  const Case cases[] = {
      {"/o/media/m-0123456789abcdef.png", "abc", true, "/o/media/m-0123456789abcdef.png"},
      {"/o/media/m-0123456789abcdef.gif", "", true, "/o/media/m-0123456789abcdef.gif"},
      {"/o/media/m-0123456789abcdef.webp", "  ABC12 ", true, "/o/agent/abc12.png"},
      {"https://ailleurs.example/x.png", "", true, ""},
      {"", "pas-hexa!", true, ""},
      {"", std::string_view("0123456789012345678901234567890123456789f"), true, ""},  // 41 digits
      {"/o/media/m-0123456789abcdef.png", "abc", false, ""},
  };
  for (const Case& c : cases) {
    overlay_store::TimerPortrait portrait;
    portrait.image = c.image;
    portrait.agent = c.agent;
    portrait.show = c.show;
    EXPECT_EQ(timer_portrait_src(portrait), c.src) << c.image << " " << c.agent;
  }
}

// Presses of the preview button shown on the broadcast pages: the page draws the preview's own
// game, the live one staying idle.
TEST(GameSnapshots, SimulatedThroneAndAuctionAsTheBroadcastPageSeesThem) {
  OverlayInstance throne = engine_overlay("thr0ne", OverlayKind::throne);
  throne.settings.get_if<overlay_store::ThroneSettings>()->challengers = 2;
  OverlayInstance auction = engine_overlay("auct", OverlayKind::auction);
  auction.settings.get_if<overlay_store::AuctionSettings>()->rows = 2;
  EngineFixture f({throne, auction});
  const overlay_live::PreviewPress shown{.silent = false, .show_now = true};
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(overlay_live::run_preview(*f.state, "thr0ne", shown).value());
  EXPECT_EQ(
      gs_body(f.run("thr0ne")),
      R"("source":"test","title":"ROI DU TRÔNE","status":"running","king":{"user":{"nick":"Viewer 3","avatar":null},)"
      R"("total":50},"challengers":[{"user":{"nick":"Viewer 2","avatar":null},"total":20}],)"
      R"("announce":{"seq":2,"new":{"nick":"Viewer 3","avatar":null},)"
      R"("old":{"nick":"Viewer 2","avatar":null},"remaining_ms":5000},"test_note":null})");

  ASSERT_TRUE(overlay_live::run_preview(*f.state, "auct", shown).value());
  f.clock->advance(1000);
  EXPECT_EQ(gs_body(f.run("auct")),
            R"("source":"test","item":"Enchère","status":"running","left_ms":29000,"running_clock":true,)"
            R"("ranking":[{"user":{"nick":"Viewer 2","avatar":null},"total":100}],"winner":null,)"
            R"("no_bid":false,"extended":false,"test_note":null})");
  EXPECT_FALSE(f.state->stores->state.games->read(
      [](const overlay_store::GameStates& games) { return games.contains("thr0ne") || games.contains("auct"); }));
}

}  // namespace
}  // namespace trovalen::overlay_engine
