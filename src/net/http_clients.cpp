#include "net/http_clients.h"

#include "net/trust_anchors.h"
#include "net/url_parts.h"

namespace trovalen::net {

using namespace std::chrono_literals;

TlsConfig build_http_client() {
  TlsConfig config;
  config.tls13_ciphers = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
  config.tls12_ciphers =
      "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
      "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
  config.groups = "X25519:P-256:P-384";
  for (const std::string_view pem : carried_root_pems()) {
    config.root_pems.append(pem);
    if (!config.root_pems.ends_with('\n')) {
      config.root_pems += '\n';
    }
  }
  config.tls12_minimum = true;
  config.alpn_http11_only = true;
  return config;
}

std::expected<void, RedirectRefusal> myinstants_redirect_rule(const std::string& target,
                                                              const std::vector<std::string>& visited) {
  if (visited.size() >= 3) {
    return std::unexpected(RedirectRefusal::too_many("trop de redirections"));
  }
  const auto parts = parse_url(target);
  if (!parts || parts->scheme != "https" || parts->host != kMyInstantsWebHost || parts->explicit_port ||
      parts->has_credentials) {
    return std::unexpected(RedirectRefusal::target("redirection hors de MyInstants refusée"));
  }
  return {};
}

HttpClientOptions myinstants_client_options() {
  HttpClientOptions options;
  options.user_agent = std::string(kMyInstantsUserAgent);
  options.connect_timeout = 8s;
  options.total_timeout = 8s;
  options.redirects = RedirectPolicy::rule(myinstants_redirect_rule);
  options.schemes = AllowedSchemes::https_only;
  options.http1_only = true;
  options.tls = build_http_client();
  return options;
}

std::expected<HttpClient, HttpError> myinstants_http_client() {
  return HttpClient::create(myinstants_client_options());
}

HttpClientOptions browser_client_options() {
  HttpClientOptions options;
  options.user_agent = std::string(kBrowserUserAgent);
  options.default_headers.set("Accept", "*/*");
  options.default_headers.set("Accept-Language", "fr-FR,fr;q=0.9,en;q=0.8");
  options.connect_timeout = 3s;
  options.total_timeout = 10s;
  options.redirects = RedirectPolicy::follow(10);
  options.schemes = AllowedSchemes::http_and_https;
  options.no_connection_reuse = true;
  // "localhost" never reaches the system resolver: IPv4 loopback first, then IPv6.
  options.host_overrides.push_back(HostOverride{"localhost", {"127.0.0.1", "::1"}, std::nullopt});
  options.tls = build_http_client();
  return options;
}

std::expected<HttpClient, std::string> browser_http_client() {
  auto client = HttpClient::create(browser_client_options());
  if (!client) {
    return std::unexpected(std::string(kBrowserClientUnavailable));
  }
  return std::move(*client);
}

HttpClientOptions app_client_options(std::string_view user_agent, std::chrono::milliseconds connect_timeout,
                                     std::chrono::milliseconds total_timeout, RedirectPolicy redirects) {
  HttpClientOptions options;
  options.user_agent = std::string(user_agent);
  options.connect_timeout = connect_timeout;
  options.total_timeout = total_timeout;
  options.redirects = std::move(redirects);
  options.schemes = AllowedSchemes::https_only;
  options.tls = build_http_client();
  return options;
}

std::expected<HttpClient, HttpError> build_app_client(std::string_view user_agent,
                                                      std::chrono::milliseconds connect_timeout,
                                                      std::chrono::milliseconds total_timeout,
                                                      RedirectPolicy redirects) {
  return HttpClient::create(app_client_options(user_agent, connect_timeout, total_timeout, std::move(redirects)));
}

}  // namespace trovalen::net
