#include "irl_display/irl_display_commands.h"

#include "async/spawn_blocking.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "irl_display/irl_display.h"

#include <boost/json/array.hpp>

namespace trovalen::irl_display {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

// The work waits for the shell's window calls and writes the preferences: on the blocking pool.
template <class F>
asio::awaitable<Json> on_pool(CommandContext& ctx, std::shared_ptr<IrlDisplay> irl, F work) {
  auto job = [irl = std::move(irl), work = std::move(work)]() -> std::expected<IrlStatus, std::string> {
    return work(*irl);
  };
  std::expected<IrlStatus, std::string> done = co_await async::spawn_blocking(ctx.blocking, std::move(job));
  if (!done) throw CommandError(done.error());
  co_return status_to_json(*done);
}

}  // namespace

void register_irl_display_commands(commands::CommandTable& table, std::shared_ptr<IrlDisplay> irl,
                                   std::optional<std::filesystem::path> resource_dir) {
  (void)resource_dir;
  table.add("irl_status", [irl](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    co_return co_await on_pool(ctx, irl, [](IrlDisplay& d) -> std::expected<IrlStatus, std::string> {
      return d.build_status();
    });
  });
  table.add("irl_set_on", [irl](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const bool on = commands::arg<bool>(args, "on");
    co_return co_await on_pool(ctx, irl, [on](IrlDisplay& d) { return d.open(on); });
  });
  table.add("irl_set_monitor", [irl](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const auto monitor = commands::arg<std::uint64_t>(args, "monitor");
    co_return co_await on_pool(ctx, irl, [monitor](IrlDisplay& d) { return d.set_monitor(monitor); });
  });
  table.add("irl_wipe", [irl](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    co_return co_await on_pool(ctx, irl, [](IrlDisplay& d) { return d.wipe(); });
  });
  table.add("irl_monitors", [irl](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    auto job = [irl] {
      bj::array out;
      for (const MonitorInfo& m : irl->monitors()) out.push_back(monitor_to_json(m));
      return out;
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
  });
}

}  // namespace trovalen::irl_display
