#include "settings/commands.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "settings/settings.h"

#include <boost/json/array.hpp>

#include <string>
#include <utility>

namespace trovalen {
namespace {

namespace asio = boost::asio;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr auto settings_commands_log = logging::logger<"trovalen_app">;

// Changes one setting with the store's change pattern; the file write runs on the blocking pool.
// (Callables are named locals, never temporaries inside a co_await expression: GCC 12 can
// destroy such temporaries twice.)
asio::awaitable<Json> change_setting(CommandContext& ctx, std::shared_ptr<SettingsStore> store,
                                     std::function<void(AppSettings&)> change) {
  auto changed = co_await change_settings(ctx.blocking, std::move(store), std::move(change));
  co_return json::to_json(settings_view(changed));
}

asio::awaitable<Json> set_flag(CommandContext& ctx, std::shared_ptr<SettingsStore> store,
                               const boost::json::object& args, bool AppSettings::*field) {
  bool on = arg<bool>(args, "on");
  std::function<void(AppSettings&)> change = [on, field](AppSettings& s) { s.*field = on; };
  co_return co_await change_setting(ctx, std::move(store), std::move(change));
}

}  // namespace

asio::awaitable<AppSettings> change_settings(asio::any_io_executor blocking, std::shared_ptr<SettingsStore> store,
                                             std::function<void(AppSettings&)> change) {
  auto work = [store, change] { return store->update(change); };
  auto changed = co_await async::spawn_blocking(blocking, std::move(work));
  if (!changed) throw CommandError(changed.error());
  co_return std::move(*changed);
}

void register_settings_commands(commands::CommandTable& table, SettingsCommandDeps deps) {
  auto settings = deps.settings;
  table.add("get_settings", [settings](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return json::to_json(settings_view(settings->snapshot()));
  });
  table.add("set_close_to_tray", [settings](CommandContext& ctx, const boost::json::object& args) {
    return set_flag(ctx, settings, args, &AppSettings::close_to_tray);
  });
  table.add("set_tests_on_pages", [settings](CommandContext& ctx, const boost::json::object& args) {
    return set_flag(ctx, settings, args, &AppSettings::tests_on_pages);
  });
  auto warnings = deps.warnings;
  table.add(
      "get_startup_warnings", [warnings](CommandContext& ctx, const boost::json::object&) -> asio::awaitable<Json> {
        // The warnings collected since the last call, after those given before and not closed yet
        // (a page loaded again shows them again). The statistics and points stores add the notices
        // they keep for later when they are built in. Given, they are no longer kept for the next
        // start.
        boost::json::array out;
        for (std::string& w : warnings->hand_out()) out.emplace_back(std::move(w));
        auto forget = [warnings] {
          if (auto kept = warnings->keep_unseen(); !kept) {
            settings_commands_log().warn("enregistrement des messages du démarrage impossible : {}", kept.error());
          }
        };
        co_await async::spawn_blocking(ctx.blocking, std::move(forget));
        co_return out;
      });
  table.add("close_startup_warning",
            [warnings](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
              warnings->closed(arg<std::string>(args, "text"));
              co_return nullptr;
            });
}

}  // namespace trovalen
