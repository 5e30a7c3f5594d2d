// The statistics at start-up. `setup_stats` loads the boards (zeza.json and the week's day
// files), registers the boards' live consumer and the statistics commands, writes the boards and
// the lives history at exit, and starts the statistics saver (the statistics and the history
// every 5 seconds while they have something to write; the points join it with
// `stats_saver->add`). `setup_viewer_profiles` loads the viewer profiles, fills the newest live's
// seen viewers from them, registers their consumers and exit saves, and starts the visits saver
// (the profiles every 5 seconds while they have something to write; the taps join it). Each store
// wakes its saver through its `saver_wake` hook.
#pragma once

#include "stats/stats_store.h"
#include "stats/store_saver.h"
#include "stats/viewer_profiles.h"

#include <chrono>
#include <memory>

namespace trovalen {
class LiveConsumers;
struct StartupContext;
}  // namespace trovalen
namespace trovalen::history {
class HistoryStore;
}

namespace trovalen::stats {

// The time between two passes of each saver (its longest rest while nothing waits is
// kMaxSaverRest).
inline constexpr std::chrono::milliseconds kSaverPeriod{5000};

struct StatsSetup {
  std::shared_ptr<StatsStore> store;
  std::shared_ptr<PeriodicSaver> stats_saver;
};

struct ProfilesSetup {
  std::shared_ptr<ViewerProfiles> profiles;
  std::shared_ptr<PeriodicSaver> visits_saver;
};

// The boards' reaction to the live: every real event, and a new live's carry-over decision.
void add_statistics_consumer(LiveConsumers& live, std::shared_ptr<StatsStore> stats);
// The profiles' reaction: every real event of a viewer, the visits closed when the connection
// drops (a disconnection event) or pauses (idle, reconnecting, waiting), a new live.
void add_profiles_consumers(LiveConsumers& live, std::shared_ptr<ViewerProfiles> profiles);

// Starts the loads of the boards and of the viewer profiles ahead of their setups (they depend on
// nothing else); the setups below take them.
void start_stats_loads(StartupContext& ctx);

[[nodiscard]] StatsSetup setup_stats(StartupContext& ctx, std::shared_ptr<history::HistoryStore> history,
                                     std::chrono::milliseconds saver_period = kSaverPeriod,
                                     std::chrono::milliseconds saver_rest = kMaxSaverRest);

[[nodiscard]] ProfilesSetup setup_viewer_profiles(StartupContext& ctx, std::shared_ptr<history::HistoryStore> history,
                                                  std::chrono::milliseconds saver_period = kSaverPeriod,
                                                  std::chrono::milliseconds saver_rest = kMaxSaverRest);

}  // namespace trovalen::stats
