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

constexpr std::uint64_t kStartMs = 1'765'000'000'000;
constexpr std::size_t kMixEvents = 10'000;
constexpr std::size_t kViewers = 20'000;
constexpr std::uint64_t kRedGift = 5655;
constexpr std::uint64_t kBlueGift = 5269;
constexpr std::string_view kBoardWords = "gg, let's go";

using trovalen::bench::DataFolder;

std::string viewer_id(std::size_t i) { return "viewer-" + std::to_string(i); }

// An overlay of the kind, its settings as `edit` leaves them.
template <class Settings = void, class Edit = int>
OverlayInstance live_overlay(OverlayKind kind, std::size_t n, Edit edit = {}) {
  OverlayInstance overlay = overlay_store::new_overlay_instance(kind, "", kStartMs);
  overlay.id = std::string(overlay_store::enum_name(kind)) + "-" + std::to_string(n);
  if constexpr (!std::is_void_v<Settings>) edit(*overlay.settings.template get_if<Settings>());
  return overlay;
}

// One overlay of every kind and a second alerts, jar, goal, battle and timer: 30 overlays, each
// set so that the mix reaches it (shares alert, the games never end, the timer gains time).
overlay_store::InstanceList thirty_overlays() {
  overlay_store::InstanceList list;
  for (std::size_t k = 0; k < overlay_store::kKindCount; ++k) {
    const auto kind = static_cast<OverlayKind>(k);
    switch (kind) {
      case OverlayKind::alerts:
        list.push_back(live_overlay<overlay_store::AlertsSettings>(
            kind, 0, [](overlay_store::AlertsSettings& alerts) { alerts.share.enabled = true; }));
        break;
      case OverlayKind::word_board:
        list.push_back(live_overlay<overlay_store::WordBoardSettings>(
            kind, 0, [](overlay_store::WordBoardSettings& board) { board.words = kBoardWords; }));
        break;
      case OverlayKind::goal_bar:
        list.push_back(live_overlay<overlay_store::GoalSettings>(kind, 0, [](overlay_store::GoalSettings& goal) {
          goal.target = 5000;
          goal.on_reach = overlay_store::GoalOnReach::loop;
        }));
        break;
      case OverlayKind::battle:
        list.push_back(live_overlay<overlay_store::BattleSettings>(
            kind, 0, [](overlay_store::BattleSettings& battle) { battle.goal = 1'000'000'000'000; }));
        break;
      case OverlayKind::race:
        list.push_back(live_overlay<overlay_store::RaceSettings>(
            kind, 0, [](overlay_store::RaceSettings& race) { race.finish_coins = 1'000'000'000'000; }));
        break;
      case OverlayKind::timer:
        list.push_back(live_overlay<overlay_store::TimerSettings>(kind, 0, [](overlay_store::TimerSettings& timer) {
          timer.follow_s = 10;
          timer.share_s = 5;
          timer.likes_s = 1;
        }));
        break;
      default: list.push_back(live_overlay(kind, 0));
    }
  }
  list.push_back(live_overlay(OverlayKind::alerts, 1));
  list.push_back(live_overlay(OverlayKind::jar, 1));
  list.push_back(
      live_overlay<overlay_store::GoalSettings>(OverlayKind::goal_bar, 1, [](overlay_store::GoalSettings& goal) {
        goal.metric.tag = overlay_store::GoalMetric::Tag::diamonds;
        goal.target = 1'000'000;
      }));
  list.push_back(live_overlay<overlay_store::BattleSettings>(
      OverlayKind::battle, 1, [](overlay_store::BattleSettings& battle) { battle.goal = 1'000'000'000'000; }));
  list.push_back(live_overlay(OverlayKind::timer, 1));
  return list;
}

// The word board's round full of viewers with distinct totals, counted under its word list.
overlay_store::WordState full_board() {
  overlay_store::WordState board;
  board.key = overlay_store::join_word_keys(overlay_store::word_list_keys(kBoardWords));
  for (std::size_t i = 0; i < overlay_store::kMaxWordEntries; ++i)
    board.entries.push_back({viewer_id(i), "Viewer " + std::to_string(i), std::nullopt, i + 1, i + 1});
  board.seq = overlay_store::kMaxWordEntries;
  overlay_store::rebuild_word_index(board);
  return board;
}

// The games running as the live goes on: battles, throne, race, auction and timers started.
GameStates running_games(const overlay_store::InstanceList& list) {
  GameStates games;
  for (const auto& overlay : list) {
    switch (overlay.kind()) {
      case OverlayKind::battle: games.insert_or_assign(overlay.id, BattleState{.status = GameStatus::running}); break;
      case OverlayKind::throne: games.insert_or_assign(overlay.id, ThroneState{.status = GameStatus::running}); break;
      case OverlayKind::race: games.insert_or_assign(overlay.id, RaceState{.status = GameStatus::running}); break;
      case OverlayKind::auction: {
        AuctionState auction{.status = GameStatus::running};
        auction.clock.ends_at_ms = kStartMs + 30ull * 24 * 3600 * 1000;
        games.insert_or_assign(overlay.id, auction);
        break;
      }
      case OverlayKind::timer: {
        TimerState timer{.status = GameStatus::running};
        timer.clock.ends_at_ms = kStartMs + 3600 * 1000;
        games.insert_or_assign(overlay.id, timer);
        break;
      }
      default: break;
    }
  }
  return games;
}

// The overlays' state with the overlays (by default the 30), the running games and the full word
// board.
struct LiveFixture {
  explicit LiveFixture(overlay_store::InstanceList list = thirty_overlays()) {
    auto stores = std::make_shared<overlay_store::OverlayStores>();
    stores->state.games =
        std::make_shared<overlay_store::GamesStore>(data.path / "overlay-games.json", running_games(list));
    overlay_store::WordBoards boards;
    for (const auto& overlay : list) {
      if (overlay.kind() == OverlayKind::word_board) boards.boards[overlay.id] = full_board();
    }
    stores->state.word_boards =
        std::make_shared<overlay_store::WordBoardStore>(data.path / "word-boards.json", std::move(boards));
    stores->instances =
        std::make_shared<overlay_store::OverlayInstanceStore>(data.path / "overlays.json", std::move(list), false);
    stores->state.goals = std::make_shared<overlay_store::GoalsStore>(data.path / "goals.json", overlay_store::Goals{});
    stores->state.jars =
        std::make_shared<overlay_store::JarsStore>(data.path / "jars.json", overlay_store::JarStates{});
    state = std::make_shared<OverlaysState>(stores, clock, 0x5eed);
  }

  DataFolder data;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStartMs);
  std::shared_ptr<OverlaysState> state;
};

ZezaEvent mix_event(ZezaEventKind kind, std::size_t viewer) {
  ZezaEvent event;
  event.kind = std::move(kind);
  event.user = ZezaUser{.id = viewer_id(viewer), .nick = "Viewer " + std::to_string(viewer)};
  return event;
}

// A live's mix, the same at every run: 40 % likes, 30 % chat lines (half of them with the board's
// words), 20 % gifts (combos of one to five parts, the last ending the streak), 5 % follows, 5 %
// shares, from 20,000 viewers.
std::vector<ZezaEvent> live_mix(std::size_t count) {
  std::mt19937_64 random(42);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  static const std::string_view kChats[] = {"gg",           "GG les gars",       "salut tout le monde",
                                            "let's go !!!", "c'est quoi ce jeu", "gg gg gg",
                                            "bonne soirée", "Let's GO gg"};
  static const std::uint64_t kGifts[] = {kRedGift, kBlueGift, 5655, 1, 5760};
  std::vector<ZezaEvent> mix;
  mix.reserve(count);
  std::uint64_t like_total = 0;
  while (mix.size() < count) {
    const std::size_t viewer = below(kViewers);
    const std::size_t roll = below(100);
    if (roll < 40) {
      const auto likes = static_cast<std::uint32_t>(1 + below(15));
      like_total += likes;
      mix.push_back(mix_event(ZezaEventKind::Like{likes, like_total}, viewer));
    } else if (roll < 70) {
      mix.push_back(mix_event(ZezaEventKind::Chat{std::string(kChats[below(std::size(kChats))])}, viewer));
    } else if (roll < 90) {
      const std::uint64_t gift_id = kGifts[below(std::size(kGifts))];
      const std::size_t parts = 1 + below(5);
      for (std::size_t part = 1; part <= parts && mix.size() < count; ++part) {
        ZezaEventKind::Gift gift{.gift_id = gift_id,
                                 .gift_name = "Cadeau " + std::to_string(gift_id),
                                 .count = static_cast<std::uint32_t>(part),
                                 .diamonds = gift_id == 1 ? 1u : 5u,
                                 .streak_finished = part == parts,
                                 .streakable = true};
        mix.push_back(mix_event(std::move(gift), viewer));
      }
    } else if (roll < 95) {
      mix.push_back(mix_event(ZezaEventKind::Follow{}, viewer));
    } else {
      mix.push_back(mix_event(ZezaEventKind::Share{}, viewer));
    }
  }
  return mix;
}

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

// The 30 overlays and 70 more, the kinds in turn: 100 overlays.
overlay_store::InstanceList hundred_overlays() {
  overlay_store::InstanceList list = thirty_overlays();
  for (std::size_t n = 0; list.size() < 100; ++n) {
    list.push_back(live_overlay(static_cast<OverlayKind>(n % overlay_store::kKindCount), 100 + n));
  }
  return list;
}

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

// A tally at its 500 entries.
overlay_store::Tally full_tally(std::size_t first_viewer) {
  overlay_store::Tally tally;
  for (std::size_t i = 0; i < kMaxTallyEntries; ++i) {
    const std::size_t n = first_viewer + i;
    add_to_tally(tally, {viewer_id(n), "Viewer " + std::to_string(n), std::nullopt}, n + 1, kStartMs + n);
  }
  return tally;
}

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
