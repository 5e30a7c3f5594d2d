#include "valorant/agents.h"

#include "async/spawn_blocking.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "net/http_clients.h"
#include "overlay_store/settings_feeds.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace trovalen::valorant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::Json;

constexpr auto agents_log = logging::logger<"trovalen_app::overlays_v2::valorant_agents">;

constexpr std::size_t kMostAgents = 80;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::expected<ListFile, std::string> read_list_file(std::string_view text) {
  auto document = json::parse_strict(without_byte_order_mark(text), {.reject_duplicate_keys = true});
  if (!document) return std::unexpected(document.error().to_string());
  const Json* fetched = nullptr;
  const Json* agents = nullptr;
  if (const auto* object = document->if_object()) {
    fetched = object->if_contains("fetched_s");
    agents = object->if_contains("agents");
  } else if (const auto* pair = document->if_array(); pair && pair->size() == 2) {
    fetched = &(*pair)[0];
    agents = &(*pair)[1];
  } else {
    return std::unexpected(std::string("ni objet ni paire (fetched_s, agents)"));
  }
  ListFile list;
  if (fetched) {
    auto seconds = json::whole_int64(fetched);
    if (!seconds) return std::unexpected(std::string("fetched_s n'est pas un entier"));
    list.fetched_s = *seconds;
  }
  if (!agents) return list;
  const auto* entries = agents->if_array();
  if (!entries) return std::unexpected(std::string("agents n'est pas une liste"));
  for (const Json& entry : *entries) {
    const auto* object = entry.if_object();
    const Json* uuid = json::member(object, "uuid");
    const Json* name = json::member(object, "name");
    if (!uuid || !uuid->is_string() || !name || !name->is_string()) {
      return std::unexpected(std::string("agent sans uuid ou sans nom"));
    }
    list.agents.push_back(Agent{std::string(uuid->get_string()), std::string(name->get_string())});
  }
  return list;
}

bool regular_file_at(const fs::path& path) {
  auto status = files::entry_status(path);
  return status && status->kind == files::EntryKind::regular;
}

std::string_view picture_file(AgentPicture picture) {
  return picture == AgentPicture::small ? "minimapportrait.png" : "displayicon.png";
}

std::optional<std::vector<Agent>> download_agents(const net::HttpClient& client) {
  net::HttpRequest request;
  request.url = std::string(kAssetsBase) + "/v1/agents?isPlayableCharacter=true";
  request.headers.set("accept", "application/json");
  request.max_response_bytes = kMaxAgentsAnswerBytes;
  net::HttpResult answer = client.perform(request);
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  auto document = json::parse_strict(answer->body);
  if (!document) return std::nullopt;
  std::vector<Agent> agents = parse_agents_response(*document);
  if (agents.empty()) return std::nullopt;
  return agents;
}

std::optional<fs::path> download_picture(const net::HttpClient& client, const std::string& url, const fs::path& path) {
  net::HttpRequest request;
  request.url = url;
  request.max_response_bytes = kMaxAgentImageBytes;
  net::HttpResult answer = client.perform(request);
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  if (answer->body.size() < kPngSignature.size() || !answer->body.starts_with(kPngSignature)) return std::nullopt;
  if (auto written = write_file_atomically(path, answer->body); !written) {
    agents_log().warn("image d'agent Valorant non enregistrée : {}", written.error());
    return std::nullopt;
  }
  return path;
}

std::string data_url_of(const fs::path& path) {
  auto bytes = files::read_file(path);
  if (!bytes) return {};
  std::string url = "data:image/png;base64,";
  append_base64(url, *bytes);
  return url;
}

}  // namespace

fs::path agents_json_path(const fs::path& agents_dir) { return agents_dir / "agents.json"; }

ListFile load_valorant_agents(const fs::path& agents_dir) {
  const fs::path path = agents_json_path(agents_dir);
  auto loaded = jsonfile::load_store_value<ListFile>(path, {}, read_list_file);
  if (loaded.from_backup) agents_log().warn("{} illisible : version précédente reprise", path.string());
  return loaded.value.value_or(ListFile{});
}

std::vector<Agent> parse_agents_response(const Json& answer) {
  std::vector<Agent> agents;
  const auto* data = json::member(answer.if_object(), "data");
  if (!data || !data->is_array()) return agents;
  for (const Json& entry : data->get_array()) {
    if (agents.size() >= kMostAgents) break;
    const auto* object = entry.if_object();
    if (!object) continue;
    const Json* playable = object->if_contains("isPlayableCharacter");
    if (playable && playable->is_bool() && !playable->get_bool()) continue;
    const Json* uuid = object->if_contains("uuid");
    auto normalized = uuid && uuid->is_string() ? overlay_store::normalize_hex_id(uuid->get_string()) : std::nullopt;
    if (!normalized) continue;
    const Json* name = object->if_contains("displayName");
    if (!name || !name->is_string()) continue;
    std::string shown = sanitize_text(name->get_string(), 40);
    if (shown.empty()) continue;
    if (std::any_of(agents.begin(), agents.end(), [&](const Agent& a) { return a.uuid == *normalized; })) continue;
    agents.push_back(Agent{std::move(*normalized), std::move(shown)});
  }
  std::vector<std::pair<std::string, Agent>> keyed;
  keyed.reserve(agents.size());
  for (Agent& agent : agents) keyed.emplace_back(to_lower_unicode(agent.name), std::move(agent));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  agents.clear();
  for (auto& [key, agent] : keyed) agents.push_back(std::move(agent));
  return agents;
}

std::string agents_file_text(const ListFile& list) {
  boost::json::array agents;
  for (const Agent& agent : list.agents)
    agents.push_back(boost::json::object{{"uuid", agent.uuid}, {"name", agent.name}});
  return json::to_pretty(boost::json::object{{"fetched_s", list.fetched_s}, {"agents", std::move(agents)}});
}

std::optional<fs::path> agent_image_path(const fs::path& agents_dir, std::string_view uuid, AgentPicture picture) {
  auto normalized = overlay_store::normalize_hex_id(uuid);
  if (!normalized) return std::nullopt;
  return agents_dir / (*normalized + (picture == AgentPicture::small ? "-mini" : "") + ".png");
}

std::optional<fs::path> existing_agent_image(const fs::path& agents_dir, std::string_view uuid, AgentPicture picture) {
  auto path = agent_image_path(agents_dir, uuid, picture);
  if (!path || !regular_file_at(*path)) return std::nullopt;
  return path;
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view bytes) {
  // Each write has a temporary name of its own: two writers never share one.
  static std::atomic<std::uint64_t> writes{0};
  std::error_code ec;
  files::make_folders(path.parent_path(), ec);
  if (ec) return std::unexpected(files::cause_text(ec));
  const fs::path temporary = path.parent_path() / (path.stem().string() + "." + std::to_string(++writes) + ".tmp");
  auto replaced = files::replace_file(path, temporary, bytes, {.durability = files::Durability::cached});
  if (!replaced) return std::unexpected(replaced.error().detail);
  return {};
}

net::HttpClientOptions assets_client_options(const ValorantTestNetwork& test_network) {
  net::HttpClientOptions options = net::app_client_options(net::kMakerUserAgent, 8s, 15s, net::RedirectPolicy::none());
  apply_test_network(options, test_network);
  return options;
}

const net::HttpClient* AgentsService::client() {
  std::call_once(client_once_, [this] {
    if (!setup_.build_client) return;
    auto built = setup_.build_client();
    if (!built) {
      agents_log().warn("client {} : {}", kAssetsHost, built.error().message);
      return;
    }
    client_.emplace(std::move(*built));
  });
  return client_ ? &*client_ : nullptr;
}

async::Semaphore AgentsService::gate_of(const std::string& picture_key) {
  return picture_gates_.with(
      [&](std::map<std::string, async::Semaphore>& gates) { return gates.try_emplace(picture_key, 1).first->second; });
}

boost::asio::awaitable<ListFile> AgentsService::stored_list() {
  const fs::path dir = setup_.agents_dir;
  auto load = [dir] { return load_valorant_agents(dir); };
  co_return co_await async::spawn_blocking(setup_.blocking, std::move(load));
}

boost::asio::awaitable<std::expected<std::vector<Agent>, std::string>> AgentsService::fetch_agents() {
  async::Semaphore::Permit permit = co_await agents_lock_.acquire();
  const fs::path dir = setup_.agents_dir;
  auto load = [dir] { return load_valorant_agents(dir); };
  ListFile stored = co_await async::spawn_blocking(setup_.blocking, std::move(load));
  const auto now_s = static_cast<std::int64_t>(setup_.clock->now_ms() / 1'000);
  // A date ahead of the clock is no proof of freshness: such a list is downloaded again.
  const bool fresh = stored.fetched_s <= now_s && stored.fetched_s > now_s - kAgentsFreshS;
  if (!stored.agents.empty() && fresh) co_return std::move(stored.agents);

  std::optional<std::vector<Agent>> downloaded;
  if (const net::HttpClient* http = client()) {
    auto download = [http] { return download_agents(*http); };
    std::optional<std::vector<Agent>> answer = co_await async::spawn_blocking(setup_.blocking, std::move(download));
    downloaded = std::move(answer);
  }
  if (!downloaded) {
    if (!stored.agents.empty()) co_return std::move(stored.agents);
    co_return std::unexpected(std::string(kAgentsUnavailableText));
  }
  const fs::path path = agents_json_path(dir);
  const std::string text = agents_file_text(ListFile{now_s, *downloaded});
  auto save = [path, text] { return jsonfile::save_json_file(path, text); };
  auto saved = co_await async::spawn_blocking(setup_.blocking, std::move(save));
  if (!saved) agents_log().warn("liste des agents Valorant non enregistrée : {}", saved.error().message());
  co_return std::move(*downloaded);
}

boost::asio::awaitable<std::optional<fs::path>> AgentsService::ensure_image(std::string uuid, AgentPicture picture) {
  auto normalized = overlay_store::normalize_hex_id(uuid);
  if (!normalized) co_return std::nullopt;
  const fs::path path = *agent_image_path(setup_.agents_dir, *normalized, picture);
  auto present = [path] { return regular_file_at(path); };
  if (co_await async::spawn_blocking(setup_.blocking, present)) co_return path;

  // Only the agents of the list have pictures.
  std::vector<Agent> agents = (co_await stored_list()).agents;
  if (agents.empty()) {
    auto fetched = co_await fetch_agents();
    if (!fetched) co_return std::nullopt;
    agents = std::move(*fetched);
  }
  const std::string id = *normalized;
  if (std::none_of(agents.begin(), agents.end(), [&](const Agent& agent) { return agent.uuid == id; })) {
    co_return std::nullopt;
  }
  const net::HttpClient* http = client();
  if (!http) co_return std::nullopt;

  // One download per picture: a request that waited finds the file its forerunner stored.
  async::Semaphore gate = gate_of(path.filename().string());
  async::Semaphore::Permit permit = co_await gate.acquire();
  if (co_await async::spawn_blocking(setup_.blocking, present)) co_return path;
  const std::string url = overlay_engine::agent_media_url(id, picture_file(picture));
  auto download = [http, url, path] { return download_picture(*http, url, path); };
  co_return co_await async::spawn_blocking(setup_.blocking, std::move(download));
}

boost::asio::awaitable<std::string> AgentsService::thumb_data_url(Agent agent) {
  const fs::path dir = setup_.agents_dir;
  const std::string uuid = agent.uuid;
  auto stored = [dir, uuid] { return existing_agent_image(dir, uuid, AgentPicture::small); };
  std::optional<fs::path> path = co_await async::spawn_blocking(setup_.blocking, std::move(stored));
  if (!path) {
    if (!client()) co_return std::string();
    std::optional<fs::path> fetched = co_await ensure_image(uuid, AgentPicture::small);
    path = std::move(fetched);
    if (!path) co_return std::string();
  }
  const fs::path found = *path;
  auto read = [found] { return data_url_of(found); };
  co_return co_await async::spawn_blocking(setup_.blocking, std::move(read));
}

}  // namespace trovalen::valorant
