// A local stand-in for the maker's account-link service on 127.0.0.1 (plain http, for the link
// client's loopback test mode): GET "status" and POST "result" under "/tiktok/". Like the real
// service it knows a login by the token of its login page, and answers a result request for the
// login whose token is the SHA-256 (lower-case hexadecimal) of the key sent.
#pragma once

#include "fakes/fake_http_server.h"

#include <boost/json/value.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

class FakeAccountService {
 public:
  FakeAccountService();
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  // "http://127.0.0.1:<port>/tiktok/".
  [[nodiscard]] std::string base_url() const;

  // The status reply: {"enabled": enabled} (true until set), or any response.
  void set_enabled(bool enabled);
  void reply_status(FakeHttpResponse response);

  // The browser reached the login page at `url`: its login is known from now on and pending.
  void page_opened(std::string_view url);
  // What a result request for the login of page token `token` gets from now on.
  void answer(std::string_view token, boost::json::value reply, int http_status = 200);
  // Every result request gets this response, whatever its key; nothing returns to the logins.
  void reply_all_results(std::optional<FakeHttpResponse> response);

  // While closed, result requests wait (without an answer) until the gate opens again.
  void close_gate();
  void open_gate();
  // Waits until `count` result requests have reached the service (waiting ones included).
  bool wait_for_results(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // The keys of the result requests received, in order.
  [[nodiscard]] std::vector<std::string> keys_received() const;
  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;

  // The page token of a key, and the token at the end of a login page address.
  [[nodiscard]] static std::string token_of(std::string_view key);
  [[nodiscard]] static std::string token_in(std::string_view login_url);

  struct State;

 private:
  std::shared_ptr<State> state_;
  FakeHttpServer server_;
};

}  // namespace trovalen::testing
