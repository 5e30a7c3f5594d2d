#include "valorant/stats_client.h"

#include "async/runtime.h"
#include "fakes/fake_valorant_server.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::valorant {
namespace {

using overlay_store::ValorantRegion;
using testing::fake_stats_error;
using testing::FakeHttpResponse;
using testing::FakeValorantAccount;
using testing::FakeValorantMatch;

constexpr std::string_view kKey = "KRVD-0123456789abcdef-key";

FakeHttpResponse json_answer(std::string body) {
  return FakeHttpResponse::text(std::move(body), 200, "application/json");
}

FakeValorantAccount account(std::string name, std::string tag) {
  FakeValorantAccount a;
  a.name = name;
  a.tag = tag;
  a.mmr = json_answer(testing::fake_mmr_body(name, tag, 22, "Ascendant 2", 78, 16));
  a.history = json_answer(testing::fake_history_body({{"m1", "2024-05-01T20:40:00Z", 16}}));
  FakeValorantMatch match;
  match.id = "m1";
  match.started_at = "2024-05-01T20:00:00.000Z";
  match.round_records = 22;
  a.matches = json_answer(testing::fake_matches_body(name, tag, {match}));
  return a;
}

class StatsClientTest : public ::testing::Test {
 protected:
  StatsClientTest()
      : fake(std::string(kStatsHost), std::string(kAssetsHost), std::string(kValorantMediaHost)),
        client(*build_stats_client({fake.host_overrides(), fake.root_pem()})) {}

  StatsOutcome fetch(const std::string& name, const std::string& tag, ValorantRegion region = ValorantRegion::eu) {
    return runtime.run_blocking(
        fetch_valorant_stats(client, runtime.blocking_pool(), std::string(kKey), name, tag, region));
  }
  FetchResult request(const std::string& path) {
    return valorant_stats_request(client, std::string(kStatsBase) + path, std::string(kKey));
  }

  testing::FakeValorantServer fake;
  net::HttpClient client;
  async::Runtime runtime;
};

TEST_F(StatsClientTest, AFetchReadsTheThreeAnswersOfTheAccount) {
  fake.set_account(account("Pemblor", "EUW"));
  const auto stats = std::get<ValorantStats>(fetch("Pemblor", "EUW"));
  EXPECT_EQ(stats.name, "Pemblor");
  EXPECT_EQ(stats.tag, "EUW");
  ASSERT_TRUE(stats.current.has_value());
  EXPECT_EQ(*stats.current, (RankInfo{22, "Ascendant 2", 78, 16}));
  ASSERT_EQ(stats.history.size(), 1u);
  EXPECT_EQ(stats.history[0].last_change, 16);
  ASSERT_EQ(stats.matches.size(), 1u);
  EXPECT_EQ(stats.matches[0].rounds, 22u);
  EXPECT_EQ(stats.matches[0].agent_uuid, "add6443a-41bd-e414-f6ad-e58d267f4e95");

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("Authorization"), std::string(kKey)) << r.target;
    EXPECT_EQ(r.header("accept"), "application/json") << r.target;
    EXPECT_EQ(r.header("Host"), std::string(kStatsHost)) << r.target;
    EXPECT_EQ(r.header("User-Agent"), "Trovalen-ZEZA/1.0.94") << r.target;
  }
  EXPECT_EQ(fake.count("/valorant/v4/matches/eu/pc/Pemblor/EUW"), 1u);
  bool asked_ten = false;
  for (const auto& r : requests) asked_ten |= r.target.ends_with("?mode=competitive&size=10");
  EXPECT_TRUE(asked_ten);
}

TEST_F(StatsClientTest, NameAndTagArePercentEncodedInThePaths) {
  fake.set_account(account("Léa Noir", "#1/2"));
  fake.set_account([] {
    FakeValorantAccount other = account("Léa Noir", "#1/2");
    other.region = "kr";
    return other;
  }());
  EXPECT_TRUE(std::holds_alternative<ValorantStats>(fetch("Léa Noir", "#1/2", ValorantRegion::kr)));
  EXPECT_EQ(fake.count("/valorant/v3/mmr/kr/pc/L%C3%A9a%20Noir/%231%2F2"), 1u);
}

TEST_F(StatsClientTest, RefusalsByStatusErrorCodeAndRetryHint) {
  using P = StatsProblem;
  struct Case {
    std::string name;
    FakeHttpResponse answer;
    std::optional<P> problem;  // none: no data
    std::optional<std::uint64_t> hint;
  };
  const auto with_retry = [](FakeHttpResponse r, std::string value) {
    r.headers.emplace_back("Retry-After", std::move(value));
    return r;
  };
  const std::vector<Case> cases = {
      {"400", fake_stats_error(400), P::not_found, std::nullopt},
      {"401", fake_stats_error(401, 0), P::bad_key, std::nullopt},
      {"403", fake_stats_error(403), P::bad_key, std::nullopt},
      {"404 no body", FakeHttpResponse::text("", 404), P::not_found, std::nullopt},
      {"404 code 22", fake_stats_error(404, 22), P::not_found, std::nullopt},
      {"404 code 23", fake_stats_error(404, 23), P::not_found, std::nullopt},
      {"404 code 24", fake_stats_error(404, 24), P::upstream, std::nullopt},
      {"404 code 25", fake_stats_error(404, 25), std::nullopt, std::nullopt},
      {"404 code 25.0", FakeHttpResponse::text(R"({"errors":[{"code":25.0}]})", 404, "application/json"), P::not_found,
       std::nullopt},
      {"404 code beyond i64",
       FakeHttpResponse::text(R"({"errors":[{"code":18446744073709551615}]})", 404, "application/json"), P::not_found,
       std::nullopt},
      {"429 120", with_retry(fake_stats_error(429), "120"), P::rate_limited, 120},
      {"429 +120", with_retry(fake_stats_error(429), "+120"), P::rate_limited, 120},
      {"429 date", with_retry(fake_stats_error(429), "Wed, 21 Oct 2015 07:28:00 GMT"), P::rate_limited, std::nullopt},
      {"429 -1", with_retry(fake_stats_error(429), "-1"), P::rate_limited, std::nullopt},
      {"429 1.5", with_retry(fake_stats_error(429), "1.5"), P::rate_limited, std::nullopt},
      {"503 hint", with_retry(fake_stats_error(503), "30"), P::upstream, 30},
      {"503 code 25", fake_stats_error(503, 25), P::upstream, std::nullopt},
      {"302", FakeHttpResponse::redirect(302, "https://api.korvadel.com/elsewhere"), P::upstream, std::nullopt},
      {"418", fake_stats_error(418, 22), P::upstream, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeValorantAccount a = account("Pemblor", "EUW");
    a.mmr = c.answer;
    fake.set_account(a);
    const FetchResult result = request("/v3/mmr/eu/pc/Pemblor/EUW");
    if (!c.problem) {
      EXPECT_TRUE(std::holds_alternative<NoData>(result)) << c.name;
      continue;
    }
    const auto* failure = std::get_if<StatsFailure>(&result);
    ASSERT_NE(failure, nullptr) << c.name;
    EXPECT_EQ(failure->problem, *c.problem) << c.name;
    EXPECT_EQ(failure->retry_after_s, c.hint) << c.name;
  }
  // The redirect was not followed: the key went to its one address only.
  EXPECT_EQ(fake.count("/elsewhere"), 0u);
}

TEST_F(StatsClientTest, AFailingMmrLeavesTheRankOutAndBothFailingFailTheFetch) {
  FakeValorantAccount a = account("Pemblor", "EUW");
  a.mmr = fake_stats_error(500);
  fake.set_account(a);
  const auto stats = std::get<ValorantStats>(fetch("Pemblor", "EUW"));
  EXPECT_EQ(stats.name, "Pemblor");
  EXPECT_EQ(stats.tag, "EUW");
  EXPECT_FALSE(stats.current.has_value());
  EXPECT_EQ(stats.matches.size(), 1u);

  FakeHttpResponse slow = fake_stats_error(503);
  slow.headers.emplace_back("Retry-After", "90");
  a.matches = slow;
  fake.set_account(a);
  EXPECT_EQ(std::get<StatsFailure>(fetch("Pemblor", "EUW")), (StatsFailure{StatsProblem::upstream, std::nullopt}));

  // A refused key ends the fetch whatever the other answers.
  a = account("Pemblor", "EUW");
  fake.accept_only_key("another key");
  fake.set_account(a);
  EXPECT_EQ(std::get<StatsFailure>(fetch("Pemblor", "EUW")).problem, StatsProblem::bad_key);
}

TEST_F(StatsClientTest, AnswersAreReadUpToFourMebibytes) {
  const std::string data = R"({"data":{"account":{"name":"Big"}}})";
  for (std::uint64_t size : {kMaxStatsAnswerBytes, kMaxStatsAnswerBytes + 1}) {
    for (bool chunked : {false, true}) {
      FakeValorantAccount a = account("Pemblor", "EUW");
      a.mmr = json_answer(data + std::string(size - data.size(), ' '));
      a.mmr.chunked = chunked;
      fake.set_account(a);
      const FetchResult result = request("/v3/mmr/eu/pc/Pemblor/EUW");
      if (size == kMaxStatsAnswerBytes) {
        ASSERT_TRUE(std::holds_alternative<json::Json>(result)) << chunked;
        EXPECT_TRUE(std::get<json::Json>(result).is_object()) << chunked;
      } else {
        EXPECT_EQ(std::get<StatsFailure>(result), (StatsFailure{StatsProblem::upstream, std::nullopt})) << chunked;
      }
    }
  }
}

TEST_F(StatsClientTest, TheKeyTravelsOverHttpsOnly) {
  testing::FakeHttpServer plain;
  plain.route("GET", "/valorant/v3/mmr/eu/pc/a/b",
              [](const testing::FakeHttpRequest&) { return FakeHttpResponse::text("{}", 200, "application/json"); });
  const FetchResult result = valorant_stats_request(client, plain.url("/valorant/v3/mmr/eu/pc/a/b"), std::string(kKey));
  EXPECT_EQ(std::get<StatsFailure>(result), (StatsFailure{StatsProblem::upstream, std::nullopt}));
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(StatsClientTest, TheKeyIsNeverLogged) {
  testing::LogCapture log;
  FakeValorantAccount a = account("Pemblor", "EUW");
  a.mmr = fake_stats_error(502);
  a.matches = fake_stats_error(500);
  fake.set_account(a);
  EXPECT_EQ(std::get<StatsFailure>(fetch("Pemblor", "EUW")).problem, StatsProblem::upstream);
  EXPECT_EQ(log.find(spdlog::level::info, "valorant : service des stats : réponse HTTP 502").size(), 1u);
  // An address nothing answers: a transport failure.
  const FetchResult unreachable = valorant_stats_request(
      client, "https://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/valorant", std::string(kKey));
  EXPECT_EQ(std::get<StatsFailure>(unreachable).problem, StatsProblem::upstream);
  EXPECT_FALSE(log.find(spdlog::level::info, "valorant : service des stats : connexion impossible").empty());
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kKey), std::string::npos) << line.message;
}

}  // namespace
}  // namespace trovalen::valorant
