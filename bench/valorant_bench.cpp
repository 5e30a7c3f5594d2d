// The Valorant overlays' costs: reading the statistics service's answer of ten matches with every
// round's statistics (the biggest answer a poll brings; target under 10 ms); the snapshot of a
// Valorant overlay with its account's fetched statistics (p99 under 20 µs); one pass of the
// poller over 100 overlays naming 50 accounts, as the time the cache's lock is held to plan the
// pass and to store one result (under 50 µs); and a stored agent icon through the overlay
// server's request gate and route (over 5,000 requests a second).
#include "bench_folder.h"
#include "overlay/router.h"
#include "overlay/test_support.h"
#include "overlay_engine/engine.h"
#include "overlay_engine/valorant_pictures.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"
#include "overlay_store/overlay_store_setup.h"
#include "valorant/agent_routes.h"
#include "valorant/agents.h"
#include "valorant/stats_cache.h"
#include "valorant/stats_reading.h"
#include "valorant/stats_source.h"

#include <benchmark/benchmark.h>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace valorant_bench {
namespace {

using namespace trovalen;
using boost::json::array;
using boost::json::object;

// 2025-12-06T05:46:40Z.
constexpr std::uint64_t kNowMs = 1'765'000'000'000;
constexpr std::string_view kJett = "add6443a-41bd-e414-f6ad-e58d267f4e95";
constexpr std::string_view kSage = "569fdd95-4d10-43ab-ca70-79becc718b46";

// The mean and 99th percentile of the timed sections, in microseconds.
void report_times(benchmark::State& state, std::vector<double>& times_us, std::string_view prefix = "") {
  if (times_us.empty()) return;
  const double total = std::accumulate(times_us.begin(), times_us.end(), 0.0);
  const std::size_t p99_at = times_us.size() * 99 / 100;
  std::nth_element(times_us.begin(), times_us.begin() + static_cast<std::ptrdiff_t>(p99_at), times_us.end());
  state.counters[fmt::format("{}mean_us", prefix)] = total / static_cast<double>(times_us.size());
  state.counters[fmt::format("{}p99_us", prefix)] = times_us[p99_at];
}

double micros_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// ----- the matches answer --------------------------------------------------------------------------

object player(std::string name, std::string tag, std::string_view team, bool the_player) {
  return object{{"puuid", name + "-puuid"},
                {"name", name},
                {"tag", tag},
                {"team_id", team},
                {"platform", "pc"},
                {"party_id", "party"},
                {"agent", object{{"id", the_player ? kJett : kSage}, {"name", the_player ? "Jett" : "Sage"}}},
                {"stats", object{{"score", 5'400},
                                 {"kills", 21},
                                 {"deaths", 14},
                                 {"assists", 5},
                                 {"headshots", 16},
                                 {"bodyshots", 41},
                                 {"legshots", 3},
                                 {"damage", object{{"dealt", 2'800}, {"received", 2'600}}}}},
                {"ability_casts", object{{"grenade", 10}, {"ability1", 8}, {"ability2", 12}, {"ultimate", 2}}},
                {"tier", object{{"id", 21}, {"name", "Ascendant 1"}}},
                {"account_level", 180}};
}

// Every round with each player's statistics, damage events and economy, as the service gives them.
array rounds(const array& players, int count) {
  array out;
  for (int r = 0; r < count; ++r) {
    array stats;
    for (const auto& p : players) {
      const object& who = p.as_object();
      array damage;
      for (int hit = 0; hit < 3; ++hit) {
        damage.push_back(object{{"player", object{{"puuid", "victim-puuid"}, {"name", "Victim"}, {"tag", "000"}}},
                                {"damage", 52},
                                {"headshots", 1},
                                {"bodyshots", 0},
                                {"legshots", 0}});
      }
      stats.push_back(object{
          {"player", object{{"puuid", who.at("puuid")}, {"name", who.at("name")}, {"tag", who.at("tag")}}},
          {"ability_casts", object{{"grenade", 1}, {"ability_1", 0}, {"ability_2", 1}, {"ultimate", 0}}},
          {"damage_events", std::move(damage)},
          {"stats", object{{"score", 240}, {"kills", 1}, {"headshots", 1}, {"bodyshots", 2}, {"legshots", 0}}},
          {"economy", object{{"loadout_value", 3'900},
                             {"weapon", object{{"id", "9c82e19d-4575-0200-1a81-3eacf00cf872"}, {"name", "Vandal"}}},
                             {"armor", object{{"id", "822bcab2-40a2-324e-c137-e09195ad7692"}, {"name", "Heavy"}}},
                             {"remaining", 1'200}}},
          {"was_afk", false},
          {"received_penalty", false},
          {"stayed_in_spawn", false}});
    }
    out.push_back(object{{"id", r},
                         {"result", "Elimination"},
                         {"ceremony", "CeremonyDefault"},
                         {"winning_team", r % 2 == 0 ? "Red" : "Blue"},
                         {"plant", nullptr},
                         {"defuse", nullptr},
                         {"stats", std::move(stats)}});
  }
  return out;
}

// Ten competitive matches of ten players, 24 rounds each, an hour apart.
std::string ten_matches_answer() {
  array data;
  for (int m = 0; m < 10; ++m) {
    array players{player("Pemblor", "EUW", "Red", true)};
    for (int i = 0; i < 9; ++i) {
      players.push_back(player(fmt::format("Joueur{}", i), fmt::format("00{}", i), i % 2 == 0 ? "Blue" : "Red", false));
    }
    array match_rounds = rounds(players, 24);
    data.push_back(object{
        {"metadata",
         object{{"match_id", fmt::format("match-{}", m)},
                {"map", object{{"id", "map-id"}, {"name", "Ascent"}}},
                {"game_version", "release-09.00"},
                {"game_length_in_ms", 2'100'000},
                {"started_at", fmt::format("2025-12-05T{:02}:00:00.000Z", 20 - m)},
                {"is_completed", true},
                {"queue", object{{"id", "competitive"}, {"name", "Competitive"}, {"mode_type", "Standard"}}},
                {"season", object{{"id", "season"}, {"short", "e9a3"}}},
                {"platform", "pc"},
                {"region", "eu"},
                {"cluster", "Paris"}}},
        {"players", std::move(players)},
        {"observers", array{}},
        {"coaches", array{}},
        {"teams", array{object{{"team_id", "Red"}, {"rounds", object{{"won", 13}, {"lost", 11}}}, {"won", true}},
                        object{{"team_id", "Blue"}, {"rounds", object{{"won", 11}, {"lost", 13}}}, {"won", false}}}},
        {"kills", array{}},
        {"rounds", std::move(match_rounds)}});
  }
  return boost::json::serialize(object{{"status", 200}, {"data", std::move(data)}});
}

void BM_ValorantReadTenMatches(benchmark::State& state) {
  const std::string body = ten_matches_answer();
  std::size_t read = 0;
  for (auto _ : state) {
    valorant::FetchResult answer = valorant::classify_answer(200, std::nullopt, body);
    const auto* data = std::get_if<json::Json>(&answer);
    if (!data) {
      state.SkipWithError("the answer was refused");
      return;
    }
    auto matches = valorant::read_matches(*data, "pemblor", "euw");
    read = matches.size();
    benchmark::DoNotOptimize(matches);
  }
  if (read != 10) state.SkipWithError("not every match was read");
  state.counters["answer_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ValorantReadTenMatches)->Unit(benchmark::kMillisecond);

// ----- the overlays' state -------------------------------------------------------------------------

overlay_store::OverlayInstance valorant_overlay(std::size_t n, std::string name, std::string tag) {
  overlay_store::OverlayInstance overlay;
  overlay.id = fmt::format("valorant-{}", n);
  overlay.name = fmt::format("Valorant {}", n);
  overlay.settings = overlay_store::default_overlay_settings(overlay_store::OverlayKind::valorant);
  auto& settings = *overlay.settings.get_if<overlay_store::ValorantSettings>();
  settings.name = std::move(name);
  settings.tag = std::move(tag);
  settings.refresh_s = n % 2 == 0 ? 60 : 120;
  return overlay;
}

// 100 Valorant overlays naming 50 accounts, each account twice (once as typed, once in capitals).
overlay_store::InstanceList hundred_overlays() {
  overlay_store::InstanceList list;
  for (std::size_t n = 0; n < 100; ++n) {
    std::string name = fmt::format("Joueur{}", n / 2);
    std::string tag = "EUW";
    if (n % 2 == 1)
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    list.push_back(valorant_overlay(n, std::move(name), std::move(tag)));
  }
  return list;
}

struct OverlaysFixture {
  explicit OverlaysFixture(overlay_store::InstanceList list) {
    auto made = std::make_shared<overlay_store::OverlayStores>();
    made->instances =
        std::make_shared<overlay_store::OverlayInstanceStore>(data.path / "overlays.json", std::move(list), false);
    made->state.goals = std::make_shared<overlay_store::GoalsStore>(data.path / "goals.json", overlay_store::Goals{});
    made->state.jars = std::make_shared<overlay_store::JarsStore>(data.path / "jars.json", overlay_store::JarStates{});
    made->state.games =
        std::make_shared<overlay_store::GamesStore>(data.path / "games.json", overlay_store::GameStates{});
    made->state.word_boards =
        std::make_shared<overlay_store::WordBoardStore>(data.path / "words.json", overlay_store::WordBoards{});
    made->deletions = std::make_shared<overlay_store::OverlayDeletionListeners>();
    made->valorant = std::make_shared<overlay_store::ValorantKey>();
    made->valorant->replace(SecretText("KRVD-0123456789abcdef-bench"));
    stores = made;
    overlays = std::make_shared<overlay_live::OverlaysState>(made, clock, 7);
  }
  bench::DataFolder data;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNowMs);
  std::shared_ptr<overlay_store::OverlayStores> stores;
  std::shared_ptr<overlay_live::OverlaysState> overlays;
};

// What one fetch of an account gives: its rank, 30 rating changes and 10 matches of the last day.
valorant::ValorantStats fetched_stats(std::string name) {
  valorant::ValorantStats stats;
  stats.name = std::move(name);
  stats.tag = "EUW";
  stats.current = valorant::RankInfo{22, "Ascendant 2", 78, 16};
  stats.peak = valorant::RankInfo{24, "Immortel 1", 0, 0};
  const auto now_s = static_cast<std::int64_t>(kNowMs / 1'000);
  for (int i = 0; i < 30; ++i) stats.history.push_back({fmt::format("match-{}", i), now_s - 2'400 * (i + 1), 16 - i});
  for (int i = 0; i < 10; ++i) {
    valorant::MatchRow row;
    row.id = fmt::format("match-{}", i);
    row.started_at = now_s - 2'400 * (i + 1);
    row.map = "Ascent";
    row.agent = i % 3 == 0 ? "Sage" : "Jett";
    row.agent_uuid = std::string(i % 3 == 0 ? kSage : kJett);
    row.won = i % 2 == 0;
    row.rounds_won = 13;
    row.rounds_lost = 9;
    row.rounds = 22;
    row.kills = 21;
    row.deaths = 14;
    row.assists = 5;
    row.headshots = 16;
    row.bodyshots = 41;
    row.legshots = 3;
    row.score = 5'808;
    stats.matches.push_back(std::move(row));
  }
  return stats;
}

void BM_ValorantSnapshot(benchmark::State& state) {
  OverlaysFixture f({valorant_overlay(0, "Pemblor", "EUW")});
  auto cache = std::make_shared<valorant::StatsCache>();
  const auto source = valorant::cache_source(cache, f.stores, f.overlays, f.clock);
  auto jobs = cache->plan(valorant::wanted_accounts(*f.stores->instances->snapshot()), kNowMs, *f.stores->valorant);
  if (jobs.size() != 1 || !cache->store(jobs[0], fetched_stats("Pemblor"), kNowMs)) {
    state.SkipWithError("no statistics stored");
    return;
  }
  std::vector<double> times_us;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    overlay::EngineOutput output =
        overlay_engine::overlay_engine(*f.overlays, "valorant-0", overlay::PreviewMode::none, nullptr, source.get());
    times_us.push_back(micros_since(start));
    bytes = output.snapshot_json.size();
  }
  report_times(state, times_us);
  state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ValorantSnapshot)->Unit(benchmark::kMicrosecond);

// One pass: the overlays' accounts read, the due entries planned (under the cache's lock), and
// every fetch's result stored (each under the lock); two minutes later every entry is due again.
void BM_ValorantPollerPass(benchmark::State& state) {
  OverlaysFixture f(hundred_overlays());
  valorant::StatsCache cache;
  std::uint64_t now_ms = kNowMs;
  const valorant::StatsOutcome result = fetched_stats("Joueur");
  std::vector<double> plan_us;
  std::vector<double> store_us;
  std::size_t accounts = 0;
  for (auto _ : state) {
    const valorant::WantedAccounts wanted = valorant::wanted_accounts(*f.stores->instances->snapshot());
    auto start = std::chrono::steady_clock::now();
    std::vector<valorant::FetchJob> jobs = cache.plan(wanted, now_ms, *f.stores->valorant);
    plan_us.push_back(micros_since(start));
    for (const valorant::FetchJob& job : jobs) {
      start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(cache.store(job, result, now_ms));
      store_us.push_back(micros_since(start));
    }
    accounts = jobs.size();
    now_ms += 120'000;
  }
  if (accounts != 50) state.SkipWithError("not every account was planned");
  report_times(state, plan_us, "plan_");
  report_times(state, store_us, "store_");
}
BENCHMARK(BM_ValorantPollerPass)->Unit(benchmark::kMicrosecond);

// ----- the agent icon route ------------------------------------------------------------------------

void BM_ValorantStoredAgentIconThroughGate(benchmark::State& state) {
  bench::DataFolder data;
  const auto agents_dir = data.path / "valorant-agents";
  std::filesystem::create_directories(agents_dir);
  {
    std::ofstream(valorant::agents_json_path(agents_dir))
        << valorant::agents_file_text({static_cast<std::int64_t>(kNowMs / 1'000), {{std::string(kJett), "Jett"}}});
    std::ofstream(agents_dir / (std::string(kJett) + ".png"), std::ios::binary) << std::string(4'096, 'p');
  }
  // The stored icon is opened by the server: the service's blocking work (a download) never runs.
  boost::asio::thread_pool pool(1);
  auto agents =
      std::make_shared<valorant::AgentsService>(valorant::AgentsSetup{.agents_dir = agents_dir,
                                                                      .clock = std::make_shared<ManualClock>(kNowMs),
                                                                      .blocking = pool.get_executor(),
                                                                      .build_client = nullptr});
  auto routes = std::make_shared<overlay::RouteRegistry>();
  valorant::register_agent_route(*routes, agents);
  overlay::testing::TestServer server(routes);
  const std::string code = server.code();
  overlay::Request request;
  request.method = "GET";
  request.target = fmt::format("/k/{}{}", code, overlay_engine::agent_icon_route(kJett));
  request.headers.add("Host", server.host());
  request.headers.add("Referer", fmt::format("http://{}/k/{}/o/w/valorant-0", server.host(), code));
  request.headers.add("Sec-Fetch-Site", "same-origin");
  request.headers.add("User-Agent", "Mozilla/5.0 OBS/30.0");
  for (auto _ : state) {
    overlay::Routed routed = overlay::handle_request(request, server.port, server.context);
    if (routed.response.status != 200) {
      state.SkipWithError("the icon was not served");
      return;
    }
    benchmark::DoNotOptimize(routed.response.file_request);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ValorantStoredAgentIconThroughGate);

}  // namespace
}  // namespace valorant_bench
