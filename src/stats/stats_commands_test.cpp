#include "stats/stats_commands.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "history/history_store.h"
#include "stats/stats_queries.h"
#include "stats/stats_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::stats::stats_commands_test {
namespace {

namespace fs = std::filesystem;
using commands::Json;
using history::ZezaRecord;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// 2024-03-10 at 12:00 UTC.
constexpr std::uint64_t kToday = 1710072000000;

ZezaRecord live(std::string id, std::int64_t started) {
  ZezaRecord record;
  record.id = std::move(id);
  record.started_ms = started;
  record.last_ms = started + 3'600'000;
  record.ended_ms = started + 3'600'000;
  return record;
}

history::Totals totals(std::uint64_t diamonds, std::uint64_t peak, std::uint64_t connected_ms = 0) {
  history::Totals t;
  t.diamonds = diamonds;
  t.likes = diamonds * 2;
  t.follows = 1;
  t.gifts = diamonds;
  t.peak_viewers = peak;
  t.connected_ms = connected_ms;
  return t;
}

struct CommandsFixture : ::testing::Test {
  TempDir dir;
  async::Runtime runtime;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kToday);
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<history::HistoryStore> history;
  std::shared_ptr<StatsStore> stats;

  void with_lives(const std::vector<ZezaRecord>& lives) {
    fs::create_directories(dir / "lives");
    for (const ZezaRecord& record : lives)
      write_file(dir / "lives" / (record.id + ".json"), history::write_zeza_record(record));
    history = history::HistoryStore::load(dir / "lives", history::HistoryClock(clock, clock->zone())).store;
    stats = StatsStore::load(dir.path(), clock, clock).store;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    register_stats_commands(table, {stats, history, clock});
  }
  commands::CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
  std::string text(std::string_view name, std::string_view args) {
    auto result = call(name, args);
    return result ? json::to_compact(*result) : "error: " + result.error();
  }
};

TEST_F(CommandsFixture, WithoutLivesEveryPeriodIsEmptyAndTheSeriesHoldsItsDays) {
  with_lives({});
  EXPECT_EQ(text("get_stats_overview", R"({"period": {"kind": "perso", "du": "2024-03-09", "au": "2024-03-10"}})"),
            R"({"range":["2024-03-09","2024-03-10"],"kpis":{"lives":0,"stream_ms":0,"diamonds":0,"likes":0,)"
            R"("follows":0,"gifts":0,"avg_peak_viewers":0,"views":null,"avg_viewers":null,"impressions":null,)"
            R"("impressions_lives":0,"conversion":null,"views_lives":0,"avg_viewers_lives":0,"seen_viewers":null,)"
            R"("seen_viewers_lives":0},"delta":{"lives":null,"stream_ms":null,"diamonds":null,"likes":null,)"
            R"("follows":null,"gifts":null,"avg_peak_viewers":null,"views":null,"avg_viewers":null,)"
            R"("impressions":null,"seen_viewers":null},"days":[{"day":"2024-03-09","diamonds":0,"likes":0,)"
            R"("follows":0,"peak_viewers":0,"views":0,"impressions":0,"seen_viewers":0},{"day":"2024-03-10",)"
            R"("diamonds":0,"likes":0,"follows":0,"peak_viewers":0,"views":0,"impressions":0,"seen_viewers":0}],)"
            R"("scenes":[]})");
  EXPECT_EQ(text("list_lives", R"({"period": {"kind": "tout"}})"), "[]");
  EXPECT_EQ(text("get_top_donors", R"({"period": {"kind": "dernier_zeza"}})"), "[]");
  EXPECT_EQ(text("get_zeza_detail", R"({"id": "x"})"), "error: Ce live est introuvable.");
  EXPECT_EQ(text("get_stats_overview", R"({"period": {"kind": "semaine"}})"), "error: Période inconnue.");
  EXPECT_EQ(text("reset_stats", R"({"periode": "Semaine"})"), "error: Période inconnue : « Semaine ».");
  EXPECT_EQ(text("reset_stats", R"({"periode": "semaine"})"), "null");
}

TEST_F(CommandsFixture, TheOverviewCountsThePeriodsLivesWithTheirChangeAndDailySeries) {
  ZezaRecord older = live("1709900000000-a", 1709900000000);  // 2024-03-08
  older.totals = totals(10, 3);
  older.days["2024-03-08"] = totals(10, 3);
  ZezaRecord spanning = live("1710010000000-b", 1710010000000);  // 2024-03-09 to 03-10
  spanning.totals = totals(15, 4, 7'200'000);
  spanning.days["2024-03-09"] = totals(5, 4, 3'600'000);
  spanning.days["2024-03-10"] = totals(10, 2, 3'600'000);
  spanning.views = 100;
  spanning.backstage_views = 80;
  spanning.impressions = 1000;
  spanning.seen_viewers = 7;
  spanning.viewers_ms = 1000;
  spanning.viewers_ms_sum = 2500;
  with_lives({older, spanning});

  auto overview =
      call("get_stats_overview", R"({"period": {"kind": "perso", "du": "2024-03-10", "au": "2024-03-10"}})");
  ASSERT_TRUE(overview) << overview.error();
  const auto& kpis = overview->at("kpis").as_object();
  EXPECT_EQ(kpis.at("lives"), Json(1u)) << "only its 03-10 entry falls in the period";
  EXPECT_EQ(kpis.at("diamonds"), Json(10u));
  EXPECT_EQ(kpis.at("stream_ms"), Json(3'600'000u));
  EXPECT_EQ(kpis.at("views"), Json(100u)) << "whole-live figures count whole";
  EXPECT_EQ(kpis.at("conversion"), Json(8.0)) << "backstage views over impressions";
  EXPECT_EQ(kpis.at("avg_viewers"), Json(3u)) << "2,500 viewer-ms over 1,000 ms, rounded";
  EXPECT_EQ(overview->at("delta").at("diamonds"), Json(100.0)) << "10 against the 5 of 03-09";
  EXPECT_EQ(overview->at("days").as_array()[0].at("views"), Json(100u));

  auto both = call("get_stats_overview", R"({"period": {"kind": "perso", "du": "2024-03-08", "au": "2024-03-10"}})");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->at("kpis").at("avg_peak_viewers"), Json(4u)) << "peaks 3 and 4: 7 + 1 halved";
  const auto& days = both->at("days").as_array();
  EXPECT_EQ(days[1].at("diamonds"), Json(5u));
  EXPECT_EQ(days[1].at("impressions"), Json(1000u)) << "on the live's first day of the period";
  EXPECT_EQ(days[2].at("impressions"), Json(0u));
  EXPECT_EQ(both->at("delta").at("lives"), Json(nullptr)) << "nothing the 3 days before";

  auto all = call("get_stats_overview", R"({"period": {"kind": "tout"}})");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->at("delta").at("diamonds"), Json(nullptr)) << "everything has nothing to compare with";
  EXPECT_EQ(all->at("range"), (boost::json::array{"2024-03-08", "2024-03-10"}));
  auto last = call("get_stats_overview", R"({"period": {"kind": "dernier_zeza"}})");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->at("kpis").at("diamonds"), Json(15u)) << "the newest live whole";
  EXPECT_EQ(last->at("delta").at("diamonds"), Json(50.0)) << "15 against the live before's 10";
}

TEST_F(CommandsFixture, LivesDetailDonorsAndScenesOfAPeriod) {
  ZezaRecord first = live("1710000000000-a", 1710000000000);
  first.days["2024-03-09"] = totals(1, 1);
  for (int i = 0; i < 12; ++i)
    first.donors[fmt::format("d{:02}", i)] = {fmt::format("Nick{:02}", i), std::nullopt, 100, 1};
  first.donors["d00"].gifts = 3;
  first.donors["zz"] = {"", std::nullopt, 5, 1};
  first.scenes = {{"s1", "b", "Jeu", totals(10, 4, 0)},
                  {std::nullopt, "Aucune scène", std::nullopt, totals(10, 2, 3'600'000)}};
  first.timeline = {{1710000000000, std::nullopt, 1, 1, 0, 0, 0, 2, 0}};
  ZezaRecord second = live("1710050000000-b", 1710050000000);
  second.days["2024-03-10"] = totals(1, 1);
  second.donors["zz"] = {"Zed", "https://p16-sign.tiktokcdn.com/z.jpg", 1, 1};
  second.scenes = {{"s1", "A", "Jeu", totals(10, 6, 0)}};
  second.boost_ms = 1710050600000;
  with_lives({first, second});

  auto lives = call("list_lives", R"({"period": {"kind": "7j"}})");
  ASSERT_TRUE(lives) << lives.error();
  ASSERT_EQ(lives->as_array().size(), 2u);
  EXPECT_EQ(lives->as_array()[0].at("id"), Json("1710050000000-b")) << "newest first";
  EXPECT_EQ(text("list_lives", R"({"period": {"kind": "dernier_zeza"}})").find("1710000000000-a"), std::string::npos);

  auto detail = call("get_zeza_detail", R"({"id": "1710000000000-a"})");
  ASSERT_TRUE(detail) << detail.error();
  const auto& donors = detail->at("donors").as_array();
  ASSERT_EQ(donors.size(), 10u);
  EXPECT_EQ(donors[0].at("nick"), Json("Nick00")) << "more gifts for the same diamonds first";
  EXPECT_EQ(donors[1].at("nick"), Json("Nick01"));
  EXPECT_EQ(detail->at("timeline").as_array()[0].at("viewers"), Json(nullptr));
  EXPECT_EQ(json::to_compact(detail->at("timeline").as_array()[0]),
            R"({"at_ms":1710000000000,"viewers":null,"diamonds":1,"gifts":1,"likes":0,"follows":0,"shares":0,)"
            R"("comments":2,"joins":0})");
  EXPECT_EQ(text("get_zeza_detail", R"({"id": "1710000000000-A"})"), "error: Ce live est introuvable.");

  auto top = call("get_top_donors", R"({"period": {"kind": "7j"}, "n": 0})");
  ASSERT_TRUE(top);
  ASSERT_EQ(top->as_array().size(), 1u) << "n 0 gives one row";
  auto all = call("get_top_donors", R"({"period": {"kind": "7j"}})");
  ASSERT_TRUE(all);
  const auto& last = all->as_array().back();
  EXPECT_EQ(last.at("nick"), Json("Zed")) << "an older live's empty nick never erases one";
  EXPECT_EQ(last.at("diamonds"), Json(6u));
  EXPECT_EQ(last.at("avatar"), Json("https://p16-sign.tiktokcdn.com/z.jpg"));
  EXPECT_EQ(last.at("rank"), Json(13u));

  auto overview = call("get_stats_overview", R"({"period": {"kind": "7j"}})");
  ASSERT_TRUE(overview);
  const auto& scenes = overview->at("scenes").as_array();
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0].at("scene_name"), Json("A")) << "named after its most recently started live";
  EXPECT_EQ(scenes[0].at("lives"), Json(2u));
  EXPECT_EQ(scenes[0].at("diamonds_h"), Json(0.0)) << "no time in the scene: 0 per hour";
  EXPECT_EQ(scenes[0].at("avg_peak"), Json(5u));
  EXPECT_EQ(scenes[1].at("diamonds_h"), Json(10.0));
}

// The keys of an object, in order.
std::vector<std::string> keys_of(const Json& value) {
  std::vector<std::string> keys;
  for (const auto& member : value.as_object()) keys.emplace_back(member.key());
  return keys;
}

// A live's row, a donor and a scene are each answered by two commands: both give the same keys,
// in the order the pages read them.
TEST_F(CommandsFixture, RowsThatTwoCommandsAnswerKeepOneSetOfKeysInOrder) {
  ZezaRecord one = live("1710000000000-a", 1710000000000);
  one.days["2024-03-10"] = totals(5, 2);
  one.donors["a"] = {"Ann", "https://p16-sign.tiktokcdn.com/a.jpg", 5, 2};
  one.scenes = {{"s1", "A", "Jeu", totals(5, 2, 3'600'000)}};
  with_lives({one});
  auto lives = call("list_lives", R"({"period": {"kind": "7j"}})");
  auto detail = call("get_zeza_detail", R"({"id": "1710000000000-a"})");
  auto donors = call("get_top_donors", R"({"period": {"kind": "7j"}})");
  auto overview = call("get_stats_overview", R"({"period": {"kind": "7j"}})");
  ASSERT_TRUE(lives && detail && donors && overview);

  const std::vector<std::string> live_keys = {
      "id",          "started_ms",  "ended_ms",        "stream_ms",    "scenes",
      "diamonds",    "likes",       "follows",         "peak_viewers", "views",
      "avg_viewers", "impressions", "backstage_views", "conversion",   "seen_viewers"};
  EXPECT_EQ(keys_of(lives->as_array().at(0)), live_keys);
  EXPECT_EQ(keys_of(detail->at("summary")), live_keys);
  const std::vector<std::string> donor_keys = {"rank", "nick", "avatar", "diamonds", "gifts"};
  EXPECT_EQ(keys_of(donors->as_array().at(0)), donor_keys);
  EXPECT_EQ(keys_of(detail->at("donors").as_array().at(0)), donor_keys);
  const std::vector<std::string> scene_keys = {"scene_name", "game",     "diamonds_h", "likes_h",
                                               "follows_h",  "avg_peak", "lives",      "stream_ms"};
  EXPECT_EQ(keys_of(overview->at("scenes").as_array().at(0)), scene_keys);
  EXPECT_EQ(keys_of(detail->at("scenes").as_array().at(0)), scene_keys);
  EXPECT_EQ(json::to_compact(donors->as_array().at(0)),
            R"({"rank":1,"nick":"Ann","avatar":"https://p16-sign.tiktokcdn.com/a.jpg","diamonds":5,"gifts":2})");
}

TEST_F(CommandsFixture, ABoostMustLieWithinSixHoursOfItsLive) {
  ZezaRecord one = live("1710000000000-a", 1710000000000);
  one.totals.follows = 1;
  with_lives({one});
  const std::int64_t start = 1710000000000;
  const std::int64_t end = start + 3'600'000;
  EXPECT_EQ(text("set_zeza_boost", fmt::format(R"({{"id": "1710000000000-a", "atMs": {}}})", start - 21'600'000)),
            "null");
  EXPECT_EQ(text("set_zeza_boost", fmt::format(R"({{"id": "1710000000000-a", "atMs": {}}})", start - 21'600'001)),
            "error: Cette heure de boost est trop loin de ce live.");
  EXPECT_EQ(history->lives_snapshot()[0]->boost_ms, start - 21'600'000) << "the refused time changed nothing";
  EXPECT_EQ(text("set_zeza_boost", fmt::format(R"({{"id": "1710000000000-a", "atMs": {}}})", end + 21'600'000)),
            "null");
  EXPECT_EQ(text("set_zeza_boost", R"({"id": "1710000000000-a", "atMs": null})"), "null");
  EXPECT_FALSE(history->lives_snapshot()[0]->boost_ms);
  EXPECT_EQ(text("set_zeza_boost", R"({"id": "nope"})"), "error: Ce live est introuvable.");
  ASSERT_TRUE(history->save_zeza_history());
  EXPECT_TRUE(history::parse_zeza_record(trovalen::testing::read_file(dir / "lives" / "1710000000000-a.json")));
  EXPECT_TRUE(call("set_zeza_boost", R"({"id": 5})").error().starts_with("Demande de la page refusée : "))
      << call("set_zeza_boost", R"({"id": 5})").error();
}

}  // namespace
}  // namespace trovalen::stats::stats_commands_test
