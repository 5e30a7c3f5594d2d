#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/goals.h"
#include "overlay_store/word_boards.h"
#include "overlay_store/word_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_store::OverlayKind;

// The part of a snapshot from `from` (a key) to its end.
std::string boards_tail(const std::string& snapshot, std::string_view from) {
  const auto at = snapshot.find(from);
  return at == std::string::npos ? snapshot : snapshot.substr(at);
}

TEST(GoalBarSnapshot, ALiveGiftGoalWithItsCelebrationAndAnEmptyOne) {
  auto goal = engine_overlay("g0a1", OverlayKind::goal_bar);
  auto* settings = goal.settings.get_if<overlay_store::GoalSettings>();
  settings->metric = {overlay_store::GoalMetric::Tag::gift, 5655};
  settings->titre = "Vers <b>1000</b>";
  settings->on_reach = overlay_store::GoalOnReach::loop;
  settings->celebration = true;
  settings->paliers = {10, 20};
  EngineFixture f({goal, engine_overlay("g0a2", OverlayKind::goal_bar)});
  f.state->stores->state.goals->with([](overlay_store::Goals& goals) {
    overlay_store::GoalState& state = goals.goals["g0a1"];
    state.current = 40;
    state.target = 1000;
    state.laps = 2;
    state.celebration = overlay_store::Celebration{
        .seq = 3,
        .lap = 2,
        .target = 1000,
        .hero = overlay_store::Contributor{"v1", std::string(70, 'n'), "https://evil.example/a.png", 600},
        .at_ms = kEngineT0 - 5};
  });
  // The catalogue does not know the gift: it is named "Cadeau".
  EXPECT_EQ(f.run("g0a1").snapshot_json,
            R"({"kind":"goal_bar","id":"g0a1","design":4,"style":{},"titre":"Vers <b>1000</b>","metric":"gift:5655",)"
            R"("gift":{"id":5655,"name":"Cadeau","image":null,"diamonds":0},"current":40,"target":1000,"laps":2,)"
            R"("on_reach":"loop","reached":false,"look":0,"paliers":[10,20],"celebration":true,"celebration_look":1,)"
            R"("bar_pos":"haut","celebrate":{"seq":3,"lap":2,"target":1000,"at_ms":1699999999995,"nick":")" +
                std::string(64, 'n') + R"(","avatar":null,"count":600}})");
  // Without a state: from nothing towards the settings' target, no gift for a likes goal.
  EXPECT_EQ(boards_tail(f.run("g0a2").snapshot_json, "\"metric\""),
            R"("metric":"likes","gift":null,"current":0,"target":1000,"laps":0,"on_reach":"stop","reached":false,)"
            R"("look":0,"paliers":[],"celebration":false,"celebration_look":1,"bar_pos":"haut","celebrate":null})");
}

TEST(GoalBarSnapshot, TheCatalogueNamesAndPricesTheGiftAndACelebrationNeedsTheSettingOn) {
  auto goal = engine_overlay("g0a1", OverlayKind::goal_bar);
  goal.settings.get_if<overlay_store::GoalSettings>()->metric = {overlay_store::GoalMetric::Tag::gift, 7};
  EngineFixture f({goal});
  f.state->gift_name_hook.set([](std::uint64_t) { return std::optional<std::string>(std::string(100, 'r')); });
  f.state->gift_facts_hook.set([](std::uint64_t id) {
    return std::optional<overlay_live::GiftFacts>({{"Rose"}, id, 1});
  });
  f.state->gift_image_lookup.set(
      [](std::uint64_t) { return std::optional<std::string>("data:image/png;base64,AA=="); });
  f.state->stores->state.goals->with([](overlay_store::Goals& goals) {
    goals.goals["g0a1"].target = 5;
    goals.goals["g0a1"].current = 5;
    goals.goals["g0a1"].celebration = overlay_store::Celebration{.seq = 1};
  });
  const std::string text = f.run("g0a1").snapshot_json;
  EXPECT_NE(text.find(R"("gift":{"id":7,"name":")" + std::string(80, 'r') +
                      R"(","image":"data:image/png;base64,AA==","diamonds":1},"current":5,"target":5,)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("reached":true,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("celebrate":null})"), std::string::npos) << text;
}

TEST(GoalBarSnapshot, ADailyGoalCountedAnotherDayShowsFromNothingWithoutTouchingTheStore) {
  auto goal = engine_overlay("g0a1", OverlayKind::goal_bar);
  goal.settings.get_if<overlay_store::GoalSettings>()->periode = overlay_store::GoalPeriod::jour;
  EngineFixture f({goal});
  f.state->stores->state.goals->with([](overlay_store::Goals& goals) {
    goals.goals["g0a1"].current = 30;
    goals.goals["g0a1"].day = "2001-01-01";
  });
  EXPECT_NE(f.run("g0a1").snapshot_json.find(R"("current":0,"target":1000,)"), std::string::npos);
  EXPECT_FALSE(f.state->stores->state.goals->with([](const overlay_store::Goals& goals) { return goals.dirty; }));
}

void put_word_hits(EngineFixture& f, const std::string& id, std::string_view words, int viewers) {
  f.state->stores->state.word_boards->with([&](overlay_store::WordBoards& boards) {
    overlay_store::WordState& board = boards.boards[id];
    board.key = overlay_store::join_word_keys(overlay_store::word_list_keys(words));
    for (int n = 1; n <= viewers; ++n) {
      overlay_store::record_word_hit(board, "v" + std::to_string(n), "Nick " + std::to_string(n),
                                     "https://p16-sign.tiktokcdn.com/a.png", static_cast<std::uint64_t>(n));
    }
  });
}

TEST(WordBoardSnapshot, ALiveBoardWithItsWordsAndARunningRoundThatEnds) {
  auto board = engine_overlay("w0rd", OverlayKind::word_board);
  auto* settings = board.settings.get_if<overlay_store::WordBoardSettings>();
  settings->words = "chat, élan";
  settings->lignes = 2;
  settings->word_size = 20;
  settings->round_enabled = true;
  EngineFixture f({board});
  put_word_hits(f, "w0rd", "chat, élan", 3);
  f.state->stores->state.word_boards->with(
      [](overlay_store::WordBoards& boards) { boards.boards["w0rd"].ends_at = kEngineT0 + 5'000; });
  const auto running = f.run("w0rd");
  EXPECT_EQ(
      running.snapshot_json,
      R"({"kind":"word_board","id":"w0rd","design":4,"style":{},"titre":"TOP SPAM","periode":"zeza","lignes":2,)"
      R"("boards":[{"metric":"words","titre":"TOP SPAM","rows":[)"
      R"({"rank":1,"user":{"nick":"Nick 3","avatar":"https://p16-sign.tiktokcdn.com/a.png"},"value":3,"gift":null},)"
      R"({"rank":2,"user":{"nick":"Nick 2","avatar":"https://p16-sign.tiktokcdn.com/a.png"},"value":2,"gift":null}]}],)"
      R"("vue":"classique","mot":"Mots : CHAT, ÉLAN","word_size":50,"round":{"state":"running","left_ms":5000}})");
  EXPECT_EQ(running.next_wake_ms, kEngineT0 + 5'000);
  f.clock->set(kEngineT0 + 5'000);
  const auto finished = f.run("w0rd");
  EXPECT_EQ(boards_tail(finished.snapshot_json, "\"round\""), R"("round":{"state":"finished","left_ms":0}})");
  EXPECT_EQ(finished.next_wake_ms, std::nullopt);
}

TEST(WordBoardSnapshot, RowsWordSizesWordLinesAndRounds) {
  struct Case {
    std::string words;
    std::uint8_t lignes;
    std::uint16_t word_size;
    bool show_word;
    bool round;
    std::string_view tail;
  };
  const Case cases[] = {
      {"chat", 0, 1'000, true, false, R"("mot":"Mot : CHAT","word_size":400})"},
      {"chat", 25, 180, false, false, R"("mot":"","word_size":180})"},
      {"", 5, 180, true, true, R"("mot":"","word_size":180,"round":{"state":"waiting","left_ms":120000}})"},
  };
  for (const Case& c : cases) {
    auto board = engine_overlay("w0rd", OverlayKind::word_board);
    auto* settings = board.settings.get_if<overlay_store::WordBoardSettings>();
    settings->words = c.words;
    settings->lignes = c.lignes;
    settings->word_size = c.word_size;
    settings->show_word = c.show_word;
    settings->round_enabled = c.round;
    EngineFixture f({board});
    put_word_hits(f, "w0rd", c.words, 12);
    const std::string text = f.run("w0rd").snapshot_json;
    EXPECT_EQ(boards_tail(text, "\"mot\""), c.tail) << c.words;
    std::size_t rows = 0;
    for (auto at = text.find("\"rank\""); at != std::string::npos; at = text.find("\"rank\"", at + 1)) ++rows;
    EXPECT_EQ(rows, c.lignes == 0 ? 1u : c.lignes > 10 ? 10u : c.lignes) << c.words;
  }
}

TEST(WordBoardSnapshot, ABoardCountedUnderOtherWordsSendsItsOneEmptyBoardAndTheDemonstrationItsViewers) {
  auto board = engine_overlay("w0rd", OverlayKind::word_board);
  board.settings.get_if<overlay_store::WordBoardSettings>()->words = "chat";
  board.settings.get_if<overlay_store::WordBoardSettings>()->round_enabled = true;
  EngineFixture f({board});
  put_word_hits(f, "w0rd", "chien", 2);
  EXPECT_NE(f.run("w0rd").snapshot_json.find(R"("boards":[{"metric":"words","titre":"TOP SPAM","rows":[]}])"),
            std::string::npos);
  const std::string demo = f.run("demo-word-board", PreviewMode::frozen).snapshot_json;
  EXPECT_EQ(demo,
            R"({"kind":"word_board","id":"demo-word-board","design":1,"style":{},"source":"demo","titre":"TOP SPAM",)"
            R"("periode":"zeza","lignes":5,"boards":[{"metric":"words","titre":"TOP SPAM","rows":[)"
            R"({"rank":1,"user":{"nick":"Viewer 1","avatar":null},"value":121,"gift":null},)"
            R"({"rank":2,"user":{"nick":"Viewer 2","avatar":null},"value":109,"gift":null},)"
            R"({"rank":3,"user":{"nick":"Viewer 3","avatar":null},"value":97,"gift":null},)"
            R"({"rank":4,"user":{"nick":"Viewer 4","avatar":null},"value":85,"gift":null},)"
            R"({"rank":5,"user":{"nick":"Viewer 5","avatar":null},"value":73,"gift":null}]}],)"
            R"("vue":"classique","mot":"","word_size":180})");
}

TEST(WordBoardSnapshot, ASimulatedBoardShowsItsBestEntriesAndARunningRound) {
  auto board = engine_overlay("w0rd", OverlayKind::word_board);
  board.settings.get_if<overlay_store::WordBoardSettings>()->lignes = 1;
  board.settings.get_if<overlay_store::WordBoardSettings>()->round_enabled = true;
  EngineFixture f({board});
  f.edit_live([](overlay_live::LiveData& live) {
    live.page_tests["w0rd"] = kEngineT0 + 1'000;
    overlay_store::WordState simulated;
    overlay_store::record_word_hit(simulated, "a", "Alice", std::nullopt, 1);
    overlay_store::record_word_hit(simulated, "b", "Bob", std::nullopt, 4);
    live.previews["w0rd"].word_board = simulated;
  });
  EXPECT_EQ(boards_tail(f.run("w0rd").snapshot_json, "\"rows\""),
            R"("rows":[{"rank":1,"user":{"nick":"Bob","avatar":null},"value":4,"gift":null}]}],"vue":"classique",)"
            R"("mot":"","word_size":180,"round":{"state":"running","left_ms":83000}})");
}

}  // namespace
}  // namespace trovalen::overlay_engine
