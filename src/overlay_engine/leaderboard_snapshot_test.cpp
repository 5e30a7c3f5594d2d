#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/leaderboard_source.h"
#include "overlay_live/overlays_state.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_live::Board;
using overlay_store::GiftRef;
using overlay_store::LeaderboardMetric;
using overlay_store::LeaderboardPeriod;
using overlay_store::LeaderboardSettings;
using overlay_store::LeaderboardView;
using overlay_store::OverlayKind;
using overlay_store::Viewer;

constexpr std::string_view kLbCdn = "https://p16-sign.tiktokcdn.com/a.png";

// The statistics' boards by period, and the periods asked for.
class LbFakeBoards final : public LeaderboardSource {
 public:
  void visit_board(LeaderboardPeriod period, const BoardReceiver& receive) const override {
    asked.push_back(period);
    auto it = boards.find(period);
    receive(it == boards.end() ? Board{} : it->second);
  }
  std::map<LeaderboardPeriod, Board> boards;
  mutable std::vector<LeaderboardPeriod> asked;
};

Viewer lb_viewer(std::string id, std::string nick, std::optional<std::string> avatar = std::nullopt) {
  return {std::move(id), std::move(nick), std::move(avatar)};
}

void lb_donor(Board& board, const Viewer& viewer, std::uint64_t diamonds, std::optional<GiftRef> best = std::nullopt) {
  board.donors[viewer.id] = {viewer, diamonds, std::move(best)};
}

std::string lb_tail(const std::string& snapshot) {
  const auto at = snapshot.find("\"boards\"");
  return at == std::string::npos ? snapshot : snapshot.substr(at);
}

TEST(LeaderboardSnapshot, TwoBoardsOfTheDayShapedForThePageAndAnEmptyOne) {
  auto lb = engine_overlay("lb1", OverlayKind::leaderboard);
  auto* settings = lb.settings.get_if<LeaderboardSettings>();
  settings->titre = "Top <img src=x onerror=alert(1)>";
  settings->periode = LeaderboardPeriod::jour;
  settings->lignes = 3;
  settings->alterner = LeaderboardMetric::likes;
  settings->top_design = 12;
  EngineFixture f({lb, engine_overlay("lb2", OverlayKind::leaderboard)});
  f.state->gift_image_lookup.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5655) return "data:image/png;base64,AA==";
    return std::nullopt;
  });
  LbFakeBoards source;
  Board& day = source.boards[LeaderboardPeriod::jour];
  // Equal diamonds: "Anna" before "anna" (byte order), then the smaller id among equal nicks.
  lb_donor(day, lb_viewer("v9", "anna", std::string(kLbCdn)), 500, GiftRef{5655, std::string(100, 'g'), 1});
  lb_donor(day, lb_viewer("v8", "Anna", "https://evil.example/a.png"), 500);
  lb_donor(day, lb_viewer("v2", "Bob"), 900, GiftRef{7, "\"Rose\"", 1});
  lb_donor(day, lb_viewer("v1", "Bob"), 900);
  lb_donor(day, lb_viewer("v0", "Last"), 1);
  day.likes["v3"] = {lb_viewer("v3", std::string(70, 'n')), 42};
  source.boards[LeaderboardPeriod::zeza].likes["v4"] = {lb_viewer("v4", "Live"), 9};

  EXPECT_EQ(overlay_engine(*f.state, "lb1", PreviewMode::none, &source).snapshot_json,
            R"({"kind":"leaderboard","id":"lb1","design":4,"style":{},"titre":"Top <img src=x onerror=alert(1)>",)"
            R"("periode":"jour","lignes":3,"boards":[{"metric":"diamonds","titre":"Top donateurs","rows":[)"
            R"({"rank":1,"user":{"nick":"Bob","avatar":null},"value":900,"gift":null},)"
            R"({"rank":2,"user":{"nick":"Bob","avatar":null},"value":900,)"
            R"("gift":{"id":7,"name":"\"Rose\"","image":null,"diamonds":1}},)"
            R"({"rank":3,"user":{"nick":"Anna","avatar":null},"value":500,"gift":null}]},)"
            R"({"metric":"likes","titre":"Top tapoteurs","rows":[{"rank":1,"user":{"nick":")" +
                std::string(64, 'n') +
                R"(","avatar":null},"value":42,"gift":null}]}],"vue":"classique","piece":{"cadeau_anime":true,)"
                R"("confettis":true,"contour":"","contour_px":4,"gleam":true,"glow":true,"glow_couleur":"",)"
                R"("levitation":true,"plus_n":true,"taille":180,"texte":"aucun","tour_s":6,"tourne":true},)"
                R"("alterner_s":3,"top_design":12})");
  EXPECT_EQ(source.asked, std::vector<LeaderboardPeriod>{LeaderboardPeriod::jour});

  // The fourth donor, with the platform's avatar and a gift name cut to 80 characters.
  settings->lignes = 4;
  settings->alterner.reset();
  settings->top_design = 0;
  settings->lb_design = 7;
  EngineFixture g({lb});
  g.state->gift_image_lookup.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5655) return "data:image/png;base64,AA==";
    return std::nullopt;
  });
  const std::string fourth = R"({"rank":4,"user":{"nick":"anna","avatar":")" + std::string(kLbCdn) +
                             R"("},"value":500,"gift":{"id":5655,"name":")" + std::string(80, 'g') +
                             R"(","image":"data:image/png;base64,AA==","diamonds":1}}]}])";
  const std::string tail = lb_tail(overlay_engine(*g.state, "lb1", PreviewMode::none, &source).snapshot_json);
  EXPECT_NE(tail.find(fourth), std::string::npos) << tail;
  EXPECT_TRUE(tail.ends_with(R"("alterner_s":3,"lb_design":7})")) << tail;

  // Nothing counted yet: the board is there, without rows; the design numbers at 0 are left out.
  EXPECT_EQ(lb_tail(overlay_engine(*f.state, "lb2", PreviewMode::none, &source).snapshot_json).substr(0, 70),
            R"("boards":[{"metric":"diamonds","titre":"Top donateurs","rows":[]}],"vu)");
  EXPECT_TRUE(f.run("lb2").snapshot_json.ends_with(R"("alterner_s":3})"));
}

TEST(LeaderboardSnapshot, RowCountsAndBoardsFollowTheViewAndTheSecondMetric) {
  Board board;
  for (std::uint64_t n = 1; n <= 12; ++n) {
    const Viewer viewer = lb_viewer("v" + std::to_string(n), "N" + std::to_string(n));
    lb_donor(board, viewer, 100 + n);
    board.likes[viewer.id] = {viewer, n};
  }
  struct Case {
    std::uint8_t lignes;
    LeaderboardView vue;
    LeaderboardMetric metric;
    std::optional<LeaderboardMetric> alterner;
    std::vector<std::pair<LeaderboardMetric, std::size_t>> boards;  // metric and its rows
  };
  using M = LeaderboardMetric;
  const std::vector<Case> cases = {
      {0, LeaderboardView::classique, M::diamonds, std::nullopt, {{M::diamonds, 1}}},
      {25, LeaderboardView::classique, M::diamonds, std::nullopt, {{M::diamonds, 10}}},
      {3, LeaderboardView::piece, M::likes, std::nullopt, {{M::likes, 10}}},
      {3, LeaderboardView::classique, M::diamonds, M::diamonds, {{M::diamonds, 3}}},
      {3, LeaderboardView::classique, M::diamonds, M::likes, {{M::diamonds, 3}, {M::likes, 3}}},
      {3, LeaderboardView::piece, M::diamonds, M::likes, {{M::diamonds, 10}}},
      // A period without a gift or a combo still has its board.
      {5, LeaderboardView::classique, M::top_gift, M::top_combo, {{M::top_gift, 0}, {M::top_combo, 0}}},
  };
  for (const Case& c : cases) {
    LeaderboardSettings settings;
    settings.lignes = c.lignes;
    settings.vue = c.vue;
    settings.metric = c.metric;
    settings.alterner = c.alterner;
    const auto boards = leaderboard_boards(settings, board);
    ASSERT_EQ(boards.size(), c.boards.size()) << int(c.lignes);
    for (std::size_t i = 0; i < boards.size(); ++i) {
      EXPECT_EQ(boards[i].metric, c.boards[i].first) << int(c.lignes);
      EXPECT_EQ(boards[i].rows.size(), c.boards[i].second) << int(c.lignes);
    }
  }
  LeaderboardSettings ten;
  ten.lignes = 10;
  const auto top = leaderboard_boards(ten, board).front().rows;
  EXPECT_EQ(top.front().viewer.id, "v12");
  EXPECT_EQ(top.back().viewer.id, "v3");
}

TEST(LeaderboardSnapshot, TheBestGiftAndComboFillOneRowEach) {
  Board board;
  board.top_gift = overlay_live::BestGift{lb_viewer("v1", "Gina"), {5655, "Lion", 29'999}, 3};
  board.top_combo = overlay_live::BestCombo{lb_viewer("v2", "Carl"), {7, "Rose", 1}, 250, 4};
  LeaderboardSettings settings;
  settings.metric = LeaderboardMetric::top_gift;
  settings.alterner = LeaderboardMetric::top_combo;
  const auto boards = leaderboard_boards(settings, board);
  ASSERT_EQ(boards.size(), 2U);
  EXPECT_EQ(boards[0].rows,
            (std::vector<LeaderboardRow>{{lb_viewer("v1", "Gina"), 29'999, GiftRef{5655, "Lion", 29'999}}}));
  EXPECT_EQ(boards[1].rows, (std::vector<LeaderboardRow>{{lb_viewer("v2", "Carl"), 250, GiftRef{7, "Rose", 1}}}));
}

TEST(LeaderboardSnapshot, SelectingTheFirstFewGivesTheHeadOfTheWholeRanking) {
  std::map<std::string, overlay_live::Liker, std::less<>> likes;
  const std::vector<std::tuple<std::string, std::string, std::uint64_t>> entries = {
      {"k1", "zed", 5}, {"k2", "amy", 5}, {"k3", "Amy", 5}, {"k4", "amy", 9}, {"k5", "bo", 1}, {"k0", "amy", 5}};
  for (const auto& [id, nick, total] : entries) likes[id] = {lb_viewer(id, nick), total};
  const std::vector<std::string> order = {"k4", "k3", "k0", "k2", "k1", "k5"};
  for (std::size_t n = 0; n <= order.size() + 1; ++n) {
    const auto top = select_top_likers(likes, n);
    ASSERT_EQ(top.size(), std::min(n, order.size()));
    for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].viewer.id, order[i]) << n;
  }
  EXPECT_TRUE(select_top_donors({}, 3).empty());
}

TEST(LeaderboardSnapshot, PreviewsShowTheSimulatedBoardElseTheDemonstration) {
  auto lb = engine_overlay("lb1", OverlayKind::leaderboard);
  EngineFixture f({lb});
  LbFakeBoards source;
  // Nothing live or simulated: the demonstration's six donors, the first with the dearest gift.
  const std::string demo = overlay_engine(*f.state, "lb1", PreviewMode::preview, &source).snapshot_json;
  EXPECT_NE(demo.find(R"("rows":[{"rank":1,"user":{"nick":"Viewer 1","avatar":null},"value":900,)"
                      R"("gift":{"id":5655,"name":"Rose","image":null,"diamonds":1}},)"),
            std::string::npos)
      << demo;
  EXPECT_NE(demo.find(R"({"rank":5,"user":{"nick":"Viewer 5","avatar":null},"value":300,)"), std::string::npos);

  f.edit_live([](overlay_live::LiveData& live) {
    Board board;
    lb_donor(board, lb_viewer("s1", "Simulé"), 77);
    live.previews["lb1"] = overlay_live::new_preview_state();
    live.previews["lb1"].leaderboard = board;
  });
  EXPECT_NE(overlay_engine(*f.state, "lb1", PreviewMode::preview, &source)
                .snapshot_json.find(R"("rows":[{"rank":1,"user":{"nick":"Simulé","avatar":null},"value":77,)"),
            std::string::npos);
  // The page itself shows the live statistics.
  source.boards[LeaderboardPeriod::zeza].likes["v1"] = {lb_viewer("v1", "Live"), 3};
  EXPECT_NE(overlay_engine(*f.state, "lb1", PreviewMode::none, &source).snapshot_json.find(R"("rows":[])"),
            std::string::npos);
}

// The statistics keep a simulated live out, and the broadcast page showed only them: nobody during a
// simulation. The simulated live's board is ranked with the statistics' board of the period: a list
// sums a viewer found on both and keeps its rows, a record board keeps the better record.
TEST(LeaderboardSnapshot, ASimulatedLiveIsRankedWithTheStatisticsInsteadOfLeftOut) {
  auto lb = engine_overlay("lb1", OverlayKind::leaderboard);
  auto* settings = lb.settings.get_if<LeaderboardSettings>();
  settings->lignes = 2;
  settings->alterner = LeaderboardMetric::top_gift;
  EngineFixture f({lb});
  LbFakeBoards source;
  Board& live = source.boards[LeaderboardPeriod::zeza];
  lb_donor(live, lb_viewer("v1", "Ana"), 50);
  lb_donor(live, lb_viewer("v2", "Bea"), 40, GiftRef{1, "Coeur", 5});
  live.top_gift = overlay_live::BestGift{lb_viewer("v1", "Ana"), {6369, "Lion", 29'999}, 1};
  const auto rows = [&](std::size_t board) {
    const boost::json::value snapshot =
        boost::json::parse(overlay_engine(*f.state, "lb1", PreviewMode::none, &source).snapshot_json);
    std::vector<std::string> out;
    for (const auto& row : snapshot.at("boards").at(board).at("rows").as_array()) {
      out.push_back(std::string(row.at("user").at("nick").as_string()) + " " +
                    std::to_string(row.at("value").to_number<std::uint64_t>()));
    }
    return out;
  };
  EXPECT_EQ(rows(0), (std::vector<std::string>{"Ana 50", "Bea 40"}));

  f.edit_live([](overlay_live::LiveData& data) {
    lb_donor(data.simulated_board, lb_viewer("sim-viewer", "SimViewer"), 45, GiftRef{5655, "Rose", 1});
    lb_donor(data.simulated_board, lb_viewer("v2", "Bea"), 20);
    data.simulated_board.top_gift = overlay_live::BestGift{lb_viewer("sim-viewer", "SimViewer"), {5655, "Rose", 1}, 2};
  });
  EXPECT_EQ(rows(0), (std::vector<std::string>{"Bea 60", "Ana 50"})) << "Bea's own on both add up";
  EXPECT_EQ(rows(1), (std::vector<std::string>{"Ana 29999"})) << "the dearer record stays";

  source.boards.clear();
  EXPECT_EQ(rows(0), (std::vector<std::string>{"SimViewer 45", "Bea 20"}));
  EXPECT_EQ(rows(1), (std::vector<std::string>{"SimViewer 1"}));
  // A preview without a test of its own shows the simulated live rather than the demonstration.
  const std::string preview = overlay_engine(*f.state, "lb1", PreviewMode::preview, &source).snapshot_json;
  EXPECT_NE(preview.find(R"("nick":"SimViewer")"), std::string::npos) << preview;
}

}  // namespace
}  // namespace trovalen::overlay_engine
