// The playable Valorant agents and their pictures, from the public assets service: the list kept
// as valorant-agents/agents.json and downloaded again at most once a day, on demand; the agents'
// display icons and small portraits kept beside it after their first download (only for agents
// of the list); the overlays' one client of that service, built on first use.
#pragma once

#include "async/semaphore.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/locked.h"
#include "net/http_client.h"
#include "valorant/service_hosts.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::valorant {

struct Agent {
  std::string uuid;  // trimmed, lower case, hexadecimal digits and "-"
  std::string name;  // cleaned, 40 characters at most, never empty
  friend bool operator==(const Agent&, const Agent&) = default;
};

// agents.json: when the list was downloaded (Unix seconds) and the agents.
struct ListFile {
  std::int64_t fetched_s = 0;
  std::vector<Agent> agents;
  friend bool operator==(const ListFile&, const ListFile&) = default;
};

inline constexpr std::string_view kAgentsUnavailableText =
    "La liste des agents Valorant est indisponible pour le moment : vérifie la connexion internet puis réessaie.";
inline constexpr std::uint64_t kMaxAgentsAnswerBytes = 4 * 1024 * 1024;
inline constexpr std::uint64_t kMaxAgentImageBytes = 3 * 1024 * 1024;
// A stored list younger than this is used as it is.
inline constexpr std::int64_t kAgentsFreshS = 86'400;

[[nodiscard]] std::filesystem::path agents_json_path(const std::filesystem::path& agents_dir);

// The stored list (blocking): empty when the file is missing; a damaged file is set aside and its
// backup used when it reads. Never fails.
[[nodiscard]] ListFile load_valorant_agents(const std::filesystem::path& agents_dir);

// The agents of the service's answer: the playable ones with a usable uuid and name, the first
// of each uuid, at most 80, sorted by their lower-case names.
[[nodiscard]] std::vector<Agent> parse_agents_response(const json::Json& answer);

// The pretty text of agents.json.
[[nodiscard]] std::string agents_file_text(const ListFile& list);

// Which picture of an agent: the display icon, or the small minimap portrait.
enum class AgentPicture { icon, small };

// Where a picture is stored: "<uuid>.png" or "<uuid>-mini.png" of the uuid made canonical; none
// for a uuid that is not one.
[[nodiscard]] std::optional<std::filesystem::path> agent_image_path(const std::filesystem::path& agents_dir,
                                                                    std::string_view uuid, AgentPicture picture);
// The stored picture, when it is a regular file.
[[nodiscard]] std::optional<std::filesystem::path> existing_agent_image(const std::filesystem::path& agents_dir,
                                                                        std::string_view uuid, AgentPicture picture);

// Writes `bytes` to `path` through a temporary file of its own beside it, renamed into place.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view bytes);

// The assets service's client settings: the shared TLS recipe, the maker's user agent, 8 s to
// connect, 15 s for a whole request, https only, no redirect.
[[nodiscard]] net::HttpClientOptions assets_client_options(const ValorantTestNetwork& test_network = {});

struct AgentsSetup {
  std::filesystem::path agents_dir;
  std::shared_ptr<const Clock> clock;
  boost::asio::any_io_executor blocking;  // the blocking pool
  // Builds the client on its first use; none: the service is never reached (offline).
  std::function<std::expected<net::HttpClient, net::HttpError>()> build_client;
};

class AgentsService : public std::enable_shared_from_this<AgentsService> {
 public:
  explicit AgentsService(AgentsSetup setup) : setup_(std::move(setup)) {}

  [[nodiscard]] const std::filesystem::path& agents_dir() const { return setup_.agents_dir; }

  // The assets client, built once on the first call (concurrent first callers wait for it); none
  // when building failed (logged once) or the service is off.
  [[nodiscard]] const net::HttpClient* client();

  // The stored list of any age, read on the blocking pool.
  boost::asio::awaitable<ListFile> stored_list();

  // The list for the interface: the stored one while it is younger than a day, else downloaded
  // and stored; the stored one of any age when the download fails, and the unavailable text when
  // there is none. One download at a time.
  boost::asio::awaitable<std::expected<std::vector<Agent>, std::string>> fetch_agents();

  // The stored picture, downloaded first when missing and its agent is in the list (one download
  // per picture at a time; the others wait for it); none when it cannot be had.
  boost::asio::awaitable<std::optional<std::filesystem::path>> ensure_image(std::string uuid, AgentPicture picture);

  // The agent's small picture as a PNG data URL; empty when it cannot be had.
  boost::asio::awaitable<std::string> thumb_data_url(Agent agent);

 private:
  async::Semaphore gate_of(const std::string& picture_key);

  AgentsSetup setup_;
  async::Semaphore agents_lock_{1};
  std::once_flag client_once_;
  std::optional<net::HttpClient> client_;
  Locked<std::map<std::string, async::Semaphore>> picture_gates_;
};

}  // namespace trovalen::valorant
