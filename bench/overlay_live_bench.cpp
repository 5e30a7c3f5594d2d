// The overlays' live state at a busy live: the consumer's time per event over a mix of 10,000
// events (likes, chat lines, gift combos with their streaks, follows, shares) with 30 overlays of
// every kind and a word board full of 10,000 viewers, its mean and 99th percentile per event; and
// the overlay tick's time with 100 overlays after such a mix (chat and recent logs full, queues and
// games busy); and the rewrite of overlay-games.json with five running battles and every tally at
// its 500 entries.
#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "overlay_live/consumer.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"
#include "overlay_live/tick.h"
#include "overlay_live_fixture.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/instance.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/overlay_store_setup.h"
#include "overlay_store/store.h"
#include "overlay_store/word_boards.h"
#include "overlay_store/word_lists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace overlay_live_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;
using namespace trovalen::overlay_live;
using overlay_store::AuctionState;
using overlay_store::BattleState;
using overlay_store::GameStates;
using overlay_store::GameStatus;
using overlay_store::OverlayInstance;
using overlay_store::OverlayKind;
using overlay_store::RaceState;
using overlay_store::ThroneState;
using overlay_store::TimerState;

using namespace trovalen::bench::live_fixture;

// Each iteration sends the whole mix, 30 ms apart; every event is timed on its own. The state
// carries over from one iteration to the next, as a long live's does.
void BM_ConsumerEventMix(benchmark::State& state) {
  LiveFixture f;
  const std::vector<ZezaEvent> mix = live_mix(trovalen::bench::short_run() ? 500 : kMixEvents);
  std::vector<double> times_us;
  times_us.reserve(mix.size() * 4);
  for (auto _ : state) {
    for (const ZezaEvent& event : mix) {
      f.clock->advance(30);
      const auto start = std::chrono::steady_clock::now();
      overlays_on_zeza_event(*f.state, event, *f.clock);
      const auto end = std::chrono::steady_clock::now();
      times_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  const double total = std::accumulate(times_us.begin(), times_us.end(), 0.0);
  const std::size_t p99_at = times_us.size() * 99 / 100;
  std::nth_element(times_us.begin(), times_us.begin() + static_cast<std::ptrdiff_t>(p99_at), times_us.end());
  state.counters["mean_us"] = total / static_cast<double>(times_us.size());
  state.counters["p99_us"] = times_us[p99_at];
  state.SetItemsProcessed(static_cast<std::int64_t>(times_us.size()));
  const std::size_t board_size = f.state->stores->state.word_boards->with([](overlay_store::WordBoards& boards) {
    return boards.boards.empty() ? 0 : boards.boards.begin()->second.entries.size();
  });
  if (board_size != overlay_store::kMaxWordEntries) state.SkipWithError("the word board is not full");
}
BENCHMARK(BM_ConsumerEventMix)->Unit(benchmark::kMillisecond);

// Each tick comes 50 ms after the one before, as a live's does while queues and clocks run; the
// state is the one a 10,000-event mix left (the chat and recent logs full, alerts and cards
// waiting, games and timers running), and one like goes in between two ticks so that the pages'
// content keeps changing.
void BM_TickOverlays(benchmark::State& state) {
  LiveFixture f(hundred_overlays());
  const std::vector<ZezaEvent> mix = live_mix(trovalen::bench::short_run() ? 500 : kMixEvents);
  for (const ZezaEvent& event : mix) {
    f.clock->advance(30);
    overlays_on_zeza_event(*f.state, event, *f.clock);
  }
  const std::size_t chat_lines = f.state->live.with([](const LiveData& live) { return live.chat.lines.size(); });
  if (chat_lines != kChatLogLines) state.SkipWithError("the chat log is not full");
  std::vector<double> times_us;
  std::size_t next = 0;
  for (auto _ : state) {
    f.clock->advance(50);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tick_overlays(*f.state, nullptr));
    const auto end = std::chrono::steady_clock::now();
    times_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    state.PauseTiming();
    overlays_on_zeza_event(*f.state, mix[next++ % mix.size()], *f.clock);
    state.ResumeTiming();
  }
  if (times_us.empty()) return;
  const double total = std::accumulate(times_us.begin(), times_us.end(), 0.0);
  const std::size_t p99_at = times_us.size() * 99 / 100;
  std::nth_element(times_us.begin(), times_us.begin() + static_cast<std::ptrdiff_t>(p99_at), times_us.end());
  state.counters["mean_us"] = total / static_cast<double>(times_us.size());
  state.counters["p99_us"] = times_us[p99_at];
}
BENCHMARK(BM_TickOverlays)->Unit(benchmark::kMicrosecond);

// Five battles whose clocks run (the file is rewritten at every save while they do), both teams'
// tops full, beside a throne, a race and an auction with full tallies.
GameStates five_battles() {
  GameStates games;
  for (std::size_t b = 0; b < 5; ++b) {
    BattleState battle{.status = GameStatus::running};
    battle.clock.ends_at_ms = kStartMs + 180'000;
    battle.tops.teams = {full_tally(b * 1000), full_tally(b * 1000 + 500)};
    battle.scores.teams = {123'456, 654'321};
    games.insert_or_assign("battle-" + std::to_string(b), std::move(battle));
  }
  games.insert_or_assign("throne", ThroneState{.status = GameStatus::running, .tally = full_tally(10'000)});
  games.insert_or_assign("race", RaceState{.status = GameStatus::running, .tally = full_tally(20'000)});
  games.insert_or_assign("auction", AuctionState{.status = GameStatus::running, .tally = full_tally(30'000)});
  return games;
}

void BM_GamesFileRewrite(benchmark::State& state) {
  DataFolder data;
  overlay_store::GamesStore store(data.path / std::string(overlay_store::kGamesFileName), five_battles());
  std::uint64_t now = kStartMs;
  for (auto _ : state) {
    if (auto saved = overlay_store::save_games_file(store, now += 1000); !saved)
      state.SkipWithError(saved.error().c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(store.path()));
}
// The write waits for the disk: wall time is what counts.
BENCHMARK(BM_GamesFileRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rewrite's steps one by one, to tell where its time goes: the copy taken under the games'
// lock (clocks frozen), its pretty text written after, and the atomic write of that text.
void BM_GamesFileRewriteCopy(benchmark::State& state) {
  const GameStates games = five_battles();
  std::uint64_t now = kStartMs;
  for (auto _ : state) benchmark::DoNotOptimize(overlay_store::stored_games(games, now += 1000));
}
BENCHMARK(BM_GamesFileRewriteCopy)->Unit(benchmark::kMillisecond);

void BM_GamesFileRewriteText(benchmark::State& state) {
  const overlay_store::StoredGames games = overlay_store::stored_games(five_battles(), kStartMs);
  for (auto _ : state) benchmark::DoNotOptimize(overlay_store::games_file_text(games));
}
BENCHMARK(BM_GamesFileRewriteText)->Unit(benchmark::kMillisecond);

void BM_GamesFileRewriteWrite(benchmark::State& state) {
  DataFolder data;
  const fs::path path = data.path / std::string(overlay_store::kGamesFileName);
  // Two texts in turn, as the frozen clocks make each rewrite differ from the file it replaces.
  const std::string texts[] = {
      overlay_store::games_file_text(overlay_store::stored_games(five_battles(), kStartMs)),
      overlay_store::games_file_text(overlay_store::stored_games(five_battles(), kStartMs + 1000))};
  std::size_t turn = 0;
  for (auto _ : state) {
    if (!jsonfile::save_json_file(path, texts[turn++ % 2])) state.SkipWithError("not written");
  }
}
BENCHMARK(BM_GamesFileRewriteWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace overlay_live_bench
