// The overlays' state with every kind's live content at its bounds, for the benchmarks of the
// pages' engine: a live's mix of events played first (chat and recent logs full, alerts, shows and
// hearts busy, games running), then every tally, jar, card queue and leaderboard board filled to
// its cap (the leaderboards read the program's statistics, full of the live's viewers).
#pragma once

#include "bench_mode.h"
#include "overlay_engine/engine.h"
#include "overlay_engine/leaderboard_source.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/stats_board.h"
#include "overlay_live/timed_queue.h"
#include "overlay_live_fixture.h"
#include "overlay_store/jar_state.h"
#include "stats/stats_store.h"
#include "top_boards/stats_leaderboards.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace trovalen::bench::engine_fixture {

using namespace trovalen::bench::live_fixture;

// The program's own source of the leaderboards (the statistics' boards, which keep their best
// rows ranked, read through the top boards' reader) over statistics where every viewer of the live
// liked and sent a gift: the boards of the live, the day and the week hold them all.
struct FullStatistics {
  // `viewers` likers and donors (fewer in a short run under sanitizers).
  explicit FullStatistics(std::size_t viewers) {
    for (std::size_t i = 0; i < viewers; ++i) {
      ZezaUser user;
      user.id = viewer_id(i);
      user.nick = "Viewer " + std::to_string(i);
      ZezaEvent like;
      like.user = user;
      like.kind = ZezaEventKind::Like{static_cast<std::uint32_t>(i * 7 + 1), i * 7 + 1};
      store->record_zeza_stats(like);
      ZezaEventKind::Gift rose{.gift_id = kRedGift,
                               .gift_name = "Rose",
                               .count = static_cast<std::uint32_t>(i * 3 + 1),
                               .diamonds = 1,
                               .streak_finished = true,
                               .streakable = true};
      ZezaEvent gift;
      gift.user = std::move(user);
      gift.kind = std::move(rose);
      store->record_zeza_stats(gift);
    }
  }

  DataFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStartMs);
  std::shared_ptr<stats::StatsStore> store = stats::StatsStore::load(folder.path, clock, clock).store;
};

// The cards each card overlay shows at most: the one on screen and the ones waiting.
inline void fill_card_queues(OverlaysState& state, const overlay_store::InstanceList& list, std::uint64_t now_ms) {
  state.live.with([&](LiveData& live) {
    for (const auto& overlay : list) {
      const auto kind = overlay.kind();
      if (kind != OverlayKind::score && kind != OverlayKind::tap_card && kind != OverlayKind::id_card) continue;
      const CardTiming timing{10, 0, 0};
      CardRequests& queue = card_queue_of(live, overlay.id, timing, state.hash_seed);
      for (std::size_t n = 0; n <= kMaxWaitingCards; ++n) {
        const overlay_store::Viewer viewer{viewer_id(n), "Viewer " + std::to_string(n), std::nullopt};
        (void)enqueue_card(queue, CardRequest{viewer, std::nullopt}, 10'000, now_ms);
      }
    }
  });
}

// The action feed's ring full of game actions, newest first, some taken and some refused.
inline void fill_action_rows(OverlaysState& state, std::uint64_t now_ms) {
  state.live.with([&](LiveData& live) {
    live.action_rows.clear();
    for (std::size_t n = 0; n < kMaxActionRows; ++n) {
      ActionRow row{.seq = kMaxActionRows - n,
                    .action = "Spawn zombie",
                    .game = "Survival",
                    .viewer = {viewer_id(n), "Viewer " + std::to_string(n), std::nullopt},
                    .status = n % 3 == 2 ? ActionStatus::failed : ActionStatus::ok,
                    .message = n % 3 == 2 ? std::optional<std::string>("Game closed") : std::nullopt,
                    .at_ms = now_ms - n * 100};
      live.action_rows.push_back(std::move(row));
    }
  });
}

// Each jar full of coins; each contest's tallies full (the battles' two tops, the throne's, the
// race's and the auction's board).
inline void fill_tallies_and_jars(OverlaysState& state, const overlay_store::InstanceList& list) {
  state.stores->state.jars->change([&](overlay_store::JarStates& jars) {
    for (const auto& overlay : list) {
      if (overlay.kind() != OverlayKind::jar) continue;
      overlay_store::JarState& jar = jars[overlay.id];
      jar.coins.clear();
      for (std::uint64_t n = 1; n <= overlay_store::kMaxJarCoins; ++n) jar.coins.push_back({jar.next + n, kRedGift});
      jar.next += overlay_store::kMaxJarCoins;
    }
  });
  state.stores->state.games->change([&](GameStates& games) {
    std::size_t first = 0;
    for (auto& [id, game] : games) {
      first += 1000;
      std::visit(
          [&](auto& running) {
            using Game = std::decay_t<decltype(running)>;
            if constexpr (std::is_same_v<Game, BattleState>) {
              running.tops.teams = {full_tally(first), full_tally(first + kMaxTallyEntries)};
            } else if constexpr (std::is_same_v<Game, ThroneState> || std::is_same_v<Game, RaceState> ||
                                 std::is_same_v<Game, AuctionState>) {
              running.tally = full_tally(first);
            }
          },
          game);
    }
  });
}

// The 100 overlays after a live's mix (500 events in a short run), then every bound filled.
struct BoundsFixture {
  BoundsFixture() : live(hundred_overlays()) {
    const overlay_store::InstanceList list = *live.state->instances();
    for (const ZezaEvent& event : live_mix(short_run() ? 500 : kMixEvents)) {
      live.clock->advance(30);
      overlays_on_zeza_event(*live.state, event, *live.clock);
    }
    fill_card_queues(*live.state, list, live.clock->now_ms());
    fill_action_rows(*live.state, live.clock->now_ms());
    fill_tallies_and_jars(*live.state, list);
  }
  // The first overlay of the kind.
  [[nodiscard]] static std::string overlay_of(OverlayKind kind) { return live_overlay_id(kind, 0); }

  LiveFixture live;
  FullStatistics statistics{short_run() ? 2'000 : kViewers};
  std::shared_ptr<const overlay_engine::LeaderboardSource> leaderboards =
      top_boards::stats_leaderboards(statistics.store);
};

}  // namespace trovalen::bench::engine_fixture
