// The shared TLS recipe of the outgoing HTTPS clients and the ready-made clients built on it.
#pragma once

#include "base/version.h"
#include "net/http_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::net {

namespace detail {
template <std::size_t... N>
constexpr auto join(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  std::size_t at = 0;
  ((std::copy_n(parts, N - 1, out.begin() + at), at += N - 1), ...);
  return out;
}
}  // namespace detail

inline constexpr auto kMakerUserAgentText = detail::join("Trovalen-ZEZA/", kAppVersion);
// The user agent of requests to the maker's services.
inline constexpr std::string_view kMakerUserAgent{kMakerUserAgentText.data(), kMakerUserAgentText.size() - 1};

inline constexpr std::string_view kMyInstantsUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 "
    "Safari/537.36";

inline constexpr auto kBrowserUserAgentText =
    detail::join("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) TrovalenZEZA/",
                 kAppVersion, " Chrome/140.0.0.0 Safari/537.36");
inline constexpr std::string_view kBrowserUserAgent{kBrowserUserAgentText.data(), kBrowserUserAgentText.size() - 1};

// The MyInstants site's web host; its redirects stay on it.
inline constexpr std::string_view kMyInstantsWebHost = "www.myinstants.com";

inline constexpr std::string_view kBrowserClientUnavailable = "Client HTTP indisponible";

// The TLS set-up most outgoing clients use: TLS 1.3 and 1.2, a fixed list of cipher suites and
// groups, the carried trust anchors only, and ALPN "http/1.1". Each call gives a fresh copy.
TlsConfig build_http_client();

// The redirect decision of the MyInstants client: at most two redirects, each to an https address
// on the site's web host with no port of its own and no credentials.
[[nodiscard]] std::expected<void, RedirectRefusal> myinstants_redirect_rule(const std::string& target,
                                                                            const std::vector<std::string>& visited);

// The settings of the MyInstants sound-search client and the client itself.
HttpClientOptions myinstants_client_options();
[[nodiscard]] std::expected<HttpClient, HttpError> myinstants_http_client();

// The settings of the client that delivers custom games' web hooks, and the client itself (or
// kBrowserClientUnavailable).
HttpClientOptions browser_client_options();
[[nodiscard]] std::expected<HttpClient, std::string> browser_http_client();

// The starting point of the other outgoing clients: the shared TLS recipe with their own user
// agent (usually kMakerUserAgent), time-outs and redirect policy, https only.
HttpClientOptions app_client_options(std::string_view user_agent, std::chrono::milliseconds connect_timeout,
                                     std::chrono::milliseconds total_timeout,
                                     RedirectPolicy redirects = RedirectPolicy::none());
[[nodiscard]] std::expected<HttpClient, HttpError> build_app_client(std::string_view user_agent,
                                                                    std::chrono::milliseconds connect_timeout,
                                                                    std::chrono::milliseconds total_timeout,
                                                                    RedirectPolicy redirects = RedirectPolicy::none());

}  // namespace trovalen::net
