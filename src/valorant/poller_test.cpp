#include "valorant/poller.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "fakes/wait_until.h"
#include "valorant/valorant_fixture_for_test.h"

#include <gtest/gtest.h>

namespace trovalen::valorant {
namespace {

using test_fixture::kT0;
using test_fixture::ScriptedStats;
using test_fixture::stats_named;
using test_fixture::valorant_overlay;
using trovalen::testing::wait_until;

// The poller over the fixture's overlays and a scripted fetch, its tasks on a runtime.
struct PollerTest : ::testing::Test {
  void build(overlay_store::InstanceList list, std::optional<std::string> key = std::string(test_fixture::kTestKey)) {
    fixture.emplace(std::move(list), std::move(key));
    cache = std::make_shared<StatsCache>();
    poller = std::make_shared<StatsPoller>(
        PollerLinks{.cache = cache,
                    .stores = fixture->stores,
                    .overlays = fixture->overlays,
                    .clock = fixture->clock,
                    .fetch = script.fetch(),
                    .spawn = [this](boost::asio::awaitable<void> task) { runtime.spawn(std::move(task)); },
                    .timings = {}});
  }
  AccountKey key(std::string name, std::string tag) { return AccountKey{std::move(name), std::move(tag), {}}; }
  // Waits until no fetch of `account` is running.
  void settle(const AccountKey& account) {
    ASSERT_TRUE(wait_until([&] {
      auto entry = cache->lookup(account);
      return entry && !entry->in_flight;
    }));
  }
  StatsEntry entry(const AccountKey& account) { return cache->lookup(account).value(); }

  ScriptedStats script;
  std::optional<test_fixture::ValorantFixture> fixture;
  std::shared_ptr<StatsCache> cache;
  std::shared_ptr<StatsPoller> poller;
  async::Runtime runtime;  // last: its tasks end before what they use
};

TEST_F(PollerTest, CaseTwinsShareOneEntryFetchedAtTheShorterInterval) {
  build({valorant_overlay("a", "Pemblor", "EUW", 300), valorant_overlay("b", "PEMBLOR", "euw", 90),
         valorant_overlay("c", "Pemblor", "EUW", 120, overlay_store::ValorantRegion::na)});
  EXPECT_EQ(poller->pass().started, 2u);
  const AccountKey twins = key("pemblor", "euw");
  settle(twins);
  // The other region's fetch runs beside it: both are counted once both are done.
  settle(AccountKey{"pemblor", "euw", overlay_store::ValorantRegion::na});
  const auto calls = script.calls();
  ASSERT_EQ(calls.size(), 2u);
  const FetchJob& eu = calls[0].key.region == overlay_store::ValorantRegion::eu ? calls[0] : calls[1];
  EXPECT_EQ(eu.name, "Pemblor");  // as the first overlay types it
  EXPECT_EQ(eu.tag, "EUW");
  EXPECT_EQ(eu.interval_ms, 90'000u);
  EXPECT_EQ(eu.api_key.reveal(), test_fixture::kTestKey);
  EXPECT_EQ(entry(twins).next_due_ms, kT0 + 90'000);
  EXPECT_EQ(cache->size(), 2u);

  fixture->clock->advance(89'999);
  EXPECT_EQ(poller->pass().started, 0u);
  fixture->clock->advance(1);
  EXPECT_EQ(poller->pass().started, 1u);
}

TEST_F(PollerTest, IntervalsAreHeldToAMinuteAtLeast) {
  auto zero = valorant_overlay("a", "Pemblor", "EUW", 0);
  auto short_one = valorant_overlay("b", "Lea", "FR1", 30);
  build({zero, short_one});
  poller->pass();
  settle(key("pemblor", "euw"));
  settle(key("lea", "fr1"));
  for (const FetchJob& job : script.calls()) EXPECT_EQ(job.interval_ms, 60'000u) << job.name;
  fixture->clock->advance(5'000);
  EXPECT_EQ(poller->pass().started, 0u) << "no fetch every tick with the streamer's key";
}

TEST_F(PollerTest, AnOverlayWithoutATagOrWithoutAKeyFetchesNothing) {
  build({valorant_overlay("a", "Pemblor", "")});
  EXPECT_EQ(poller->pass().wanted, 0u);
  EXPECT_EQ(cache->size(), 0u);

  build({valorant_overlay("a", "Pemblor", "EUW")}, std::nullopt);
  const PollPass pass = poller->pass();
  EXPECT_EQ(pass.wanted, 1u);
  EXPECT_FALSE(pass.key);
  EXPECT_EQ(cache->size(), 0u);
  fixture->set_key(std::string());
  EXPECT_EQ(poller->pass().started, 0u);
  EXPECT_EQ(script.count(), 0u);
  // A key stored later: the next tick fetches at once.
  fixture->set_key(std::string(test_fixture::kTestKey));
  EXPECT_EQ(poller->pass().started, 1u);
}

TEST_F(PollerTest, FailuresWaitTheirDelayAndKeepTheLastStatistics) {
  build({valorant_overlay("a", "Pemblor", "EUW")});
  const AccountKey account = key("pemblor", "euw");
  poller->pass();
  settle(account);
  ASSERT_NE(entry(account).stats, nullptr);
  EXPECT_EQ(entry(account).fetched_ms, kT0);

  script.answer("Pemblor", StatsFailure{StatsProblem::upstream, 900});
  std::uint64_t now = 0;
  for (std::uint64_t wait : {30'000u, 60'000u, 120'000u}) {
    now = entry(account).next_due_ms;
    fixture->clock->set(now);
    EXPECT_EQ(poller->pass().started, 1u);
    settle(account);
    EXPECT_EQ(entry(account).next_due_ms, now + wait) << entry(account).failures;
  }
  EXPECT_EQ(entry(account).failures, 3u);
  EXPECT_EQ(entry(account).status, static_cast<std::uint8_t>(StatsProblem::upstream));

  now = entry(account).next_due_ms;
  fixture->clock->set(now);
  script.answer("Pemblor", StatsFailure{StatsProblem::bad_key, std::nullopt});
  poller->pass();
  settle(account);
  const StatsEntry refused = entry(account);
  EXPECT_EQ(refused.status, static_cast<std::uint8_t>(StatsProblem::bad_key));
  EXPECT_EQ(refused.next_due_ms, now + 600'000);
  ASSERT_NE(refused.stats, nullptr) << "the last statistics stay";
  EXPECT_EQ(refused.stats->stats.name, "Pemblor");
  EXPECT_EQ(refused.fetched_ms, kT0);
}

TEST_F(PollerTest, AFailedFetchIsLoggedWithItsProblemButNeverTheKey) {
  trovalen::testing::LogCapture log;
  build({valorant_overlay("a", "Pemblor", "EUW")});
  script.answer("Pemblor", StatsFailure{StatsProblem::not_found, std::nullopt});
  poller->pass();
  settle(key("pemblor", "euw"));
  EXPECT_EQ(log.find(spdlog::level::info, "valorant : lecture de Pemblor#EUW : NotFound").size(), 1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(test_fixture::kTestKey), std::string::npos);
}

TEST_F(PollerTest, AnEntryRecreatedDuringItsFetchIgnoresTheStaleResult) {
  const auto overlay = valorant_overlay("a", "Pemblor", "EUW");
  build({overlay});
  const AccountKey account = key("pemblor", "euw");
  script.hold(true);
  poller->pass();
  ASSERT_TRUE(wait_until([&] { return script.count() == 1; }));
  // The overlay goes, then comes back while the first fetch still runs.
  fixture->set_instances({});
  poller->pass();
  EXPECT_EQ(cache->size(), 0u);
  fixture->set_instances({overlay});
  EXPECT_EQ(poller->pass().started, 1u) << "the new entry gets its own fetch";
  ASSERT_TRUE(wait_until([&] { return script.count() == 2; }));

  const std::uint64_t before = fixture->overlays->changed.version();
  script.release(0, stats_named("stale"));
  ASSERT_TRUE(wait_until([&] { return fixture->overlays->changed.version() > before; }));
  EXPECT_EQ(entry(account).stats, nullptr) << "the first fetch's result is not stored";
  EXPECT_TRUE(entry(account).in_flight);
  script.release(1, stats_named("fresh"));
  settle(account);
  EXPECT_EQ(entry(account).stats->stats.name, "fresh");
}

TEST_F(PollerTest, AResultFetchedWithAReplacedKeyIsNotStored) {
  build({valorant_overlay("a", "Pemblor", "EUW")});
  const AccountKey account = key("pemblor", "euw");
  script.hold(true);
  poller->pass();
  ASSERT_TRUE(wait_until([&] { return script.count() == 1; }));
  fixture->set_key("KRVD-another-key-of-the-streamer");
  cache->renew_all();
  EXPECT_EQ(poller->pass().started, 1u) << "the new key refetches at the next tick";
  ASSERT_TRUE(wait_until([&] { return script.count() == 2; }));
  EXPECT_EQ(script.calls()[1].api_key.reveal(), "KRVD-another-key-of-the-streamer");

  const std::uint64_t before = fixture->overlays->changed.version();
  script.release(0, StatsFailure{StatsProblem::bad_key, std::nullopt});
  ASSERT_TRUE(wait_until([&] { return fixture->overlays->changed.version() > before; }));
  EXPECT_EQ(entry(account).status, kNoProblem) << "the old key's refusal is dropped";
  script.release(1, stats_named("with the new key"));
  settle(account);
  EXPECT_EQ(entry(account).stats->stats.name, "with the new key");
}

TEST_F(PollerTest, ANewKeyMakesEveryEntryDueAtOnce) {
  build({valorant_overlay("a", "Pemblor", "EUW")});
  const AccountKey account = key("pemblor", "euw");
  script.answer("Pemblor", StatsFailure{StatsProblem::bad_key, std::nullopt});
  for (int i = 0; i < 3; ++i) {
    fixture->clock->set(cache->lookup(account) ? entry(account).next_due_ms : kT0);
    poller->pass();
    settle(account);
  }
  EXPECT_EQ(entry(account).failures, 3u);
  cache->renew_all();
  EXPECT_EQ(entry(account).failures, 0u);
  EXPECT_EQ(entry(account).status, kNoProblem);
  EXPECT_EQ(poller->pass().started, 1u);
}

TEST_F(PollerTest, TheLoopRestsUntilAChangeAndEndsWithItsToken) {
  build({valorant_overlay("a", "Pemblor", "EUW")}, std::nullopt);
  async::CancellationToken token;
  std::atomic<bool> ended = false;
  auto loop = [](std::shared_ptr<StatsPoller> poller, async::CancellationToken token,
                 std::atomic<bool>& ended) -> boost::asio::awaitable<void> {
    co_await valorant_poller(std::move(poller), std::move(token));
    ended = true;
  };
  runtime.spawn(loop(poller, token, ended));
  // Without a key the loop rests; the key and the change that tells of it wake it at once.
  fixture->set_key(std::string(test_fixture::kTestKey));
  fixture->overlays->changed.notify();
  ASSERT_TRUE(wait_until([&] { return script.count() == 1; }));
  token.cancel();
  ASSERT_TRUE(wait_until([&] { return ended.load(); }));
}

}  // namespace
}  // namespace trovalen::valorant
