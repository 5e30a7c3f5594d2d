// A local stand-in for a Minecraft server's ServerTap plug-in: POST /v1/server/exec with the
// form pairs `command` and `time`, the key checked in the `key` header (401 when it differs),
// and each command answered as a JSON string unless the test scripts another answer.
#pragma once

#include "fakes/fake_http_server.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::testing {

class FakeServerTapServer {
 public:
  explicit FakeServerTapServer(std::optional<std::string> key = std::nullopt);

  // The answer to each command (default: 200 with the JSON string "ran: <command>").
  void on_command(std::function<FakeHttpResponse(const std::string& command)> answer);

  [[nodiscard]] std::uint16_t port() const { return http_.port(); }
  // The decoded commands received, in order (also those refused for their key).
  [[nodiscard]] std::vector<std::string> commands() const;
  [[nodiscard]] std::vector<FakeHttpRequest> requests() const { return http_.requests(); }

 private:
  std::optional<std::string> key_;
  mutable std::mutex mutex_;
  std::function<FakeHttpResponse(const std::string&)> answer_;
  std::vector<std::string> commands_;
  FakeHttpServer http_;
};

// The value of one pair of an "application/x-www-form-urlencoded" body ("+" is a space, %XX a
// byte); none when the pair is absent.
std::optional<std::string> form_value(const std::string& body, const std::string& name);

}  // namespace trovalen::testing
