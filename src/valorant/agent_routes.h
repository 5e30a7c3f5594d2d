// How the interface and the overlay pages reach the agents: the command that lists them with
// their small pictures, and the overlay server's route of their display icons.
#pragma once

#include "overlay/http_types.h"

#include <memory>
#include <string_view>

namespace trovalen {
namespace commands {
class CommandTable;
}
namespace overlay {
class RouteRegistry;
}
}  // namespace trovalen

namespace trovalen::valorant {

class AgentsService;

// overlays_valorant_agents: every agent with its uuid, name, icon address and small picture.
void register_agents_command(commands::CommandTable& table, std::shared_ptr<AgentsService> agents);

// The answer of "/o/agent/<uuid>.png": the stored display icon, fetched first when missing; the
// same 404 "Introuvable." for every refusal.
[[nodiscard]] overlay::Response serve_agent_image(const std::shared_ptr<AgentsService>& agents, std::string_view file,
                                                  const overlay::Headers& request_headers);
void register_agent_route(overlay::RouteRegistry& routes, std::shared_ptr<AgentsService> agents);

}  // namespace trovalen::valorant
