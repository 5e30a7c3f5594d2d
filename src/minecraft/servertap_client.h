// The ServerTap client: console commands to a Minecraft server's ServerTap plug-in over HTTP
// (POST /v1/server/exec), the key in the `key` header, replies capped at 64 KiB.
#pragma once

#include "minecraft/link_client.h"
#include "net/http_client.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::minecraft {

inline constexpr std::size_t kServerTapReplyCap = 65536;
inline constexpr std::size_t kMaxCommandBytes = 1400;

struct ServerTapTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds request{5000};  // from sending to the end of the body
};

class ServerTapClient final : public LinkClient {
 public:
  ServerTapClient(std::string url, net::HttpClient http, std::optional<std::string> key,
                  boost::asio::any_io_executor blocking);

  boost::asio::awaitable<SendResult> send(std::string command) override;

  // "{scheme}://{host}:{port}/v1/server/exec".
  const std::string& url() const { return url_; }

 private:
  std::string url_;
  net::HttpClient http_;
  std::optional<std::string> key_;
  boost::asio::any_io_executor blocking_;
};

// A client for the checked address (an "http://" or "https://" in front chooses the scheme),
// the port and the key; "Adresse ServerTap invalide" or "Client ServerTap indisponible" when it
// cannot be made. Requests run on `blocking`.
[[nodiscard]] std::expected<std::shared_ptr<ServerTapClient>, std::string> servertap_client_new(
    std::string_view host, std::uint16_t port, std::optional<std::string> key, boost::asio::any_io_executor blocking,
    ServerTapTimeouts timeouts = {});

// The form body of one command: "command=...&time=0", encoded as HTML forms are.
std::string servertap_form_body(std::string_view command);

// The reply text of a ServerTap body: the content of a JSON string, else the text itself.
std::string servertap_reply_text(std::string_view body);

// The refusal a 2xx body carries in a known error shape (a JSON object with an `error` text, or
// with a `code` of 400 or more and a `message`), else nothing.
std::optional<std::string> servertap_error_in_reply(std::string_view body);

}  // namespace trovalen::minecraft
