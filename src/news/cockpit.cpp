#include "news/cockpit.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/text.h"
#include "base/version.h"
#include "net/http_clients.h"
#include "news/news_log.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <random>
#include <system_error>

namespace trovalen::news {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto cockpit_log = logging::logger<"trovalen_app::cockpit">;

std::optional<std::string> env_text(const char* value) {
  if (!value || !*value) return std::nullopt;
  std::string text(value);
  if (utf8_lossy(text) != text) return std::nullopt;
  return text;
}

bool loopback_http(std::string_view url) {
  return url.starts_with("http://127.0.0.1:") || url.starts_with("http://127.0.0.1/") || url == "http://127.0.0.1";
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
  }
  return "<unknown status code>";
}

// Why an upload did not count: the dashboard's answer, or that it could not be reached (the
// pass stops there).
struct UploadFailure {
  std::string cause;
  bool unreachable = false;
};

asio::awaitable<std::expected<void, UploadFailure>> send_zeza(const CockpitRun& run, const net::HttpClient& client,
                                                              asio::any_io_executor blocking,
                                                              const history::ZezaRecord& record) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = run.target.url;
  request.headers.set("Content-Type", "application/json");
  if (!run.target.token.empty()) request.headers.set("X-Ingest-Token", run.target.token);
  request.body = ingest_body_text(build_ingest_body(run.identity, kAppVersion, record));
  net::HttpResult result = co_await client.async_perform(std::move(request), std::move(blocking));
  if (!result) co_return std::unexpected(UploadFailure{result.error().message, true});
  if (result->status < 200 || result->status > 299) {
    co_return std::unexpected(UploadFailure{fmt::format("HTTP {} {}", result->status, reason_phrase(result->status))});
  }
  co_return std::expected<void, UploadFailure>{};
}

// The finished lives of the folder, per id the one with the latest activity.
std::map<std::string, history::ZezaRecord> finished_lives(const fs::path& lives) {
  std::map<std::string, history::ZezaRecord> out;
  std::error_code ec;
  fs::directory_iterator it(lives, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".json") || name == kSentIndexFile || utf8_lossy(name) != name) continue;
    auto text = files::read_file(it->path());
    if (!text) continue;
    auto record = history::parse_zeza_record(*text);
    if (!record || !record->ended_ms) continue;
    auto [at, inserted] = out.try_emplace(record->id, *record);
    if (!inserted && record->last_ms > at->second.last_ms) at->second = std::move(*record);
  }
  return out;
}

}  // namespace

std::expected<SentIndex, std::string> parse_sent_index(std::string_view text) {
  // A member twice refuses the file; a live twice in "sent" keeps its later digest.
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true, .last_key_wins_depth = 2});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const bj::object* root = parsed->if_object();
  if (!root) return std::unexpected(std::string("objet attendu"));
  SentIndex index;
  const bj::value* sent = root->if_contains("sent");
  if (!sent) return index;
  if (!sent->is_object()) return std::unexpected(std::string("« sent » : objet attendu"));
  for (const auto& [id, digest] : sent->get_object()) {
    if (digest.is_uint64()) {
      index[std::string(id)] = digest.get_uint64();
    } else if (digest.is_int64() && digest.get_int64() >= 0) {
      index[std::string(id)] = static_cast<std::uint64_t>(digest.get_int64());
    } else {
      return std::unexpected(std::string("« sent » : entier positif attendu"));
    }
  }
  return index;
}

std::string sent_index_text(const SentIndex& index) {
  bj::object sent;
  for (const auto& [id, digest] : index) sent[id] = digest;
  return json::to_pretty(bj::object{{"sent", std::move(sent)}});
}

SentIndex load_sent_index(const fs::path& lives) {
  auto loaded = jsonfile::load_store_value<SentIndex>(lives / kSentIndexFile, {},
                                                      [](std::string_view text) { return parse_sent_index(text); });
  // The loading's notice is not for the user: the worst a lost index does is send lives again.
  if (!loaded.value) return {};
  // Taken from the backup, the file itself was set aside: written back, or the next pass would
  // find none.
  if (loaded.from_backup) (void)jsonfile::save_json_file(lives / kSentIndexFile, sent_index_text(*loaded.value));
  return std::move(*loaded.value);
}

std::optional<CockpitTarget> cockpit_target(std::string_view build_url, const char* env_url, const char* env_token) {
  if (build_url.empty() || build_url.starts_with("TODO")) return std::nullopt;
  CockpitTarget target{std::string(build_url), ""};
  if (auto url = env_text(env_url)) target.url = std::move(*url);
  if (auto token = env_text(env_token)) target.token = std::move(*token);
  if (target.url.starts_with("TODO")) return std::nullopt;
  return target;
}

std::optional<std::string> cockpit_target_refusal(const CockpitTarget& target) {
  if (!target.url.starts_with("https://") && !loopback_http(target.url)) {
    return "l'adresse du tableau de bord doit être en https (http seulement vers 127.0.0.1)";
  }
  if (has_control_char(target.token)) return "le jeton contient des caractères de contrôle";
  return std::nullopt;
}

std::expected<MachineIdentity, std::string> install_identity(const fs::path& data_folder) {
  const fs::path path = data_folder / "cockpit-id";
  if (auto text = files::read_file(path)) {
    const std::string id(trim_white_space(*text));
    if (id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos) {
      return MachineIdentity{id, std::nullopt};
    }
  } else if (text.error().kind != files::FileErrorKind::not_found) {
    return std::unexpected(text.error().detail);
  }
  std::random_device random;
  std::string id;
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", random());
  if (auto written = files::write_file(path, id); !written) return std::unexpected(written.error().detail);
  return MachineIdentity{id, std::nullopt};
}

net::HttpClientOptions cockpit_client_options(const CockpitTarget& target) {
  net::HttpClientOptions options = net::app_client_options(net::kMakerUserAgent, 30s, 30s, net::RedirectPolicy::none());
  if (loopback_http(target.url)) options.schemes = net::AllowedSchemes::http_and_https;
  return options;
}

asio::awaitable<void> upload_pass(const CockpitRun& run, const net::HttpClient& client, asio::any_io_executor blocking,
                                  async::CancellationToken token) {
  auto read = [&run] { return std::pair(load_sent_index(run.lives), finished_lives(run.lives)); };
  auto [index, lives] = co_await async::spawn_blocking(blocking, std::move(read));
  bool changed = false;
  for (const auto& [id, record] : lives) {
    const std::uint64_t digest = zeza_change_digest(record);
    if (auto sent = index.find(id); sent != index.end() && sent->second == digest) continue;
    auto sent = co_await async::run_until_cancelled(token, send_zeza(run, client, blocking, record));
    if (!sent) break;  // the exit: what was accepted is kept below
    if (!*sent) {
      cockpit_log().debug("cockpit : envoi du live {} remis à plus tard ({})", id, sent->error().cause);
      if (sent->error().unreachable) break;
      continue;
    }
    index[id] = digest;
    changed = true;
  }
  if (!changed) co_return;
  auto save = [&run, text = sent_index_text(index)] {
    return jsonfile::save_json_file(run.lives / kSentIndexFile, text);
  };
  if (auto saved = co_await async::spawn_blocking(blocking, std::move(save)); !saved) {
    cockpit_log().warn("cockpit : index d'envoi non sauvegardé ({})", saved.error().message());
  }
}

asio::awaitable<void> cockpit_upload_task(CockpitRun run, asio::any_io_executor blocking,
                                          async::CancellationToken token) {
  auto client = net::HttpClient::create(run.client);
  if (!client) {
    cockpit_log().warn("cockpit : client HTTP non créé, envoi désactivé ({})", client.error().message);
    co_return;
  }
  for (;;) {
    co_await upload_pass(run, *client, blocking, token);
    if (!co_await async::sleep_for(token, run.pause)) co_return;
  }
}

}  // namespace trovalen::news
