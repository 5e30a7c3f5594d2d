#include "commands/settings_commands.h"

#include "app/app_state.h"
#include "async/spawn_blocking.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "settings.h"

#include <boost/json/array.hpp>

namespace trovalen::commands {
namespace {

namespace asio = boost::asio;

// Changes one setting with the store's change pattern; the file write runs on the blocking pool.
// (Callables are named locals, never temporaries inside a co_await expression: GCC 12 can
// destroy such temporaries twice.)
asio::awaitable<Json> change_setting(CommandContext& ctx, std::function<void(AppSettings&)> change) {
  auto store = ctx.app().settings;
  auto work = [store, change] { return store->update(change); };
  auto changed = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  if (!changed) throw CommandError(changed.error());
  co_return json::to_json(settings_view(*changed));
}

asio::awaitable<Json> set_flag(CommandContext& ctx, const boost::json::object& args, bool AppSettings::*field) {
  bool on = arg<bool>(args, "on");
  std::function<void(AppSettings&)> change = [on, field](AppSettings& s) { s.*field = on; };
  co_return co_await change_setting(ctx, std::move(change));
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  table.add("get_settings", [](CommandContext& ctx, const boost::json::object&) -> asio::awaitable<Json> {
    co_return json::to_json(settings_view(ctx.app().settings->snapshot()));
  });
  table.add("set_close_to_tray", [](CommandContext& ctx, const boost::json::object& args) {
    return set_flag(ctx, args, &AppSettings::close_to_tray);
  });
  table.add("set_tests_on_pages", [](CommandContext& ctx, const boost::json::object& args) {
    return set_flag(ctx, args, &AppSettings::tests_on_pages);
  });
  table.add("get_startup_warnings", [](CommandContext& ctx, const boost::json::object&) -> asio::awaitable<Json> {
    // Taken whole: a second call returns only what was added since. The statistics and points
    // stores add the notices they keep for later when they are built in.
    boost::json::array out;
    for (std::string& w : ctx.app().startup_warnings->take()) out.emplace_back(std::move(w));
    co_return out;
  });
}

}  // namespace trovalen::commands
