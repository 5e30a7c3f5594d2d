#include "valorant/stats_reading.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::valorant {
namespace {

json::Json reading_parsed(std::string_view text) {
  auto value = json::parse_strict(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Json(nullptr);
}

TEST(ValorantReading, Rfc3339DatesAndTimesInUnixSeconds) {
  struct Case {
    std::string_view text;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"2024-05-01T20:15:00Z", 1'714'594'500},
      {"2024-05-01t20:15:00z", 1'714'594'500},
      {"2024-05-01 20:15:00Z", 1'714'594'500},
      {"2024-05-01T22:15:00+02:00", 1'714'594'500},
      {"2024-05-01T18:45:00-01:30", 1'714'594'500},
      {"2024-05-01T20:15:00.123456Z", 1'714'594'500},
      {"1970-01-01T00:00:00Z", 0},
      // No offset, a wrong separator, an impossible date or time, a stray byte: 0.
      {"2024-05-01T20:15:00", 0},
      {"2024-05-01X20:15:00Z", 0},
      {"2024-02-30T20:15:00Z", 0},
      {"2024-05-01T24:00:00Z", 0},
      {"2024-05-01T20:15:00.Z", 0},
      {"2024-05-01T20:15:00+2:00", 0},
      {"2024-05-01T20:15:00Z ", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read_rfc3339(c.text), c.seconds) << c.text;
}

TEST(ValorantReading, AccountPathsPercentEncodeNameAndTag) {
  const AccountUrls urls = account_urls("https://h/valorant", "Pé lo/x", "E#W", overlay_store::ValorantRegion::latam);
  EXPECT_EQ(urls.mmr, "https://h/valorant/v3/mmr/latam/pc/P%C3%A9%20lo%2Fx/E%23W");
  EXPECT_EQ(urls.history, "https://h/valorant/v2/mmr-history/latam/pc/P%C3%A9%20lo%2Fx/E%23W");
  EXPECT_EQ(urls.matches, "https://h/valorant/v4/matches/latam/pc/P%C3%A9%20lo%2Fx/E%23W?mode=competitive&size=10");
  EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(percent_encode("+%?&\r\n"), "%2B%25%3F%26%0D%0A");
}

TEST(ValorantReading, RetryAfterHints) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {
      {"120", 120},
      {"+120", 120},
      {" \t120 ", 120},
      {"0", 0},
      {"18446744073709551615", 18'446'744'073'709'551'615ULL},
      {"18446744073709551616", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"12\x01", std::nullopt},
      {"12\xc3\xa9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_after_hint(c.value), c.seconds) << c.value;
}

TEST(ValorantReading, AnAnswerGivesItsDataOrNull) {
  EXPECT_EQ(std::get<json::Json>(classify_answer(200, std::nullopt, R"({"data":{"a":1}})")),
            reading_parsed(R"({"a":1})"));
  for (std::string_view body : {"", "[1]", "{\"status\":200}", "\xef\xbb\xbf{\"data\":1}", "{\"data\":1} x"}) {
    EXPECT_TRUE(std::get<json::Json>(classify_answer(204, std::nullopt, body)).is_null()) << body;
  }
}

TEST(ValorantReading, RanksFromTheirTierIds) {
  struct Case {
    std::string_view id;
    std::optional<std::uint32_t> tier;
  };
  const Case cases[] = {{"21", 21},
                        {"45", 40},
                        {"-3", 0},
                        {"21.0", std::nullopt},
                        {"2e1", std::nullopt},
                        {"\"21\"", std::nullopt},
                        {"9223372036854775808", std::nullopt}};
  for (const Case& c : cases) {
    ValorantStats stats;
    const std::string body = R"({"current":{"tier":{"id":)" + std::string(c.id) +
                             R"(,"name":"Ascendant 1"},"rr":55.5,"last_change":-140},"peak":{"tier":{"id":)" +
                             std::string(c.id) + R"(},"rr":-4,"last_change":20}})";
    read_mmr(reading_parsed(body), "Pemblor", "EUW", stats);
    if (!c.tier) {
      EXPECT_FALSE(stats.current.has_value()) << c.id;
      EXPECT_FALSE(stats.peak.has_value()) << c.id;
      continue;
    }
    ASSERT_TRUE(stats.current.has_value()) << c.id;
    EXPECT_EQ(*stats.current, (RankInfo{*c.tier, "Ascendant 1", 56, -100})) << c.id;
    EXPECT_EQ(*stats.peak, (RankInfo{*c.tier, "", 0, 0})) << c.id;
  }
}

TEST(ValorantReading, TheAccountsSpellingIsCutElseTheConfiguredOneStays) {
  ValorantStats stats;
  read_mmr(reading_parsed(R"({"account":{"name":"ABCDEFGHIJKLMNOPQRST","tag":"1234567"}})"), "abc", "eu", stats);
  EXPECT_EQ(stats.name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(stats.tag, "12345");
  read_mmr(reading_parsed(R"({"account":{"name":"","tag":7}})"), "Pemblor", "EUW", stats);
  EXPECT_EQ(stats.name, "Pemblor");
  EXPECT_EQ(stats.tag, "EUW");
  EXPECT_FALSE(stats.current.has_value());
}

TEST(ValorantReading, HistoryKeepsNamedDatedChangesNewestFirst) {
  std::string body = R"({"history":[)";
  body += R"({"match_id":"old","date":"2024-05-01T10:00:00Z","last_change":-12.4},)";
  body += R"({"match_id":"new","date":"2024-05-01 12:00:00+00:00","last_change":300},)";
  body += R"({"match_id":"","date":"2024-05-01T13:00:00Z","last_change":1},)";
  body += R"({"match_id":"undated","date":"2024-05-01T13:00:00","last_change":1},)";
  body += R"({"match_id":"no change","date":"2024-05-01T11:00:00Z"},)";
  body += R"(7]})";
  const std::vector<RrEntry> history = read_history(reading_parsed(body));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], (RrEntry{"new", 1'714'564'800, 100}));
  EXPECT_EQ(history[1], (RrEntry{"no change", 1'714'561'200, 0}));
  EXPECT_EQ(history[2], (RrEntry{"old", 1'714'557'600, -12}));
  EXPECT_TRUE(read_history(reading_parsed(R"({"history":{}})")).empty());

  std::string many = R"({"history":[)";
  for (int i = 0; i < 40; ++i) {
    many += (i ? "," : "") + std::string(R"({"match_id":"m)") + std::to_string(i) + R"(","date":"2024-05-01T10:)" +
            (i < 10 ? "0" : "") + std::to_string(i) + R"(:00Z"})";
  }
  many += "]}";
  const auto cut = read_history(reading_parsed(many));
  ASSERT_EQ(cut.size(), 30u);
  EXPECT_EQ(cut.front().match_id, "m39");
  EXPECT_EQ(cut.back().match_id, "m10");
}

// A match object around the player's own entry and its team.
std::string match(std::string_view id, std::string_view started, std::string_view player, std::string_view teams,
                  std::string_view extra = "") {
  return R"({"metadata":{"match_id":")" + std::string(id) + R"(","started_at":")" + std::string(started) +
         R"(","map":{"name":"Ascent"}},"players":[)" + std::string(player) + R"(],"teams":)" + std::string(teams) +
         std::string(extra) + "}";
}

TEST(ValorantReading, TheConfiguredPlayerIsFoundInFullLowerCase) {
  const std::string teams = R"([{"team_id":"Red","rounds":{"won":13,"lost":3},"won":true}])";
  const std::string body =
      "[" +
      match("a", "2024-05-01T20:00:00Z", R"({"name":"STRASSE","tag":"İX","team_id":"Red","agent":{"name":"Jett"}})",
            teams) +
      "," + match("b", "2024-05-01T21:00:00Z", R"({"name":"Strasse","tag":"ix","team_id":"Red"})", teams) + "," +
      match("c", "2024-05-01T22:00:00Z", R"({"name":"strasse","tag":"i̇x","team_id":"Red"})", teams) + "]";
  // "İ" lower-cases to "i" and a combining dot: only the tags spelt that way name the player.
  const auto rows = read_matches(reading_parsed(body), "STRASSE", "İx");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "c");
  EXPECT_EQ(rows[1].id, "a");
  EXPECT_EQ(rows[1].agent, "Jett");
  // "ß" is its own lower case, not "ss".
  EXPECT_TRUE(read_matches(reading_parsed(body), "straße", "ix").empty());
  const auto sharp = "[" + match("d", "2024-05-01T20:00:00Z", R"({"name":"STRAẞE","tag":"X","team_id":1})", "[]") + "]";
  EXPECT_EQ(read_matches(reading_parsed(sharp), "straße", "x").size(), 1u);
}

TEST(ValorantReading, TeamsRoundsAndDraws) {
  struct Case {
    std::string_view name;
    std::string player_team;  // the player's team_id member, or empty for none
    std::string teams;
    std::string extra;
    std::uint32_t rounds, won, lost;
    bool win, draw;
  };
  const Case cases[] = {
      {"team by JSON value", R"("team_id":2)",
       R"([{"team_id":"2","rounds":{"won":1,"lost":1},"won":true},{"team_id":2,"rounds":{"won":12,"lost":13.4}}])", "",
       25, 12, 13, false, false},
      {"two missing ids are equal", "", R"([{"rounds":{"won":13,"lost":8},"won":true}])", "", 21, 13, 8, true, false},
      {"no such team", R"("team_id":"Blue")", R"([{"team_id":"Red","rounds":{"won":13,"lost":8}}])", "", 0, 0, 0, false,
       false},
      {"won only when true", R"("team_id":"Red")", R"([{"team_id":"Red","rounds":{"won":13,"lost":8},"won":"true"}])",
       "", 21, 13, 8, false, false},
      {"rounds from the array", R"("team_id":"Red")", R"([{"team_id":"Red","rounds":{"won":13,"lost":8},"won":true}])",
       R"(,"rounds":[{},{},{}])", 3, 13, 8, true, false},
      {"a draw", R"("team_id":"Red")", R"([{"team_id":"Red","rounds":{"won":12,"lost":12},"won":false}])", "", 24, 12,
       12, false, true},
      {"a win is no draw", R"("team_id":"Red")", R"([{"team_id":"Red","rounds":{"won":12,"lost":12},"won":true}])", "",
       24, 12, 12, true, false},
      {"no round, no draw", R"("team_id":"Red")", R"([{"team_id":"Red","rounds":{"won":0,"lost":0}}])",
       R"(,"rounds":[])", 0, 0, 0, false, false},
      {"counts held to 200", R"("team_id":"Red")", R"([{"team_id":"Red","rounds":{"won":500,"lost":-3}}])", "", 200,
       200, 0, false, false},
  };
  for (const Case& c : cases) {
    std::string player = R"({"name":"P","tag":"T")";
    if (!c.player_team.empty()) player += "," + c.player_team;
    player += "}";
    const auto rows = read_matches(
        reading_parsed("[" + match("m", "2024-05-01T20:00:00Z", player, c.teams, c.extra) + "]"), "p", "t");
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].rounds, c.rounds) << c.name;
    EXPECT_EQ(rows[0].rounds_won, c.won) << c.name;
    EXPECT_EQ(rows[0].rounds_lost, c.lost) << c.name;
    EXPECT_EQ(rows[0].won, c.win) << c.name;
    EXPECT_EQ(rows[0].draw, c.draw) << c.name;
  }
}

TEST(ValorantReading, MatchRowsTakeTheirLimitsAndDropTheUnnamed) {
  const std::string player =
      R"({"name":"P","tag":"T","agent":{"id":"ADD6443A-41BD-E414-F6AD-E58D267F4E95","name":"Jett"},)"
      R"("stats":{"kills":1200,"deaths":-2,"assists":4.6,"headshots":12000,"bodyshots":3,"legshots":"9","score":250000}})";
  const std::string body = "[" + match("kept", "2024-05-01T20:00:00Z", player, "[]") + "," +
                           match("", "2024-05-01T21:00:00Z", player, "[]") + "," +
                           match("undated", "2024-05-01T21:00:00", player, "[]") + "," +
                           R"({"metadata":{"match_id":"no players","started_at":"2024-05-01T21:00:00Z"}})" + ",3]";
  const auto rows = read_matches(reading_parsed(body), "P", "T");
  ASSERT_EQ(rows.size(), 1u);
  const MatchRow& row = rows[0];
  EXPECT_EQ(row.id, "kept");
  EXPECT_EQ(row.map, "Ascent");
  EXPECT_EQ(row.agent_uuid, "add6443a-41bd-e414-f6ad-e58d267f4e95");
  EXPECT_EQ(row.kills, 999u);
  EXPECT_EQ(row.deaths, 0u);
  EXPECT_EQ(row.assists, 5u);
  EXPECT_EQ(row.headshots, 9'999u);
  EXPECT_EQ(row.bodyshots, 3u);
  EXPECT_EQ(row.legshots, 0u);
  EXPECT_EQ(row.score, 200'000u);
  EXPECT_EQ(row.started_at, 1'714'593'600);
  for (std::string_view id : {"add6443a-41bd-e414-f6ad-e58d267f4e9", "add6443a_41bd-e414-f6ad-e58d267f4e95",
                              "add6443a-41bd-e414-f6ad-e58d267f4e9g", "jett"}) {
    const std::string other = R"({"name":"P","tag":"T","agent":{"id":")" + std::string(id) + R"("}})";
    const auto read =
        read_matches(reading_parsed("[" + match("m", "2024-05-01T20:00:00Z", other, "[]") + "]"), "P", "T");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].agent_uuid, "") << id;
  }
  EXPECT_TRUE(read_matches(reading_parsed(R"({"data":[]})"), "P", "T").empty());
}

TEST(ValorantReading, CombiningTheThreeResults) {
  using P = StatsProblem;
  const FetchResult mmr = reading_parsed(R"({"account":{"name":"Pemblor"},"current":{"tier":{"id":22},"rr":78}})");
  const FetchResult history =
      reading_parsed(R"({"history":[{"match_id":"m","date":"2024-05-01T20:00:00Z","last_change":5}]})");
  const FetchResult matches =
      reading_parsed("[" + match("m", "2024-05-01T20:00:00Z", R"({"name":"x","tag":"y"})", "[]") + "]");
  const FetchResult upstream = StatsFailure{P::upstream, 9};
  const FetchResult refused = StatsFailure{P::bad_key, 60};
  const FetchResult slow = StatsFailure{P::rate_limited, 120};

  // The first refusal in request order ends the fetch with its hint.
  EXPECT_EQ(std::get<StatsFailure>(combine_results(upstream, refused, slow, "x", "y")), (StatsFailure{P::bad_key, 60}));
  EXPECT_EQ(std::get<StatsFailure>(combine_results(mmr, history, slow, "x", "y")),
            (StatsFailure{P::rate_limited, 120}));
  // MMR and matches both failing: upstream, without hint.
  EXPECT_EQ(std::get<StatsFailure>(combine_results(upstream, history, upstream, "x", "y")),
            (StatsFailure{P::upstream, std::nullopt}));
  // MMR failing alone: the configured texts, no rank, the rest kept.
  const auto partial = std::get<ValorantStats>(combine_results(upstream, history, matches, "x", "y"));
  EXPECT_EQ(partial.name, "x");
  EXPECT_EQ(partial.tag, "y");
  EXPECT_FALSE(partial.current.has_value());
  EXPECT_EQ(partial.history.size(), 1u);
  EXPECT_EQ(partial.matches.size(), 1u);
  // No data for the MMR counts as none; a failed history leaves it empty.
  const auto whole = std::get<ValorantStats>(combine_results(NoData{}, upstream, matches, "x", "y"));
  EXPECT_TRUE(whole.history.empty());
  EXPECT_FALSE(whole.current.has_value());
  const auto ranked = std::get<ValorantStats>(combine_results(mmr, history, upstream, "x", "y"));
  EXPECT_EQ(ranked.name, "Pemblor");
  EXPECT_EQ(ranked.tag, "y");
  EXPECT_EQ(ranked.current->tier, 22u);
  EXPECT_TRUE(ranked.matches.empty());
}

TEST(ValorantReading, WaitsAfterAFailure) {
  using P = StatsProblem;
  struct Case {
    P problem;
    std::optional<std::uint64_t> hint;
    std::uint32_t failures;
    std::uint64_t interval_ms, wait_ms;
  };
  const Case cases[] = {
      {P::bad_key, std::nullopt, 1, 120'000, 600'000},
      {P::not_found, 5, 3, 60'000, 600'000},
      {P::rate_limited, 60, 1, 120'000, 120'000},
      {P::rate_limited, 900, 1, 120'000, 600'000},
      {P::rate_limited, 300, 1, 120'000, 300'000},
      {P::rate_limited, std::nullopt, 1, 90'000, 90'000},
      {P::rate_limited, 18'446'744'073'709'551'615ULL, 1, 60'000, 600'000},
      {P::upstream, std::nullopt, 1, 120'000, 30'000},
      {P::upstream, 900, 2, 120'000, 60'000},
      {P::upstream, std::nullopt, 3, 120'000, 120'000},
      {P::upstream, std::nullopt, 4, 120'000, 240'000},
      {P::upstream, std::nullopt, 5, 120'000, 480'000},
      {P::upstream, std::nullopt, 6, 120'000, 600'000},
      {P::upstream, std::nullopt, 4'000'000'000U, 120'000, 600'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retry_delay(c.problem, c.hint, c.failures, c.interval_ms), c.wait_ms)
        << problem_name(c.problem) << " " << c.failures;
  }
}

}  // namespace
}  // namespace trovalen::valorant
