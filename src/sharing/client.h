// The application's side of the share server: its base address and the two sibling addresses
// (scenes, image library) derived from it, the three request operations through which every
// shared-overlay request goes, and the check that turns a failed reply into the French message
// that the interface shows unchanged. Bodies are capped while they are read.
#pragma once

#include "net/http_client.h"
#include "sharing/records.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::sharing {

inline constexpr std::string_view kShareBaseUrl = "https://partages.trovalen.app/partages/";

inline constexpr std::string_view kUnreachable = "Serveur des overlays partagés injoignable (connexion internet ?).";
inline constexpr std::string_view kUnreadable = "Réponse illisible du serveur des overlays partagés.";
inline constexpr std::string_view kNotOpenYet = "Les overlays partagés ne sont pas encore ouverts.";

// What a reply body may hold at most, checked while it arrives.
inline constexpr std::uint64_t kMaxJsonBytes = 8ull << 20;
inline constexpr std::uint64_t kMaxErrorBytes = 64ull << 10;
inline constexpr std::uint64_t kMaxImageBytes = 20ull << 20;
inline constexpr std::uint64_t kMaxLibraryImageBytes = 4ull << 20;

// How the share server is reached; the test override of the shipped address and client.
inline constexpr std::string_view kShareServerService = "sharing.server";
struct ShareServerOptions {
  std::string base = std::string(kShareBaseUrl);
  net::HttpClientOptions client;  // empty user agent: the shipped client
  // The whole time of one request, from its connection to the end of its body.
  std::chrono::milliseconds request_timeout{30'000};
  // A publishing post gets this much more for each 128 KiB of its body.
  std::chrono::milliseconds upload_time_per_128k{1'000};
};

// The shipped client's settings: the maker's user agent, 30 s to connect, HTTP/1.1, no redirect
// followed (a redirect reply comes back like any other).
[[nodiscard]] net::HttpClientOptions share_client_options();

// A reply whatever its status. `complete` is false when its body could not be read to its end
// (cut, stalled, over its cap); `body` then holds what arrived, perhaps nothing.
struct ShareReply {
  int status = 0;
  std::string content_type;
  std::string body;
  bool complete = true;
  bool too_large = false;  // the body passed its cap (and was not read further)
  [[nodiscard]] bool ok() const { return status >= 200 && status <= 299; }
};

// One request's own limits.
struct RequestLimits {
  std::uint64_t max_bytes = kMaxJsonBytes;
  std::chrono::milliseconds extra_time{0};
};

// The share server's client, shared by every command and the overlay pages; safe to use from
// several tasks at once.
class ShareServer {
 public:
  // Without a client (it could not be built) every request answers the unreachable text.
  ShareServer(std::optional<net::HttpClient> client, ShareServerOptions options, boost::asio::any_io_executor pool);

  [[nodiscard]] const std::string& base() const { return options_.base; }

  // GET of base + path: the reply whatever its status, or the unreachable text.
  boost::asio::awaitable<std::expected<ShareReply, std::string>> request(std::string path, RequestLimits limits = {});
  // GET of a whole address (the scenes' and the library's siblings).
  boost::asio::awaitable<std::expected<ShareReply, std::string>> get_url(std::string url, RequestLimits limits = {});
  // POST of `body` (compact JSON) to a whole address: the reply whatever its status.
  boost::asio::awaitable<std::expected<ShareReply, std::string>> post_url(std::string url, std::string body,
                                                                          RequestLimits limits = {});

  // POST to base + path: the body as one JSON value on 2xx, else the French text.
  boost::asio::awaitable<std::expected<boost::json::value, std::string>> post(std::string path,
                                                                              const boost::json::value& body);
  // The same with the body already written, for the publishing posts (their time grows with it).
  boost::asio::awaitable<std::expected<ShareInfo, std::string>> post_info(std::string path, std::string body);

 private:
  boost::asio::awaitable<std::expected<ShareReply, std::string>> perform(net::HttpRequest request,
                                                                         RequestLimits limits);

  std::optional<net::HttpClient> client_;
  ShareServerOptions options_;
  boost::asio::any_io_executor pool_;
};

// The French message of a failed reply: the server's own `error` text (cleaned, at most 200
// characters) when it gives one, else the 503 or status text.
[[nodiscard]] std::string share_server_error(const ShareReply& reply);

// The scenes' and the image library's addresses beside the base: trailing "/" and "partages"
// removed, then "scenes/" or "bibliotheque/" and the path.
[[nodiscard]] std::string scenes_url(std::string_view base, std::string_view path);
[[nodiscard]] std::string library_url(std::string_view base, std::string_view path);

// The time a publishing post of `body_bytes` gets.
[[nodiscard]] std::chrono::milliseconds upload_time(std::uint64_t body_bytes, std::chrono::milliseconds per_128k);

}  // namespace trovalen::sharing
