#include "overlay_store/state_writer.h"

#include "async/runtime.h"
#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/logging.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

#include <algorithm>
#include <utility>

namespace trovalen::overlay_store {
namespace {

namespace asio = boost::asio;

constexpr auto state_writer_log = logging::logger<"trovalen_app::overlays_v2::state">;

}  // namespace

void OverlayStateFiles::add(StateFileOrder order, Save save, std::function<bool()> rewrite_anyway) {
  auto place = std::upper_bound(entries_.begin(), entries_.end(), order,
                                [](StateFileOrder wanted, const Entry& entry) { return wanted < entry.order; });
  entries_.insert(place, Entry{order, std::move(save), std::move(rewrite_anyway)});
}

OverlayStateFiles::SaveResult OverlayStateFiles::serialize(std::uint64_t now_ms) const {
  SaveResult first;
  for (const auto& entry : entries_) {
    auto saved = entry.save(now_ms);
    if (!saved && first) first = std::move(saved);
  }
  return first;
}

bool OverlayStateFiles::rewrite_due() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const Entry& entry) { return entry.rewrite_anyway && entry.rewrite_anyway(); });
}

void add_jars_and_games(OverlayStateFiles& files, std::shared_ptr<JarsStore> jars, std::shared_ptr<GamesStore> games) {
  files.add(StateFileOrder::jars, [jars](std::uint64_t) { return save_jars_file(*jars); });
  files.add(
      StateFileOrder::games, [games](std::uint64_t now_ms) { return save_games_file(*games, now_ms); },
      [games] { return has_running_game_clocks(*games); });
}

asio::awaitable<void> overlay_state_saver_task(std::shared_ptr<OverlayStateFiles> files, std::shared_ptr<Clock> clock,
                                               async::CancellationToken token, asio::any_io_executor blocking,
                                               std::chrono::milliseconds interval) {
  auto changes = files->changes().subscribe();
  // A failure is logged once until a save succeeds again; a failed store is tried again at the
  // next interval without waiting for another change.
  bool warned = false;
  bool retry = false;
  // The first round writes what changed before the subscription (nothing, at start-up).
  for (bool first = true;; first = false) {
    if (!first && !retry && !files->rewrite_due()) {
      auto changed = co_await async::run_until_cancelled(token, changes.changed());
      if (!changed || !*changed) co_return;
    }
    // Changes that come meanwhile are written by this save: at most one save per interval.
    if (!co_await async::sleep_for(token, interval)) co_return;
    auto write = [files, clock] { return serialize_overlay_state_files(*files, clock->now_ms()); };
    auto saved = co_await async::spawn_blocking(blocking, std::move(write));
    retry = !saved;
    if (saved) {
      warned = false;
    } else if (!std::exchange(warned, true)) {
      state_writer_log().warn("enregistrement des objectifs, des bocaux ou des jeux impossible : {}", saved.error());
    }
  }
}

OverlayStateStores setup_overlay_state_files(StartupContext& ctx, std::shared_ptr<OverlayStateFiles> files,
                                             std::shared_ptr<GoalsStore> goals,
                                             std::chrono::milliseconds save_interval) {
  if (goals) {
    files->add(StateFileOrder::goals, [goals](std::uint64_t) { return goals->save_if_changed(); });
  }
  auto jars = load_jars(ctx.data_folder, files->changes());
  if (jars.notice) ctx.warn(std::move(*jars.notice));
  auto games = load_games(ctx.data_folder, ctx.clock->now_ms(), files->changes());
  if (games.notice) ctx.warn(std::move(*games.notice));
  add_jars_and_games(*files, jars.store, games.store);
  auto word_boards = load_word_boards(ctx.data_folder, files->changes());
  if (word_boards.notice) ctx.warn(std::move(*word_boards.notice));
  files->add(StateFileOrder::word_boards,
             [boards = word_boards.store](std::uint64_t) { return boards->save_if_changed(); });

  // The live's last changes are written at exit, each file in its own slot.
  if (goals) {
    ctx.exit.add_store_save(exit_slots::overlay_goals, [handle = std::weak_ptr(goals)]() -> SaveResult {
      if (auto store = handle.lock()) return store->save_if_changed();
      return {};
    });
  }
  ctx.exit.add_store_save(exit_slots::overlay_jars, [handle = std::weak_ptr(jars.store)]() -> SaveResult {
    if (auto store = handle.lock()) return save_jars_file(*store);
    return {};
  });
  ctx.exit.add_store_save(exit_slots::overlay_games,
                          [handle = std::weak_ptr(games.store), clock = ctx.clock]() -> SaveResult {
                            if (auto store = handle.lock()) return save_games_file(*store, clock->now_ms());
                            return {};
                          });
  ctx.exit.add_store_save(exit_slots::overlay_goals, [handle = std::weak_ptr(word_boards.store)]() -> SaveResult {
    if (auto store = handle.lock()) return store->save_if_changed();
    return {};
  });
  if (ctx.runtime != nullptr) {
    ctx.runtime->spawn(
        overlay_state_saver_task(files, ctx.clock, ctx.token, ctx.runtime->blocking_pool(), save_interval));
  }
  OverlayStateStores stores{goals, jars.store, games.store, word_boards.store, files};
  ctx.keep(stores.jars);
  ctx.keep(stores.games);
  ctx.keep(stores.word_boards);
  ctx.keep(stores.files);
  return stores;
}

}  // namespace trovalen::overlay_store
