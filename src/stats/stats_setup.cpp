#include "stats/stats_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "history/history_store.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "stats/stats_commands.h"

namespace trovalen::stats {
namespace {

namespace asio = boost::asio;

constexpr auto stats_setup_log = logging::logger<"trovalen_app">;

asio::awaitable<void> run_saver(std::shared_ptr<PeriodicSaver> saver, asio::any_io_executor blocking,
                                std::chrono::milliseconds period, async::CancellationToken token,
                                std::function<std::chrono::milliseconds()> longest_rest) {
  co_await saver->run(std::move(blocking), period, std::move(token), std::move(longest_rest));
}

void start_saver(StartupContext& ctx, const std::shared_ptr<PeriodicSaver>& saver, std::chrono::milliseconds period,
                 std::chrono::milliseconds rest) {
  if (ctx.runtime == nullptr) return;
  // The day checks of a pass run when the local day turns, even when nothing else wakes the saver.
  auto longest_rest = [clock = ctx.clock, days = ctx.day_clock, rest] {
    return until_next_day(*clock, days.get(), rest);
  };
  ctx.runtime->spawn(run_saver(saver, ctx.runtime->blocking_pool(), period, ctx.token, std::move(longest_rest)));
}

// Wakes `saver` (when it still exists) from a store's hook.
std::function<void()> waker(const std::shared_ptr<PeriodicSaver>& saver) {
  return [weak = std::weak_ptr<PeriodicSaver>(saver)] {
    if (auto kept = weak.lock()) kept->wake();
  };
}

}  // namespace

namespace {

constexpr std::string_view kStatsLoad = "stats";
constexpr std::string_view kProfilesLoad = "viewer-profiles";

std::function<StatsStore::Loaded()> stats_load(const StartupContext& ctx) {
  return [folder = ctx.data_folder, clock = ctx.clock, day_clock = ctx.day_clock,
          warnings = std::weak_ptr<StartupWarnings>(ctx.warnings)] {
    // Day files found damaged after start-up join the start-up warnings the interface takes.
    return StatsStore::load(folder, clock, day_clock, [warnings](std::string notice) {
      if (auto list = warnings.lock()) list->with([&](auto& texts) { texts.push_back(std::move(notice)); });
    });
  };
}

std::function<ViewerProfiles::Loaded()> profiles_load(const StartupContext& ctx) {
  return [path = ctx.data_folder / "viewer-profiles.json", clock = ctx.clock] {
    return ViewerProfiles::load(path, clock);
  };
}

}  // namespace

void start_stats_loads(StartupContext& ctx) {
  ctx.early_loads->start(std::string(kStatsLoad), ctx.runtime, stats_load(ctx));
  ctx.early_loads->start(std::string(kProfilesLoad), ctx.runtime, profiles_load(ctx));
}

StatsSetup setup_stats(StartupContext& ctx, std::shared_ptr<history::HistoryStore> history,
                       std::chrono::milliseconds saver_period, std::chrono::milliseconds saver_rest) {
  auto loaded = ctx.early_loads->take(kStatsLoad, stats_load(ctx));
  for (std::string& notice : loaded.notices) ctx.warn(std::move(notice));
  std::shared_ptr<StatsStore> store = loaded.store;
  add_statistics_consumer(*ctx.live, store);
  register_stats_commands(ctx.commands, StatsCommandDeps{store, history, ctx.day_clock});

  std::weak_ptr<StatsStore> weak = store;
  ctx.exit.add_store_save(exit_slots::stats, [weak]() -> SaveResult {
    if (auto stats = weak.lock()) return stats->save_zeza_stats(true);
    return {};
  });

  auto saver = std::make_shared<PeriodicSaver>("stats flush task failed: ");
  // The day check writes nothing: the saver's rest ends when the day turns.
  saver->add({saver_position::stats_day,
              "",
              [weak] {
                if (auto stats = weak.lock()) stats->check_day_change();
              },
              {},
              [] { return false; }});
  saver->add({saver_position::statistics,
              "des statistiques",
              {},
              [weak]() -> SaverResult {
                if (auto stats = weak.lock()) return stats->save_zeza_stats();
                return {};
              },
              [weak] {
                auto stats = weak.lock();
                return stats && stats->has_pending();
              }});
  store->saver_wake.hook.set(waker(saver));
  if (history) {
    std::weak_ptr<history::HistoryStore> weak_history = history;
    saver->add({saver_position::history,
                "de l'historique des lives",
                {},
                [weak_history]() -> SaverResult {
                  if (auto lives = weak_history.lock()) return lives->save_zeza_history();
                  return {};
                },
                [weak_history] {
                  auto lives = weak_history.lock();
                  return lives && lives->has_pending();
                }});
    history->saver_wake.hook.set(waker(saver));
  }
  start_saver(ctx, saver, saver_period, saver_rest);
  ctx.keep(store);
  ctx.keep(saver);
  return StatsSetup{store, saver};
}

ProfilesSetup setup_viewer_profiles(StartupContext& ctx, std::shared_ptr<history::HistoryStore> history,
                                    std::chrono::milliseconds saver_period, std::chrono::milliseconds saver_rest) {
  auto loaded = ctx.early_loads->take(kProfilesLoad, profiles_load(ctx));
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  std::shared_ptr<ViewerProfiles> profiles = loaded.profiles;
  if (history) {
    if (auto filled = history->backfill_seen_viewers(profiles->seen_spans())) {
      stats_setup_log().info("historique : {} spectateurs vus repris des profils pour le live {}", filled->second,
                             filled->first);
    }
  }
  add_profiles_consumers(*ctx.live, profiles);

  std::weak_ptr<ViewerProfiles> weak = profiles;
  ctx.exit.add_store_save(exit_slots::viewer_profiles, [weak]() -> SaveResult {
    auto stored = weak.lock();
    if (!stored) return {};
    // The visits end with the program (a start lets go of those a log gives back): closed here,
    // they are credited into the file and none is left in its log.
    stored->close_visits();
    return stored->save_viewer_profiles(true);
  });
  auto saver = std::make_shared<PeriodicSaver>("tracking flush task failed: ");
  saver->add({saver_position::viewer_profiles,
              "des visites des spectateurs",
              {},
              [weak]() -> SaverResult {
                if (auto stored = weak.lock()) return stored->save_viewer_profiles(false);
                return {};
              },
              [weak] {
                auto stored = weak.lock();
                return stored && stored->has_pending();
              }});
  profiles->saver_wake.hook.set(waker(saver));
  start_saver(ctx, saver, saver_period, saver_rest);
  ctx.keep(profiles);
  ctx.keep(saver);
  return ProfilesSetup{profiles, saver};
}

}  // namespace trovalen::stats
