#include "mods/builds_refresh.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

namespace trovalen::mods {
namespace {

constexpr auto builds_log = logging::logger<"trovalen_app::mods">;

}  // namespace

std::optional<std::string> verified_builds_url(std::string_view mods_endpoint) {
  const auto parsed = boost::urls::parse_absolute_uri(mods_endpoint);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  const std::string scheme = ascii_lower(parsed->scheme());
  if (scheme != "https" && scheme != "http") return std::nullopt;
  return fmt::format("{}://{}/updates/mod-builds.json", scheme, std::string_view(parsed->encoded_authority()));
}

net::HttpClientOptions builds_client_options() {
  net::HttpClientOptions options;
  options.user_agent = "Trovalen-ZEZA/1.0.94";
  options.connect_timeout = std::chrono::seconds(15);
  // One byte over the list's bound tells a reply that is too large without reading it all.
  options.max_response_bytes = kBuildsMaxBytes + 1;
  options.cut_body_at_cap = true;
  return options;
}

std::expected<std::optional<VerifiedBuilds>, std::string> fetch_verified_builds(const net::HttpClient& client,
                                                                                const std::string& url) {
  net::HttpRequest request;
  request.url = url;
  request.idle_timeout = std::chrono::seconds(30);
  const net::HttpResult reply = client.perform(request);
  if (!reply) return std::unexpected(reply.error().message);
  if (reply->status == 404) return VerifiedBuilds{};
  if (reply->status != 200) return std::unexpected(fmt::format("statut {}", reply->status));
  // A reply that is not a list (too large, damaged) says nothing of the builds: the list held stays.
  if (reply->cut || reply->body.size() > kBuildsMaxBytes) return std::nullopt;
  return read_verified_builds(utf8_lossy(reply->body));
}

void apply_verified_builds(ModsState& mods, const std::expected<std::optional<VerifiedBuilds>, std::string>& fetched) {
  if (!fetched) {
    builds_log().info("liste des builds vérifiés non lue : {}", fetched.error());
    return;
  }
  if (!*fetched) {
    builds_log().info("liste des builds vérifiés non lue : réponse illisible");
    return;
  }
  if (mods.builds_path()) {
    if (auto saved = save_verified_builds(*mods.builds_path(), **fetched); !saved) {
      builds_log().warn("liste des builds vérifiés non enregistrée : {}", saved.error());
    }
  }
  mods.set_verified_builds(**fetched);
}

boost::asio::awaitable<void> builds_task(std::shared_ptr<ModsState> mods, net::HttpClient client, std::string url,
                                         async::CancellationToken token, std::chrono::steady_clock::duration period) {
  do {
    auto refresh = [mods, client, url] { apply_verified_builds(*mods, fetch_verified_builds(client, url)); };
    co_await async::spawn_blocking(mods->blocking(), std::move(refresh));
  } while (co_await async::sleep_for(token, period));
}

}  // namespace trovalen::mods
