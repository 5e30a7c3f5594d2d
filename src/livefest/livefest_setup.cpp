#include "livefest/livefest_setup.h"

#include "async/runtime.h"
#include "async/spawn_blocking.h"
#include "base/ui_events.h"
#include "gifts/catalogue.h"
#include "livefest/fest_commands.h"
#include "livefest/fest_live.h"
#include "livefest/fest_store.h"
#include "livefest/fest_stream.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

namespace trovalen::livefest {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> livefest_writer_task(std::shared_ptr<ZezaFest> fest, asio::any_io_executor blocking,
                                           std::chrono::milliseconds period, async::CancellationToken token) {
  auto marked = fest->marked.subscribe();
  // What changed before this task began (the subscription sees only later marks).
  bool pending = fest->with_data([](const FestData& d) { return d.dirty; });
  for (;;) {
    if (!std::exchange(pending, false)) {
      std::optional<bool> woken = co_await async::run_until_cancelled(token, marked.changed());
      if (!woken || !*woken) co_return;
    }
    // The gifts counted meanwhile go with this write.
    if (!co_await async::sleep_for(token, period)) co_return;
    auto save = [fest] { fest->save_if_changed(); };
    co_await async::spawn_blocking(blocking, std::move(save));
  }
}

namespace {

asio::awaitable<void> send_changes(std::shared_ptr<ZezaFest> fest, async::ChangeSignal::Subscriber changes,
                                   UiEvents& ui, asio::any_io_executor blocking, std::chrono::milliseconds interval,
                                   async::CancellationToken token) {
  for (;;) {
    std::optional<bool> woken = co_await async::run_until_cancelled(token, changes.changed());
    if (!woken || !*woken) co_return;
    auto emit = [fest, &ui] { emit_or_log(ui, "livefest_changed", snapshot_json(fest->snapshot())); };
    co_await async::spawn_blocking(blocking, std::move(emit));
    if (!co_await async::sleep_for(token, interval)) co_return;
  }
}

}  // namespace

asio::awaitable<void> livefest_events_task(std::shared_ptr<ZezaFest> fest, UiEvents& ui, asio::any_io_executor blocking,
                                           std::chrono::milliseconds interval, async::CancellationToken token) {
  // Subscribed now, not when the task first runs: no change made meanwhile is missed.
  auto changes = fest->changed.subscribe();
  return send_changes(std::move(fest), std::move(changes), ui, std::move(blocking), interval, std::move(token));
}

std::shared_ptr<ZezaFest> setup_livefest(StartupContext& ctx, std::shared_ptr<const gifts::GiftCatalogue> gifts) {
  FestOptions options;
  if (gifts) {
    options.gift_info = [gifts](std::uint64_t id) -> std::optional<std::pair<std::string, std::uint32_t>> {
      return gifts->entries.with([id](const gifts::GiftEntries& entries) {
        auto it = entries.find(id);
        if (it == entries.end()) return std::optional<std::pair<std::string, std::uint32_t>>();
        return std::optional(std::pair(it->second.name, it->second.diamonds));
      });
    };
  }
  options.clock = ctx.clock;
  options.day_clock = ctx.day_clock;
  LoadedFest loaded = load_livefest(ctx.data_folder, std::move(options));
  if (loaded.warning) ctx.warn(std::move(*loaded.warning));
  std::shared_ptr<ZezaFest> fest = std::move(loaded.fest);
  if (ctx.runtime) {
    ctx.runtime->spawn(livefest_writer_task(fest, ctx.runtime->blocking_pool(), 3s, ctx.token));
    if (ctx.ui) {
      ctx.runtime->spawn(livefest_events_task(fest, *ctx.ui, ctx.runtime->blocking_pool(), 250ms, ctx.token));
    }
  }
  // After every other store: what the last events changed is written.
  ctx.exit.add_step(ExitPass::last, 0, [fest] { fest->save_if_changed(); });
  add_livefest_step(*ctx.live, fest);
  register_livefest_commands(ctx.commands, fest);
  if (ctx.overlay_routes) register_livefest_routes(*ctx.overlay_routes, fest);
  return fest;
}

}  // namespace trovalen::livefest
