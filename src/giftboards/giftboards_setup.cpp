#include "giftboards/giftboards_setup.h"

#include "async/runtime.h"
#include "async/spawn_blocking.h"
#include "base/json.h"
#include "base/ui_events.h"
#include "giftboards/board_stream.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_commands.h"
#include "overlay/route_registry.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

#include <mutex>

namespace trovalen::giftboards {

using namespace std::chrono_literals;

void flush_tallies(GiftBoardsState& state, bool force) {
  std::lock_guard pass(state.pass_lock);
  std::filesystem::path base;
  change_log::FoldPolicy policy;
  const std::uint64_t now = state.clock->now_ms();
  PendingCopies copies = state.tallies.with([&](TallyState& tallies) {
    base = tallies.base;
    policy = tallies.fold_policy;
    return take_pending_copies(tallies, now, force);
  });
  if (copies.empty()) return;
  FailedWrites failed = write_pending(base, copies, policy, now);
  const bool any_failed = !failed.empty();
  state.tallies.with([&](TallyState& tallies) { mark_failed(tallies, std::move(copies), std::move(failed)); });
  if (any_failed) state.tallies_marked.notify();
}

boost::asio::awaitable<void> tally_writer_task(std::shared_ptr<GiftBoardsState> state,
                                               boost::asio::any_io_executor blocking, std::chrono::milliseconds period,
                                               async::CancellationToken token) {
  auto marked = state->tallies_marked.subscribe();
  for (bool first = true;; first = false) {
    if (!first) {
      // Marks made during the last pass (a failed write's among them) wake this wait at once.
      std::optional<bool> woken = co_await async::run_until_cancelled(token, marked.changed());
      if (!woken || !*woken) co_return;
    }
    // The gifts counted meanwhile are written by this pass: at most one pass per period.
    if (!co_await async::sleep_for(token, period)) co_return;
    auto pass = [state] { flush_tallies(*state); };
    co_await async::spawn_blocking(blocking, std::move(pass));
  }
}

namespace {

constexpr std::string_view kGiftBoardsLoad = "gift-boards";

std::function<LoadedGiftBoards()> gift_boards_load(const StartupContext& ctx) {
  return [folder = ctx.data_folder, clock = ctx.clock, day_clock = ctx.day_clock] {
    return load_gift_boards(folder, clock, day_clock);
  };
}

}  // namespace

void start_gift_boards_load(StartupContext& ctx) {
  ctx.early_loads->start(std::string(kGiftBoardsLoad), ctx.runtime, gift_boards_load(ctx));
}

std::shared_ptr<GiftBoardsState> setup_gift_boards(StartupContext& ctx) {
  LoadedGiftBoards loaded = ctx.early_loads->take(kGiftBoardsLoad, gift_boards_load(ctx));
  for (std::string& warning : loaded.warnings) ctx.warn(std::move(warning));
  std::shared_ptr<GiftBoardsState> state = std::move(loaded.state);
  if (UiEvents* ui = ctx.ui) {
    state->on_saved.set(
        [ui](const BoardsFile& file) { emit_or_log(*ui, "gift_boards_changed", boards_file_json(file)); });
  }
  if (ctx.runtime) ctx.runtime->spawn(tally_writer_task(state, ctx.runtime->blocking_pool(), 3s, ctx.token));
  // The gifts counted since the last pass are written at exit too, the end of a live included.
  ctx.exit.add_store_step(exit_slots::gift_tallies, [state] { flush_tallies(*state, true); });
  add_gift_boards_feed(*ctx.live, state);
  register_gift_board_commands(ctx.commands, state);
  if (ctx.overlay_routes) register_gift_board_routes(*ctx.overlay_routes, state);
  return state;
}

}  // namespace trovalen::giftboards
