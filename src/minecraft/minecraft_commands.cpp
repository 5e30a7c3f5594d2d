#include "minecraft/minecraft_commands.h"

#include "async/spawn_blocking.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "minecraft/link.h"

#include <boost/json/object.hpp>

namespace trovalen::minecraft {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::Json;

template <class T>
T or_throw(std::expected<T, std::string> result) {
  if (!result) throw commands::CommandError(with_full_stop(std::move(result.error())));
  return std::move(*result);
}

// Runs an editing operation on the blocking pool (it writes files) and gives its JSON reply.
template <class F>
asio::awaitable<Json> edit(CommandContext& ctx, F operation) {
  auto work = [op = std::move(operation)]() -> std::expected<Json, std::string> { return op(); };
  auto result = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_return or_throw(std::move(result));
}

template <class T>
std::expected<Json, std::string> as_json(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return to_json(*result);
}

}  // namespace

void register_minecraft_commands(commands::CommandTable& table, MinecraftCommandDeps deps) {
  auto link = deps.link;

  table.add("minecraft_get_config", [link](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return to_json(minecraft_config_view(link->config.snapshot()));
  });

  table.add("minecraft_set_config",
            [link](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              auto method = commands::arg<std::string>(args, "method");
              auto host = commands::arg<std::string>(args, "host");
              auto port = commands::opt_arg<std::int64_t>(args, "port");
              auto player = commands::opt_arg<std::string>(args, "player");
              auto operation = [link, method, host, port, player] {
                return as_json(link->set_config(method, host, port, player));
              };
              co_return co_await edit(ctx, std::move(operation));
            });

  table.add("minecraft_set_secret",
            [link](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              auto secret = commands::opt_arg<std::string>(args, "secret");
              auto operation = [link, secret] { return as_json(link->set_secret(secret)); };
              co_return co_await edit(ctx, std::move(operation));
            });

  table.add("minecraft_test", [link](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    MinecraftConfig settings = link->config.snapshot();
    auto client = or_throw(link->client(settings));
    SendResult reply = co_await client->send("list");
    if (!reply) throw commands::CommandError(reply.error().message);
    if (trim_white_space(*reply).empty()) co_return Json("Connexion réussie");
    co_return Json(*reply);
  });

  table.add("minecraft_list_actions", [link](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return to_json(link->actions.snapshot());
  });

  table.add("minecraft_save_action",
            [link](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              const Json* value = args.if_contains("action");
              if (!value) throw commands::ArgumentError::missing_key("action");
              auto action = action_from_json(*value);
              if (!action) throw commands::ArgumentError("action", action.error());
              auto operation = [link, a = std::move(*action)] { return as_json(link->save_action(a)); };
              co_return co_await edit(ctx, std::move(operation));
            });

  table.add("minecraft_delete_action",
            [link](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              auto id = commands::arg<std::string>(args, "id");
              auto operation = [link, id] { return as_json(link->delete_action(id)); };
              co_return co_await edit(ctx, std::move(operation));
            });

  table.add("minecraft_restore_defaults",
            [link](CommandContext& ctx, const boost::json::object&) -> asio::awaitable<Json> {
              auto operation = [link] { return as_json(link->restore_defaults()); };
              co_return co_await edit(ctx, std::move(operation));
            });

  table.add("minecraft_test_action",
            [test = deps.test_action](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
              auto id = commands::arg<std::string>(args, "id");
              co_return co_await test(std::move(id));
            });
}

}  // namespace trovalen::minecraft
