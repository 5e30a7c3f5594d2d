#include "minecraft/servertap_client.h"

#include "base/json.h"
#include "base/text.h"
#include "net/http_clients.h"
#include "net/url.h"
#include "server_link/server_link.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace trovalen::minecraft {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kUnreachable = "serveur Minecraft injoignable";

bool fits_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && byte != '\t') || byte == 127;
  });
}

SendFailure unanswered(std::string message) { return SendFailure{std::move(message), false}; }
SendFailure refused(std::string message) { return SendFailure{std::move(message), true}; }

std::optional<SendFailure> status_failure(int status) {
  if (status >= 200 && status <= 299) return std::nullopt;
  if (status >= 300 && status <= 399) return refused("redirection refusée (ServerTap)");
  if (status == 401 || status == 403) return refused("clé ServerTap refusée");
  if (status == 404) return refused("ServerTap introuvable à cette adresse (vérifiez le port et le plugin)");
  return refused(fmt::format("ServerTap a répondu {}", status));
}

}  // namespace

ServerTapClient::ServerTapClient(std::string url, net::HttpClient http, std::optional<std::string> key,
                                 asio::any_io_executor blocking)
    : url_(std::move(url)), http_(std::move(http)), key_(std::move(key)), blocking_(std::move(blocking)) {}

std::string servertap_form_body(std::string_view command) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string body = "command=";
  for (char c : command) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
      body += c;
    } else if (c == ' ') {
      body += '+';
    } else {
      body += '%';
      body += kHex[byte >> 4];
      body += kHex[byte & 0x0F];
    }
  }
  body += "&time=0";
  return body;
}

std::string servertap_reply_text(std::string_view body) {
  std::string text = utf8_lossy(body);
  if (auto parsed = json::parse_strict(text); parsed && parsed->is_string()) return std::string(parsed->get_string());
  return text;
}

std::optional<std::string> servertap_error_in_reply(std::string_view body) {
  auto parsed = json::parse_strict(utf8_lossy(body));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& obj = parsed->get_object();
  std::optional<std::string> detail;
  if (const auto* error = obj.if_contains("error"); error && error->is_string()) {
    detail = std::string(error->get_string());
  } else if (auto code = json::whole_int64(obj.if_contains("code")); code && *code >= 400) {
    const auto* message = obj.if_contains("message");
    detail = message && message->is_string() ? std::string(message->get_string()) : fmt::format("code {}", *code);
  }
  if (!detail) return std::nullopt;
  std::string cleaned = sanitize_text(*detail, 200);
  if (cleaned.empty()) cleaned = "erreur sans détail";
  return fmt::format("ServerTap a refusé la commande : {}", cleaned);
}

asio::awaitable<SendResult> ServerTapClient::send(std::string command) {
  if (trim_white_space(command).empty() || has_control_char(command)) {
    co_return std::unexpected(refused("commande Minecraft invalide"));
  }
  if (command.size() > kMaxCommandBytes) co_return std::unexpected(refused("commande Minecraft trop longue"));

  net::HttpRequest request;
  request.method = "POST";
  request.url = url_;
  request.headers.set("Content-Type", "application/x-www-form-urlencoded");
  request.body = servertap_form_body(command);
  if (key_) {
    if (!fits_header_value(*key_)) co_return std::unexpected(refused("clé ServerTap invalide"));
    request.headers.set("key", *key_);
  }

  net::HttpResult result = co_await http_.async_perform(std::move(request), blocking_);
  if (!result) {
    const net::HttpError& error = result.error();
    if (error.partial_body && error.status != 0) {
      // The head arrived: a refusal by its status stands; a 2xx body that broke off does not.
      if (auto failure = status_failure(error.status)) co_return std::unexpected(std::move(*failure));
      co_return std::unexpected(unanswered(error.kind == net::HttpErrorKind::timeout
                                               ? "serveur Minecraft injoignable (délai dépassé)"
                                               : "serveur Minecraft injoignable (réponse interrompue)"));
    }
    if (error.kind == net::HttpErrorKind::timeout) {
      co_return std::unexpected(unanswered("serveur Minecraft injoignable (délai dépassé)"));
    }
    if (error.kind == net::HttpErrorKind::connect && error.connection_refused) {
      co_return std::unexpected(unanswered("serveur Minecraft injoignable (connexion refusée)"));
    }
    co_return std::unexpected(unanswered(std::string(kUnreachable)));
  }
  if (auto failure = status_failure(result->status)) co_return std::unexpected(std::move(*failure));
  // An error reported inside a 2xx answer is a refusal too, with the server's own words.
  if (auto failure = servertap_error_in_reply(result->body)) co_return std::unexpected(refused(std::move(*failure)));
  co_return servertap_reply_text(result->body);
}

std::expected<std::shared_ptr<ServerTapClient>, std::string> servertap_client_new(std::string_view host,
                                                                                  std::uint16_t port,
                                                                                  std::optional<std::string> key,
                                                                                  asio::any_io_executor blocking,
                                                                                  ServerTapTimeouts timeouts) {
  std::string scheme = "http";
  if (ascii_istarts_with(host, "https://")) {
    scheme = "https";
    host.remove_prefix(8);
  } else if (ascii_istarts_with(host, "http://")) {
    host.remove_prefix(7);
  }
  std::string url = fmt::format("{}://{}:{}/v1/server/exec", scheme, host, port);
  if (!net::parse_address(url)) return std::unexpected(std::string("Adresse ServerTap invalide"));

  net::HttpClientOptions options =
      net::app_client_options(net::kMakerUserAgent, timeouts.connect, timeouts.request, net::RedirectPolicy::none());
  options.schemes = net::AllowedSchemes::http_and_https;
  options.max_response_bytes = kServerTapReplyCap;
  options.cut_body_at_cap = true;
  auto http = net::HttpClient::create(std::move(options));
  if (!http) return std::unexpected(std::string("Client ServerTap indisponible"));
  return std::make_shared<ServerTapClient>(std::move(url), std::move(*http), std::move(key), std::move(blocking));
}

}  // namespace trovalen::minecraft
