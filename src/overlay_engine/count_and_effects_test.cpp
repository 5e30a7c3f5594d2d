#include "overlay_engine/effect_items.h"
#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_live/chat_commands.h"
#include "overlay_live/preview_runner.h"
#include "stats/viewer_profiles.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::LiveData;

constexpr std::string_view kKcAvatar = "https://p16-sign.tiktokcdn.com/a.jpeg";

// The fields of the snapshot after the envelope of an overlay with no style.
std::string kc_fields(const std::string& snapshot, std::string_view kind, std::string_view id) {
  const std::string envelope =
      R"({"kind":")" + std::string(kind) + R"(","id":")" + std::string(id) + R"(","design":4,"style":{},)";
  EXPECT_EQ(snapshot.substr(0, envelope.size()), envelope) << snapshot;
  EXPECT_NO_THROW(boost::json::parse(snapshot)) << snapshot;
  return snapshot.substr(std::min(envelope.size(), snapshot.size()));
}

// ---- Viewer count ------------------------------------------------------------------------------------

TEST(CountAndEffects, ViewersSendNullBeforeTheFirstCountThenTheCountAndPeak) {
  auto viewers = engine_overlay("vw1", OverlayKind::viewers);
  viewers.settings.get_if<overlay_store::ViewersSettings>()->compact = true;
  EngineFixture f({viewers});
  EXPECT_EQ(kc_fields(f.run("vw1").snapshot_json, "viewers", "vw1"),
            R"("current":null,"peak":0,"show_peak":true,"show_icon":true,"compact":true})");
  f.edit_live([](LiveData& live) {
    live.viewers = 1234;
    live.peak_viewers = 5000;
  });
  EXPECT_EQ(kc_fields(f.run("vw1").snapshot_json, "viewers", "vw1"),
            R"("current":1234,"peak":5000,"show_peak":true,"show_icon":true,"compact":true})");
}

// ---- Hearts ------------------------------------------------------------------------------------------

overlay_live::HeartsBurst kc_burst(std::uint64_t seq, std::uint32_t likes, std::uint64_t at_ms,
                                   std::optional<std::string> nick = std::nullopt) {
  overlay_live::HeartsBurst burst;
  if (nick) burst.viewer = overlay_store::Viewer{"id-" + *nick, *nick, std::nullopt};
  burst.count = likes;
  burst.seq = seq;
  burst.at_ms = at_ms;
  return burst;
}

std::vector<HeartsBurstView> kc_bursts(const std::deque<overlay_live::HeartsBurst>& ring,
                                       const overlay_store::HeartsSettings& settings, std::uint64_t now_ms) {
  std::vector<HeartsBurstView> out;
  HeartsCursor at = ring.begin();
  while (auto burst = next_hearts_burst(at, ring.end(), now_ms, settings)) out.push_back(*burst);
  return out;
}

TEST(CountAndEffects, HeartsCountOneHeartPerLikesStepCappedPerBatch) {
  struct Case {
    std::uint32_t likes_per_heart, max_per_batch, likes, hearts;
  };
  for (const Case c :
       {Case{10, 15, 25, 3}, Case{10, 2, 25, 2}, Case{0, 100, 7, 7}, Case{5, 0, 25, 1}, Case{10, 15, 30, 3}}) {
    overlay_store::HeartsSettings settings;
    settings.likes_per_heart = c.likes_per_heart;
    settings.max_per_batch = c.max_per_batch;
    const auto bursts = kc_bursts({kc_burst(1, c.likes, kEngineT0)}, settings, kEngineT0);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].hearts, c.hearts) << c.likes_per_heart << " " << c.max_per_batch << " " << c.likes;
    EXPECT_EQ(bursts[0].likes, c.likes);
  }
}

TEST(CountAndEffects, HeartsShowANickFromTheThresholdAndDropBurstsOlderThanEightSeconds) {
  overlay_store::HeartsSettings settings;
  settings.nick_from = 50;
  const std::deque<overlay_live::HeartsBurst> ring = {
      kc_burst(1, 60, kEngineT0 - 8'001, "Old"),     // too old
      kc_burst(2, 50, kEngineT0 - 8'000, "Ana"),     // just in time, at the threshold
      kc_burst(3, 49, kEngineT0, "Bo"),              // under the threshold
      kc_burst(4, 0, kEngineT0),                     // no likes, no hearts
      kc_burst(5, 80, kEngineT0 - 10),               // no viewer
      kc_burst(6, 90, kEngineT0 + 500, "\x01\x02"),  // a nick that cleans to nothing; in the future
  };
  const auto bursts = kc_bursts(ring, settings, kEngineT0);
  ASSERT_EQ(bursts.size(), 4u);
  EXPECT_EQ(bursts[0], (HeartsBurstView{2, 8'000, 10, 50, "Ana"}));
  EXPECT_EQ(bursts[1], (HeartsBurstView{3, 0, 10, 49, std::nullopt}));
  EXPECT_EQ(bursts[2], (HeartsBurstView{5, 10, 15, 80, std::nullopt}));
  EXPECT_EQ(bursts[3], (HeartsBurstView{6, 0, 15, 90, std::nullopt}));
  settings.nick_from = 0;
  for (const auto& burst : kc_bursts(ring, settings, kEngineT0)) EXPECT_EQ(burst.nick, std::nullopt);
}

TEST(CountAndEffects, HeartsSnapshotListsTheBurstsAndCopiesTheLookSettings) {
  auto hearts = engine_overlay("hr1", OverlayKind::hearts);
  auto& settings = *hearts.settings.get_if<overlay_store::HeartsSettings>();
  settings.palette = overlay_store::HeartsPalette::custom;
  settings.colors = {"#ff0000", "#00ff00"};
  EngineFixture f({hearts});
  const std::string look = R"("palette":"custom","colors":["#ff0000","#00ff00"],"size":40,"height":80,)"
                           R"("max_on_screen":80,"origin":"center"})";
  const auto empty = f.run("hr1");
  EXPECT_EQ(kc_fields(empty.snapshot_json, "hearts", "hr1"), R"("bursts":[],)" + look);
  f.edit_live([](LiveData& live) {
    live.hearts.items = {kc_burst(7, 60, kEngineT0 - 1'000, "Ana \"la\"\nreine"), kc_burst(8, 3, kEngineT0)};
    live.hearts.seq_counter = 8;
  });
  const auto shown = f.run("hr1");
  EXPECT_EQ(kc_fields(shown.snapshot_json, "hearts", "hr1"),
            R"("bursts":[{"seq":7,"age_ms":1000,"hearts":12,"likes":60,"nick":"Ana \"la\"reine"},)"
            R"({"seq":8,"age_ms":0,"hearts":1,"likes":3,"nick":null}],)" +
                look);
}

TEST(CountAndEffects, HeartsRingAtItsBoundKeepsOrderOldestFirst) {
  auto hearts = engine_overlay("hr1", OverlayKind::hearts);
  EngineFixture f({hearts});
  f.edit_live([](LiveData& live) {
    for (std::uint64_t n = 1; n <= overlay_live::kMaxHeartsBursts; ++n)
      live.hearts.items.push_back(kc_burst(n, 5, kEngineT0 - 100 * (overlay_live::kMaxHeartsBursts - n)));
  });
  const std::string json = f.run("hr1").snapshot_json;
  const auto parsed = boost::json::parse(json).as_object();
  const auto& bursts = parsed.at("bursts").as_array();
  ASSERT_EQ(bursts.size(), overlay_live::kMaxHeartsBursts);
  for (std::size_t i = 0; i < bursts.size(); ++i) EXPECT_EQ(bursts[i].at("seq").as_int64(), std::int64_t(i + 1));
}

// ---- Cannon ------------------------------------------------------------------------------------------

overlay_live::CannonShot kc_shot(std::uint64_t seq, std::uint32_t diamonds, std::uint32_t count,
                                 std::uint64_t at_ms = kEngineT0, std::string nick = "Lou",
                                 std::string gift_name = "Rose") {
  overlay_live::CannonShot shot;
  shot.viewer = {"id-" + nick, nick, std::string(kKcAvatar)};
  shot.gift = {std::move(gift_name), 5655, diamonds, count, std::uint64_t{diamonds} * count};
  shot.seq = seq;
  shot.at_ms = at_ms;
  return shot;
}

std::vector<CannonVolleyView> kc_volleys(const std::deque<overlay_live::CannonShot>& ring,
                                         const overlay_store::CannonSettings& settings) {
  std::vector<CannonVolleyView> out;
  CannonCursor at = ring.begin();
  while (auto volley = next_cannon_volley(at, ring.end(), kEngineT0, settings)) out.push_back(*volley);
  return out;
}

TEST(CountAndEffects, CannonFiltersByValueAndAgeCapsShotsAndPicksTheSide) {
  overlay_store::CannonSettings settings;
  settings.min_diamonds = 5;
  EXPECT_TRUE(kc_volleys({kc_shot(1, 1, 1)}, settings).empty());
  EXPECT_TRUE(kc_volleys({kc_shot(1, 10, 1, kEngineT0 - 8'001)}, settings).empty());
  EXPECT_EQ(kc_volleys({kc_shot(1, 10, 1, kEngineT0 - 8'000)}, settings).size(), 1u);
  settings.min_diamonds = 0;
  EXPECT_EQ(kc_volleys({kc_shot(1, 0, 1)}, settings).size(), 1u);

  struct Case {
    std::uint32_t max_shots, count, shots;
  };
  for (const Case c : {Case{0, 10, 1}, Case{6, 10, 6}, Case{6, 2, 2}, Case{6, 0, 1}}) {
    settings.max_shots = c.max_shots;
    EXPECT_EQ(kc_volleys({kc_shot(1, 1, c.count)}, settings).at(0).shots, c.shots) << c.max_shots << " " << c.count;
  }

  const std::deque<overlay_live::CannonShot> pair = {kc_shot(4, 1, 1), kc_shot(5, 1, 1)};
  settings.side = overlay_store::CannonSide::alternate;
  auto volleys = kc_volleys(pair, settings);
  EXPECT_EQ(volleys.at(0).side, "right");
  EXPECT_EQ(volleys.at(1).side, "left");
  for (const auto side : {overlay_store::CannonSide::left, overlay_store::CannonSide::right}) {
    settings.side = side;
    for (const auto& volley : kc_volleys(pair, settings)) EXPECT_EQ(volley.side, overlay_store::enum_name(side));
  }
}

TEST(CountAndEffects, CannonSnapshotShapesViewerGiftAndBannerText) {
  auto cannon = engine_overlay("cn1", OverlayKind::cannon);
  auto& settings = *cannon.settings.get_if<overlay_store::CannonSettings>();
  settings.text = "{pseudo} tire {nombre} {cadeau} : {pieces}";
  settings.side = overlay_store::CannonSide::left;
  EngineFixture f({cannon});
  EXPECT_EQ(kc_fields(f.run("cn1").snapshot_json, "cannon", "cn1"),
            R"("volleys":[],"banner":true,"show_avatar":true,"speed":100})");
  const std::string long_name(90, 'g');
  const std::string name80(80, 'g');
  f.edit_live([&](LiveData& live) {
    live.cannon.items = {kc_shot(3, 5, 4, kEngineT0 - 250, "Zoé\t\"z\"", long_name)};
    live.cannon.items.push_back(kc_shot(4, 1, 1));
    live.cannon.items.back().viewer.avatar = "http://evil.example/a.png";
  });
  EXPECT_EQ(kc_fields(f.run("cn1").snapshot_json, "cannon", "cn1"),
            R"("volleys":[{"seq":3,"age_ms":250,"user":{"nick":"Zoé\"z\"","avatar":")" + std::string(kKcAvatar) +
                R"("},"gift_id":5655,"gift_name":")" + name80 +
                R"(","count":4,"shots":4,"side":"left","text":[{"k":"pseudo","v":"Zoé\"z\""},)"
                R"({"k":"text","v":" tire "},{"k":"nombre","v":"4"},{"k":"text","v":" "},{"k":"cadeau","v":")" +
                name80 +
                R"("},{"k":"text","v":" : "},{"k":"pieces","v":"20"}]},)"
                R"({"seq":4,"age_ms":0,"user":{"nick":"Lou","avatar":null},"gift_id":5655,"gift_name":"Rose",)"
                R"("count":1,"shots":1,"side":"left","text":[{"k":"pseudo","v":"Lou"},{"k":"text","v":" tire "},)"
                R"({"k":"nombre","v":"1"},{"k":"text","v":" "},{"k":"cadeau","v":"Rose"},{"k":"text","v":" : "},)"
                R"({"k":"pieces","v":"1"}]}],"banner":true,"show_avatar":true,"speed":100})");
}

// ---- Viewer cards --------------------------------------------------------------------------------

TEST(CountAndEffects, ViewerCardsShowTheCardOnScreenWithWhatAnAbsentBoardGives) {
  EngineFixture f({engine_overlay("sc1", OverlayKind::score), engine_overlay("tp1", OverlayKind::tap_card),
                   engine_overlay("id1", OverlayKind::id_card)});
  const std::string id_look = R"("look":"holo","rarity_by_level":true,"card_design":0,"anim":true,)"
                              R"("anim_speed":"normale","anim_intensity":"discrete",)";
  const std::string none = R"("current":null,"pending":0,"dropped":0})";
  EXPECT_EQ(kc_fields(f.run("sc1").snapshot_json, "score", "sc1"), none);
  EXPECT_EQ(kc_fields(f.run("tp1").snapshot_json, "tap_card", "tp1"), R"("rarity_by_level":true,)" + none);
  EXPECT_EQ(kc_fields(f.run("id1").snapshot_json, "id_card", "id1"), id_look + none);

  const overlay_store::Viewer hostile{"u1", "<b>\"Ana\"</b>", "http://evil.example/a.png"};
  f.edit_live([&](LiveData& live) {
    for (const char* id : {"sc1", "tp1", "id1"}) {
      auto& queue = overlay_live::card_queue_of(live, id, {10, 0, 0}, 7);
      (void)overlay_live::enqueue_card(queue, overlay_live::CardRequest{hostile, 1000}, 2'500, kEngineT0);
      (void)overlay_live::enqueue_card(queue, overlay_live::CardRequest{hostile, std::nullopt}, 2'500, kEngineT0);
    }
  });
  const std::string user = R"("user":{"nick":"<b>\"Ana\"</b>","avatar":null},)";
  const std::string times = R"("duration_ms":2500,"remaining_ms":3000},"pending":1,"dropped":0})";
  EXPECT_EQ(kc_fields(f.run("sc1").snapshot_json, "score", "sc1"),
            R"("current":{"seq":1,)" + user + R"("points":0,"rank":null,"periode":"toujours",)" + times);
  EXPECT_EQ(kc_fields(f.run("tp1").snapshot_json, "tap_card", "tp1"),
            R"("rarity_by_level":true,"current":{"seq":1,)" + user +
                R"("taps":0,"rank":null,"milestone":1000,"team_level":null,)" + times);
  EXPECT_EQ(kc_fields(f.run("id1").snapshot_json, "id_card", "id1"),
            id_look + R"("current":{"seq":1,)" + user +
                R"("follow_days":null,"taps":0,"coins":0,"watch_s":0,"team_level":null,"team_badge":null,)"
                R"("team_name":null,)" +
                times);
  // Once over and not yet moved on, nothing is left of its time.
  f.clock->set(kEngineT0 + 2'600);
  EXPECT_NE(f.run("sc1").snapshot_json.find(R"("remaining_ms":0})"), std::string::npos);
}

// A points or taps board of plain values (the same for every period), counting its rankings.
class KcBoard final : public overlay_live::PointsValues {
 public:
  std::map<std::string, std::uint64_t, std::less<>> values;
  mutable int rankings = 0;

  std::chrono::year_month_day today() const override { return {}; }
  std::uint64_t live_value(std::string_view id) const override { return value(id); }
  std::uint64_t all_time_value(std::string_view id) const override { return value(id); }
  std::uint64_t day_value(std::chrono::year_month_day, std::string_view id) const override { return value(id); }
  std::optional<std::uint32_t> period_rank(overlay_live::PointsPeriod, std::string_view id) const override {
    ++rankings;
    const std::uint64_t mine = value(id);
    if (mine == 0) return std::nullopt;
    std::uint32_t ahead = 0;
    for (const auto& [key, v] : values) ahead += v > mine ? 1 : 0;
    return ahead + 1;
  }

 private:
  std::uint64_t value(std::string_view id) const {
    const auto found = values.find(id);
    return found == values.end() ? 0 : found->second;
  }
};

// A live card reads its viewer's figures from the boards and the statistics' profile handed to
// the overlays: the value always afresh, the rank at most once a quarter of a second per card.
TEST(CountAndEffects, LiveCardsShowTheBoardsAndTheViewersProfile) {
  EngineFixture f({engine_overlay("sc1", OverlayKind::score), engine_overlay("tp1", OverlayKind::tap_card),
                   engine_overlay("id1", OverlayKind::id_card), engine_overlay("sc2", OverlayKind::score),
                   engine_overlay("id2", OverlayKind::id_card)});
  auto points = std::make_shared<KcBoard>();
  points->values = {{"u1", 120}, {"u2", 500}, {"u3", 80}};
  auto taps = std::make_shared<KcBoard>();
  taps->values = {{"u1", 9000}, {"u2", 10}};
  overlay_live::set_point_totals(*f.state, points);
  overlay_live::set_tap_totals(*f.state, taps);
  // Léa followed 36 hours ago in a visit that ended 5 minutes later, in the team "Les Loups".
  auto profiles =
      std::make_shared<stats::ViewerProfiles>(f.dir / "viewer-profiles.json", f.clock, stats::ProfilesFile{});
  f.clock->set(kEngineT0 - 36 * 3'600'000);
  ZezaEvent follow;
  follow.kind = ZezaEventKind::Follow{};
  follow.user = ZezaUser{};
  follow.user->id = "u1";
  follow.user->nick = "Léa";
  follow.user->team_level = 12;
  follow.user->team_badge = std::string(kKcAvatar);
  follow.user->team_name = "Les Loups";
  profiles->record_presence(follow);
  f.clock->set(kEngineT0);
  overlay_live::set_viewer_profiles(*f.state, profiles);

  const auto show = [&](const char* overlay, const char* id) {
    f.edit_live([&](LiveData& live) {
      auto& queue = overlay_live::card_queue_of(live, overlay, {10, 0, 0}, 7);
      (void)overlay_live::enqueue_card(queue, overlay_live::CardRequest{{id, "Léa", std::nullopt}, std::nullopt}, 2'500,
                                       f.clock->now_ms());
    });
  };
  for (const char* overlay : {"sc1", "tp1", "id1"}) show(overlay, "u1");
  const std::string user = R"("current":{"seq":1,"user":{"nick":"Léa","avatar":null},)";
  const std::string times = R"("duration_ms":2500,"remaining_ms":3000},"pending":0,"dropped":0})";
  EXPECT_EQ(kc_fields(f.run("sc1").snapshot_json, "score", "sc1"),
            user + R"("points":120,"rank":2,"periode":"toujours",)" + times);
  EXPECT_EQ(kc_fields(f.run("tp1").snapshot_json, "tap_card", "tp1"),
            R"("rarity_by_level":true,)" + user + R"("taps":9000,"rank":1,"milestone":null,"team_level":12,)" + times);
  EXPECT_NE(f.run("id1").snapshot_json.find(
                R"("follow_days":1,"taps":9000,"coins":120,"watch_s":300,"team_level":12,"team_badge":")" +
                std::string(kKcAvatar) + R"(","team_name":"Les Loups",)"),
            std::string::npos)
      << f.run("id1").snapshot_json;

  // 100 ms later the score card keeps its rank but shows the new value; 300 ms later it ranks again.
  const int rankings = points->rankings;
  points->values["u1"] = 600;
  f.clock->advance(100);
  EXPECT_NE(f.run("sc1").snapshot_json.find(R"("points":600,"rank":2,)"), std::string::npos);
  EXPECT_EQ(points->rankings, rankings);
  f.clock->advance(200);
  EXPECT_NE(f.run("sc1").snapshot_json.find(R"("points":600,"rank":1,)"), std::string::npos);
  EXPECT_EQ(points->rankings, rankings + 1);

  // A viewer absent from the boards and without profile: 0, not ranked, nothing known.
  for (const char* overlay : {"sc2", "id2"}) show(overlay, "u9");
  EXPECT_NE(f.run("sc2").snapshot_json.find(R"("points":0,"rank":null,)"), std::string::npos);
  EXPECT_NE(f.run("id2").snapshot_json.find(R"("follow_days":null,"taps":0,"coins":0,"watch_s":0,"team_level":null,)"
                                            R"("team_badge":null,"team_name":null,)"),
            std::string::npos);
}

// Preview presses shown on the broadcast pages: the cards show the figures the presses made up.
TEST(CountAndEffects, SimulatedCardsShowTheirMadeUpFigures) {
  EngineFixture f({engine_overlay("sc1", OverlayKind::score), engine_overlay("tp1", OverlayKind::tap_card)});
  const overlay_live::PreviewPress shown{.silent = false, .show_now = true};
  for (const char* id : {"sc1", "tp1"})
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(overlay_live::run_preview(*f.state, id, shown).value());
  const std::string user = R"("current":{"seq":1,"user":{"nick":"Viewer 2","avatar":null},)";
  const std::string times = R"("duration_ms":10000,"remaining_ms":10000},"pending":2,"dropped":0})";
  EXPECT_EQ(kc_fields(f.run("sc1").snapshot_json, "score", "sc1"),
            R"("source":"test",)" + user + R"("points":2500,"rank":2,"periode":"toujours",)" + times);
  EXPECT_EQ(kc_fields(f.run("tp1").snapshot_json, "tap_card", "tp1"),
            R"("source":"test","rarity_by_level":true,)" + user +
                R"("taps":8310,"rank":7,"milestone":null,"team_level":null,)" + times);
  // The third press's milestone card comes on once the first two are over.
  f.clock->set(kEngineT0 + 2 * 10'500);
  EXPECT_NE(f.run("tp1").snapshot_json.find(R"("taps":2750,"rank":18,"milestone":1000,)"), std::string::npos);
}

}  // namespace
}  // namespace trovalen::overlay_engine
