#include "orchestrator/orchestrator_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "orchestrator/dispatch.h"
#include "orchestrator/game_router.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace trovalen::orchestrator {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::Json;

void register_orchestrator_commands(commands::CommandTable& table, OrchestratorCommandDeps deps) {
  table.add("test_action", [deps](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    auto game = commands::arg<std::string>(args, "game");
    auto action = commands::arg<std::string>(args, "action");
    auto count = commands::opt_arg<std::uint32_t>(args, "count").value_or(1);
    Json params = commands::opt_arg<Json>(args, "params").value_or(boost::json::object{});
    DispatchOutcome outcome = co_await dispatch_now(deps.router, std::move(game), std::move(action), std::move(params),
                                                    std::string(kJobSourceTest), count);
    co_return outcome_json(outcome);
  });
}

}  // namespace trovalen::orchestrator
