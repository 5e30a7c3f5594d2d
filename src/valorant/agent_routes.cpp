#include "valorant/agent_routes.h"

#include "async/channel.h"
#include "commands/command_table.h"
#include "overlay/file_responder.h"
#include "overlay/route_registry.h"
#include "overlay_engine/valorant_pictures.h"
#include "overlay_store/settings_feeds.h"
#include "valorant/agents.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <utility>
#include <vector>

namespace trovalen::valorant {
namespace {

using Thumbs = async::Channel<std::pair<std::size_t, std::string>>;

boost::asio::awaitable<void> send_thumb(std::shared_ptr<AgentsService> agents, Agent agent, std::size_t index,
                                        Thumbs thumbs) {
  std::string thumb;
  try {
    std::string made = co_await agents->thumb_data_url(std::move(agent));
    thumb = std::move(made);
  } catch (const std::exception&) {
    thumb.clear();
  }
  (void)thumbs.try_send({index, std::move(thumb)});
}

boost::asio::awaitable<json::Json> list_agents(std::shared_ptr<AgentsService> agents,
                                               boost::asio::any_io_executor executor) {
  std::vector<Agent> list;
  if (agents->client()) {
    auto fetched = co_await agents->fetch_agents();
    if (!fetched) throw commands::CommandError(std::move(fetched.error()));
    list = std::move(*fetched);
  } else {
    list = (co_await agents->stored_list()).agents;
    if (list.empty()) throw commands::CommandError(std::string(kAgentsUnavailableText));
  }
  // Every picture at once; each comes back with its place in the list.
  Thumbs thumbs(std::max<std::size_t>(list.size(), 1));
  for (std::size_t i = 0; i < list.size(); ++i) {
    boost::asio::co_spawn(executor, send_thumb(agents, list[i], i, thumbs), boost::asio::detached);
  }
  std::vector<std::string> pictures(list.size());
  for (std::size_t received = 0; received < list.size(); ++received) {
    auto next = co_await thumbs.receive();
    if (!next) break;
    pictures[next->first] = std::move(next->second);
  }
  boost::json::array answer;
  for (std::size_t i = 0; i < list.size(); ++i) {
    boost::json::object entry{{"uuid", list[i].uuid},
                              {"name", list[i].name},
                              {"url", overlay_engine::agent_icon_route(list[i].uuid)},
                              {"thumb", nullptr}};
    if (!pictures[i].empty()) entry["thumb"] = std::move(pictures[i]);
    answer.push_back(std::move(entry));
  }
  co_return answer;
}

boost::asio::awaitable<bool> fetch_icon(std::shared_ptr<AgentsService> agents, std::string uuid) {
  auto stored = co_await agents->ensure_image(std::move(uuid), AgentPicture::icon);
  co_return stored.has_value();
}

}  // namespace

void register_agents_command(commands::CommandTable& table, std::shared_ptr<AgentsService> agents) {
  table.add("overlays_valorant_agents",
            [agents](commands::CommandContext& ctx, const boost::json::object&) -> boost::asio::awaitable<json::Json> {
              co_return co_await list_agents(agents, ctx.executor);
            });
}

overlay::Response serve_agent_image(const std::shared_ptr<AgentsService>& agents, std::string_view file,
                                    const overlay::Headers& request_headers) {
  // Byte for byte: ".PNG" is no icon, and the small pictures ("-mini") fail the uuid's form.
  if (!file.ends_with(".png")) return overlay::not_found_text("Introuvable.");
  auto uuid = overlay_store::normalize_hex_id(file.substr(0, file.size() - 4));
  if (!uuid) return overlay::not_found_text("Introuvable.");
  auto path = agent_image_path(agents->agents_dir(), *uuid, AgentPicture::icon);
  if (!path) return overlay::not_found_text("Introuvable.");
  return overlay::file_response(*path, "image/png", request_headers,
                                [agents, id = *uuid] { return fetch_icon(agents, id); });
}

void register_agent_route(overlay::RouteRegistry& routes, std::shared_ptr<AgentsService> agents) {
  routes.add(overlay::RouteId::agent, [agents = std::move(agents)](const overlay::RouteCall& call) {
    return serve_agent_image(agents, call.captures[0], call.request.headers);
  });
}

}  // namespace trovalen::valorant
