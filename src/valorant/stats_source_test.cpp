#include "valorant/stats_source.h"

#include "base/json.h"
#include "overlay_engine/engine.h"
#include "valorant/valorant_fixture_for_test.h"

#include <gtest/gtest.h>

namespace trovalen::valorant {
namespace {

using test_fixture::kJett;
using test_fixture::kReyna;
using test_fixture::kSage;

using overlay::PreviewMode;
using test_fixture::kT0;
using test_fixture::valorant_overlay;

overlay_store::ValorantSettings settings_of(std::string name, std::string tag) {
  return *valorant_overlay("a", std::move(name), std::move(tag)).settings.get_if<overlay_store::ValorantSettings>();
}

StatsEntry entry_with(std::uint8_t status, bool stats) {
  StatsEntry entry;
  entry.status = status;
  if (stats) {
    ValorantStats fetched = test_fixture::stats_named("PEMBLOR");
    fetched.tag = "Euw";
    entry.stats = cached_stats(std::move(fetched));
  }
  return entry;
}

TEST(ValorantNotices, TheNoticeAndLoadingMarkOfEachCase) {
  const auto status = [](StatsProblem p) { return static_cast<std::uint8_t>(p); };
  struct Case {
    std::string name;
    std::string riot_name, riot_tag;
    bool key;
    std::optional<StatsEntry> entry;
    std::string player;
    std::optional<std::string_view> notice;
    bool loading;
    bool stats;
  };
  const std::vector<Case> cases = {
      {"no Riot ID", "", "", true, std::nullopt, "", kNoRiotIdText, false, false},
      {"no Riot ID and no key", "", "", false, std::nullopt, "", kNoRiotIdText, false, false},
      {"no key", "Pemblor", "EUW", false, std::nullopt, "Pemblor#EUW", kNoKeyText, false, false},
      {"no tag and no key", "Pemblor", "", false, std::nullopt, "Pemblor#", kNoKeyText, false, false},
      {"no tag", "Pemblor", "", true, std::nullopt, "Pemblor#", std::nullopt, false, false},
      {"not fetched yet", "Pemblor", "EUW", true, std::nullopt, "Pemblor#EUW", std::nullopt, false, false},
      {"first fetch running", "Pemblor", "EUW", true, entry_with(kNoProblem, false), "Pemblor#EUW", std::nullopt, true,
       false},
      {"no key in the status", "Pemblor", "EUW", true, entry_with(status(StatsProblem::no_key), false), "Pemblor#EUW",
       kNoKeyText, false, false},
      {"refused key", "Pemblor", "EUW", true, entry_with(status(StatsProblem::bad_key), false), "Pemblor#EUW",
       "Clé Korvadel refusée : vérifie-la dans les réglages.", false, false},
      {"unknown player", "Pemblor", "EUW", true, entry_with(status(StatsProblem::not_found), false), "Pemblor#EUW",
       "Riot ID introuvable : vérifie le pseudo, le tag et la région.", false, false},
      {"rate limited after a success", "Pemblor", "EUW", true, entry_with(status(StatsProblem::rate_limited), true),
       "PEMBLOR#Euw", "Trop de demandes : nouvel essai dans un moment.", false, true},
      {"busy service", "Pemblor", "EUW", true, entry_with(status(StatsProblem::upstream), false), "Pemblor#EUW",
       "Service des stats indisponible : nouvel essai dans un moment.", false, false},
      {"fetched", "Pemblor", "EUW", true, entry_with(kNoProblem, true), "PEMBLOR#Euw", std::nullopt, false, true},
      {"fetched, key removed since", "Pemblor", "EUW", false, entry_with(kNoProblem, true), "PEMBLOR#Euw", kNoKeyText,
       false, true},
  };
  for (const Case& c : cases) {
    const auto view = valorant_key_hint(settings_of(c.riot_name, c.riot_tag), c.entry, c.key, 42);
    EXPECT_EQ(view.player, c.player) << c.name;
    EXPECT_EQ(view.notice, c.notice ? std::optional<std::string>(*c.notice) : std::nullopt) << c.name;
    EXPECT_EQ(view.loading, c.loading) << c.name;
    EXPECT_EQ(view.stats != nullptr, c.stats) << c.name;
    EXPECT_EQ(view.window_start_s, 42) << c.name;
  }
}

MatchRow match(std::string id, std::int64_t started_at, std::string agent, std::string_view uuid) {
  MatchRow row;
  row.id = std::move(id);
  row.started_at = started_at;
  row.agent = std::move(agent);
  row.agent_uuid = std::string(uuid);
  row.map = "Bind";
  row.kills = 10;
  row.deaths = 4;
  row.rounds_won = 13;
  row.rounds_lost = 5;
  row.rounds = 18;
  row.won = true;
  return row;
}

// The engine's pages of the fixture's overlays, reading the cache through its source.
struct SnapshotTest : ::testing::Test {
  explicit SnapshotTest(overlay_store::InstanceList list = {valorant_overlay("a", "Pemblor", "EUW"),
                                                            valorant_overlay("b", "pemblor", "euw")})
      : fixture(std::move(list)), source(cache_source(cache, fixture.stores, fixture.overlays, fixture.clock)) {}
  void fetched(ValorantStats stats) {
    auto jobs = cache->plan(wanted_accounts(*fixture.stores->instances->snapshot()), fixture.clock->now_ms(),
                            *fixture.stores->valorant);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(cache->store(jobs[0], std::move(stats), fixture.clock->now_ms()));
  }
  json::Json page(std::string_view id, PreviewMode mode = PreviewMode::none) {
    const std::string text =
        overlay_engine::overlay_engine(*fixture.overlays, id, mode, nullptr, source.get()).snapshot_json;
    return json::parse_strict(text).value();
  }

  test_fixture::ValorantFixture fixture;
  std::shared_ptr<StatsCache> cache = std::make_shared<StatsCache>();
  std::shared_ptr<const overlay_engine::ValorantSource> source;
};

TEST_F(SnapshotTest, TheFetchedStatisticsWithTheirPicturesAndTheDayOfEachOverlay) {
  // kT0 is 12:00 UTC, and the fixture's day is UTC: its window starts at 00:00.
  const std::int64_t midnight = static_cast<std::int64_t>(kT0 / 1'000) - 12 * 3'600;
  ValorantStats stats = test_fixture::stats_named("Pemblor");
  stats.current = RankInfo{0, "Non classé", 0, 0};
  stats.history = {{"h1", midnight + 3'600, 20}, {"h0", midnight, -5}, {"old", midnight - 1, 100}};
  stats.matches = {match("m3", midnight + 7'200, "Reyna", kReyna), match("m2", midnight, "Jett", kJett),
                   match("m1", midnight - 60, "Jett", kJett)};
  fetched(stats);
  // A reset of "b" at 01:30 leaves only the newest match and rating change in its day.
  fixture.overlays->live.with(
      [&](overlay_live::LiveData& live) { live.valorant_resets["b"] = static_cast<std::uint64_t>(midnight + 5'400); });

  const json::Json a = page("a");
  EXPECT_EQ(a.at("player"), "Pemblor#EUW");
  EXPECT_EQ(a.at("rank"), json::parse_strict(R"({"tier":0,"name":"Non classé","rr":0,"last_change":0})").value());
  EXPECT_TRUE(a.at("rank_icon").is_null()) << "tier 0 has no icon";
  EXPECT_TRUE(a.at("rank_icon_large").is_null());
  const json::Json& today = a.at("today");
  EXPECT_EQ(today.at("rr"), 15) << "from midnight on, midnight included";
  EXPECT_EQ(today.at("wins"), 2);
  EXPECT_EQ(today.at("agent"), "Reyna") << "a tie goes to the newest";
  EXPECT_EQ(today.at("agent_icon"), json::Json("/o/agent/" + std::string(kReyna) + ".png"));
  EXPECT_EQ(today.at("agent_portrait"),
            json::Json("https://media.valorant-api.com/agents/" + std::string(kReyna) + "/fullportrait.png"));
  ASSERT_EQ(a.at("matches").as_array().size(), 3u);
  EXPECT_EQ(a.at("matches").at(1).at("agent_icon"), json::Json("/o/agent/" + std::string(kJett) + ".png"));
  EXPECT_TRUE(a.at("notice").is_null());
  EXPECT_FALSE(a.at("loading").as_bool());

  const json::Json b = page("b");
  EXPECT_EQ(b.at("today").at("rr"), 0);
  EXPECT_EQ(b.at("today").at("wins"), 1);
  EXPECT_EQ(b.at("today").at("agent"), "Reyna");
}

TEST_F(SnapshotTest, PreviewsShowTheDemonstrationUntilTheLiveHasStatistics) {
  EXPECT_EQ(page("a", PreviewMode::preview).at("player"), "Pemblor#EUW");
  EXPECT_EQ(page("a", PreviewMode::preview).at("rank").at("name"), "Ascendant 2") << "the demonstration";
  EXPECT_TRUE(page("a").at("notice").is_null());
  ValorantStats stats = test_fixture::stats_named("Pemblor");
  stats.current = RankInfo{12, "Or 3", 40, -8};
  fetched(stats);
  const json::Json preview = page("a", PreviewMode::preview);
  EXPECT_EQ(preview.at("rank").at("name"), "Or 3");
  EXPECT_EQ(preview.at("rank_icon"),
            "https://media.valorant-api.com/competitivetiers/03621f52-342b-cf4e-4f86-9350a49c6d04/12/smallicon.png");
}

TEST_F(SnapshotTest, WithoutAKeyTheLivePageAsksForOne) {
  fixture.set_key(std::nullopt);
  const json::Json a = page("a");
  EXPECT_EQ(a.at("notice"), json::Json(kNoKeyText));
  EXPECT_EQ(a.at("player"), "Pemblor#EUW");
  EXPECT_TRUE(a.at("rank").is_null());
}

}  // namespace
}  // namespace trovalen::valorant
