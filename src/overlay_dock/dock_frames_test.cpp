#include "overlay_dock/dock_frames.h"

#include "base/json.h"
#include "overlay_dock/dock_test_fixture_for_test.h"
#include "overlay_live/text_hashes.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trovalen::overlay_dock {
namespace {

using overlay_live::DockState;
using testing::dock_apply;
using testing::dock_gift;
using testing::dock_viewer;
using testing::kDockT0;

constexpr std::uint64_t kFrameNow = kDockT0 + 9'000;

boost::json::object frame_object(const DockFrame& frame) { return boost::json::parse(frame.json).as_object(); }

std::vector<std::string> keys_of(const boost::json::object& object) {
  std::vector<std::string> keys;
  for (const auto& member : object) keys.emplace_back(member.key());
  return keys;
}

// The page ids of a frame's rows, in the frame's order.
std::vector<std::uint64_t> row_ids(const boost::json::object& frame) {
  std::vector<std::uint64_t> ids;
  for (const auto& row : frame.at("rows").as_array()) ids.push_back(row.at("id").to_number<std::uint64_t>());
  return ids;
}

std::string hue_of(std::string_view id) { return std::to_string(overlay_live::viewer_hue(id)); }

TEST(DockFrame, FirstFrameCarriesEveryRowInCreationOrderWithTheKindsKeys) {
  DockState set = overlay_live::new_dock_state(3);
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Connected{}, std::nullopt, 0));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Chat{"salut <b>"}, dock_viewer("1", "Léa"), 10));
  ASSERT_TRUE(dock_apply(set, dock_gift(5655, "Rose", 1, 3, false), dock_viewer("2", "Tom"), 20));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Like{7, 7}, dock_viewer("1", "Léa"), 30));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Follow{}, dock_viewer("3", "Zoé"), 40));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Share{}, dock_viewer("3", "Zoé"), 50));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Subscribe{4}, dock_viewer("2", "Tom"), 60));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Join{}, dock_viewer("4", "Ana"), 70));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Chat{"test"}, dock_viewer("5", "Démo"), 80, true));

  const DockFrame frame = write_dock_frame(set, std::nullopt, kFrameNow);
  const std::string lea = fmt::format(R"({{"nick":"Léa","avatar":null,"hue":{}}})", hue_of("1"));
  const std::string tom = fmt::format(R"({{"nick":"Tom","avatar":null,"hue":{}}})", hue_of("2"));
  const std::string zoe = fmt::format(R"({{"nick":"Zoé","avatar":null,"hue":{}}})", hue_of("3"));
  const std::string ana = fmt::format(R"({{"nick":"Ana","avatar":null,"hue":{}}})", hue_of("4"));
  const std::string demo = fmt::format(R"({{"nick":"Démo","avatar":null,"hue":{}}})", hue_of("5"));
  const std::string t = std::to_string(kDockT0);
  const std::string expected_rows = fmt::format(
      R"([{{"id":1,"at":{0}10,"u":1,"user":{1},"t":"chat","text":"salut <b>"}},)"
      R"({{"id":2,"at":{0}20,"u":2,"user":{2},"t":"gift","gift":{{"id":5655,"name":"Rose","diamonds":1}},"count":3,"value":3,"done":false}},)"
      R"({{"id":3,"at":{0}30,"u":1,"user":{1},"t":"likes","count":7}},)"
      R"({{"id":4,"at":{0}40,"u":3,"user":{3},"t":"follow"}},)"
      R"({{"id":5,"at":{0}50,"u":3,"user":{3},"t":"share"}},)"
      R"({{"id":6,"at":{0}60,"u":2,"user":{2},"t":"sub","months":4}},)"
      R"({{"id":7,"at":{0}70,"u":0,"t":"joins","users":[{4}],"count":1}},)"
      R"({{"id":8,"at":{0}80,"u":0,"user":{5},"t":"chat","text":"test","test":true}}])",
      t.substr(0, t.size() - 2), lea, tom, zoe, ana, demo);
  const std::string expected = fmt::format(
      R"({{"reset":true,"epoch":1,"now":{},"rows":{},)"
      R"("totals":{{"viewers":null,"peak":0,"likes":7,"diamonds":3,"gifts":3,"follows":1,"shares":1,"joins":1,"messages":1}},)"
      R"("status":"idle","started":{},)"
      R"("board":{{"donors":[{{"u":2,"user":{},"diamonds":3,"gifts":3}}],"likers":[{{"u":1,"user":{},"likes":7}}]}}}})",
      kFrameNow, expected_rows, kDockT0, tom, lea);
  EXPECT_EQ(frame.json, expected);
  EXPECT_EQ(frame.cursor, (DockCursor{1, set.version, set.board_version}));
}

TEST(DockFrame, ViewerObjectsWriteOnlyTheBadgesAndFlagsTheViewerHas) {
  overlay_live::DockUser full;
  full.nick = "Max";
  full.avatar = "https://p16-sign.tiktokcdn.com/a.webp";
  full.hue = 12;
  full.team = 3;
  full.gl = 30;
  full.gi = "https://p16-sign.tiktokcdn.com/b.webp";
  full.gc = "#AABBCC";
  full.mod = full.sub = full.sf = true;
  overlay_live::DockUser only_sub;
  only_sub.nick = "\"<img>\"";
  only_sub.sub = true;
  const struct {
    overlay_live::DockUser user;
    std::string json;
  } cases[] = {
      {overlay_live::DockUser{}, R"({"nick":"?","avatar":null,"hue":0})"},
      {full, R"({"nick":"Max","avatar":"https://p16-sign.tiktokcdn.com/a.webp","hue":12,"team":3,"gl":30,)"
             R"("gi":"https://p16-sign.tiktokcdn.com/b.webp","gc":"#AABBCC","mod":true,"sub":true,"sf":true})"},
      {only_sub, R"({"nick":"\"<img>\"","avatar":null,"hue":0,"sub":true})"},
  };
  for (const auto& c : cases) {
    std::string text;
    json::Writer out(text, json::Writer::Form::page);
    write_dock_user(out, c.user);
    EXPECT_EQ(text, c.json);
  }
}

// Each step changes the set, then writes the next frame after the previous one's cursor.
TEST(DockFrame, LaterFramesCarryOnlyWhatChangedSinceTheCursor) {
  DockState set = overlay_live::new_dock_state(5);
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Chat{"un"}, dock_viewer("1", "Léa"), 0));
  ASSERT_TRUE(dock_apply(set, dock_gift(5655, "Rose", 1, 1, false), dock_viewer("2", "Tom"), 10));
  const auto notable = [] {
    ZezaUser user = dock_viewer("9", "Star");
    user.super_fan = true;
    return user;
  };
  struct Step {
    const char* what;
    std::function<void(DockState&)> change;
    std::vector<std::uint64_t> rows;
    bool reset;
    std::vector<std::string> keys;
  };
  const std::vector<std::string> plain = {"reset", "epoch", "now", "rows", "totals", "status", "started"};
  auto with = [&](std::vector<std::string> extra) {
    auto keys = plain;
    keys.insert(keys.end(), extra.begin(), extra.end());
    return keys;
  };
  const std::vector<Step> steps = {
      {"first frame", [](DockState&) {}, {1, 2}, true, with({"board"})},
      {"nothing changed", [](DockState&) {}, {}, false, plain},
      {"a climbing combo sends its row again under the same id",
       [](DockState& s) { dock_apply(s, dock_gift(5655, "Rose", 1, 5, false), dock_viewer("2", "Tom"), 20); },
       {2},
       false,
       with({"board"})},
      {"the finished combo comes once more",
       [](DockState& s) { dock_apply(s, dock_gift(5655, "Rose", 1, 6, true), dock_viewer("2", "Tom"), 30); },
       {2},
       false,
       with({"board"})},
      {"a chat line moves no board",
       [](DockState& s) { dock_apply(s, ZezaEventKind::Chat{"deux"}, dock_viewer("1", "Léa"), 40); },
       {3},
       false,
       plain},
      {"a notable arrival",
       [&](DockState& s) { dock_apply(s, ZezaEventKind::Join{}, notable(), 50); },
       {5},  // the arrival took number 4
       false,
       with({"arrivals"})},
      {"a level-up",
       [](DockState& s) {
         overlay_live::dock_add_level_up(s, dock_viewer("1", "Léa"), overlay_live::DockLevelKind::Team, 4, 3,
                                         kDockT0 + 60);
       },
       {},
       false,
       with({"ups"})},
      {"the data starts over",
       [](DockState& s) {
         s = overlay_live::next_dock_state(s, 6);
         dock_apply(s, ZezaEventKind::Chat{"trois"}, dock_viewer("1", "Léa"), 70);
       },
       {1},
       true,
       with({"board"})},
  };
  std::optional<DockCursor> cursor;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(set);
    const DockFrame frame = write_dock_frame(set, cursor, kFrameNow);
    const auto object = frame_object(frame);
    EXPECT_EQ(row_ids(object), step.rows);
    EXPECT_EQ(object.at("reset").as_bool(), step.reset);
    EXPECT_EQ(keys_of(object), step.keys);
    cursor = frame.cursor;
  }
}

TEST(DockFrame, GiftCountsAndArrivalsAndLevelUpsAreWrittenAsTheyStand) {
  DockState set = overlay_live::new_dock_state(5);
  ASSERT_TRUE(dock_apply(set, dock_gift(5655, "Rose", 1, 2, false), dock_viewer("2", "Tom"), 0));
  const DockFrame first = write_dock_frame(set, std::nullopt, kFrameNow);
  ASSERT_TRUE(dock_apply(set, dock_gift(5655, "Rose", 1, 9, true), dock_viewer("2", "Tom"), 10));
  ZezaUser star = dock_viewer("9", "Star");
  star.super_fan = true;
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Join{}, star, 20, true));
  overlay_live::dock_add_level_up(set, dock_viewer("2", "Tom"), overlay_live::DockLevelKind::Gifter, 12, 11,
                                  kDockT0 + 30);
  const auto object = frame_object(write_dock_frame(set, first.cursor, kFrameNow));
  const auto& gift = object.at("rows").as_array().at(0).as_object();
  EXPECT_EQ(gift.at("count").as_int64(), 9);
  EXPECT_TRUE(gift.at("done").as_bool());
  const auto& arrival = object.at("arrivals").as_array().at(0).as_object();
  EXPECT_EQ(keys_of(arrival), (std::vector<std::string>{"id", "at", "u", "user", "test"}));
  const auto& up = object.at("ups").as_array().at(0).as_object();
  EXPECT_EQ(keys_of(up), (std::vector<std::string>{"id", "at", "u", "user", "kind", "from", "to"}));
  EXPECT_EQ(up.at("kind").as_string(), "gifter");
  EXPECT_EQ(up.at("from").as_int64(), 11);
  EXPECT_EQ(up.at("to").as_int64(), 12);
  EXPECT_EQ(up.at("u").as_int64(), 1);
}

// Léa and Tom gave as many diamonds; Léa sent more gifts. Zoé gave less; Ana gave nothing.
TEST(DockViewerCard, LookupGivesTheViewersSumsAndDonorRank) {
  DockState set = overlay_live::new_dock_state(5);
  ASSERT_TRUE(dock_apply(set, dock_gift(1, "Rose", 1, 10, true), dock_viewer("1", "Léa"), 0));
  ASSERT_TRUE(dock_apply(set, dock_gift(2, "Cœur", 5, 2, true), dock_viewer("2", "Tom"), 0));
  ASSERT_TRUE(dock_apply(set, dock_gift(3, "Cœur", 1, 1, true), dock_viewer("3", "Zoé"), 0));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Chat{"coucou"}, dock_viewer("4", "Ana"), 5));
  ASSERT_TRUE(dock_apply(set, ZezaEventKind::Follow{}, dock_viewer("4", "Ana"), 6));
  const struct {
    std::uint64_t epoch;
    std::uint32_t u;
    std::optional<std::uint32_t> rank;  // none: no card
    bool card;
  } cases[] = {
      {1, 1, 1, true},
      {1, 2, 2, true},
      {1, 3, 3, true},
      {1, 4, std::nullopt, true},
      {1, 0, std::nullopt, false},
      {1, 5, std::nullopt, false},
      {2, 1, std::nullopt, false},
      {0, 1, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("epoch {} viewer {}", c.epoch, c.u));
    const auto card = dock_viewer_lookup(set, c.epoch, c.u);
    ASSERT_EQ(card.has_value(), c.card);
    if (card) {
      EXPECT_EQ(card->donor_rank, c.rank);
    }
  }
  // Off the board: a board of ten full of bigger donors leaves the rank to the count of those ahead.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(dock_apply(set, dock_gift(1, "Lion", 100, 1, true), dock_viewer(fmt::format("b{}", i), "Big"), 8));
  }
  EXPECT_EQ(dock_viewer_lookup(set, 1, 3)->donor_rank, 13u);
  EXPECT_EQ(write_viewer_card(*dock_viewer_lookup(set, 1, 4)),
            fmt::format(R"({{"user":{{"nick":"Ana","avatar":null,"hue":{}}},"diamonds":0,"gifts":0,"likes":0,)"
                        R"("messages":1,"shares":0,"first":{},"followed":true,"joined":false}})",
                        hue_of("4"), kDockT0 + 5));
  EXPECT_EQ(write_viewer_card(*dock_viewer_lookup(set, 1, 2)).ends_with(R"("joined":false,"donor_rank":12})"), true);
}

}  // namespace
}  // namespace trovalen::overlay_dock
