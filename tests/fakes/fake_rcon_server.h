// A Source RCON server on 127.0.0.1 for tests: password check, scripted answers per command
// (several reply packets, the echo of the end marker or none, a delay, a closed or silent
// connection), and a record of what it received. Runs on its own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::testing {

struct FakeRconAnswer {
  std::vector<std::string> parts{""};  // reply packets, each with the command's id
  bool echo_end_marker = true;         // answer the client's end marker with a packet of id 3
  std::chrono::milliseconds delay{0};  // wait before answering
  bool close = false;                  // close the connection instead of answering
  bool silent = false;                 // never answer
  std::string raw;                     // when not empty: these bytes instead of the packets

  static FakeRconAnswer text(std::string reply) {
    FakeRconAnswer a;
    a.parts = {std::move(reply)};
    return a;
  }
};

using FakeRconHandler = std::function<FakeRconAnswer(const std::string& command)>;

class FakeRconServer {
 public:
  // Listens on 127.0.0.1 on a free port; every command answers an empty reply until set_handler.
  explicit FakeRconServer(std::string password = "secret");
  ~FakeRconServer();
  FakeRconServer(const FakeRconServer&) = delete;
  FakeRconServer& operator=(const FakeRconServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  void set_handler(FakeRconHandler handler);
  void set_password(std::string password);
  // Closes every open connection (the server goes on accepting).
  void drop_connections();

  [[nodiscard]] std::vector<std::string> commands() const;  // in order of arrival
  [[nodiscard]] std::size_t connections() const;            // accepted so far
  [[nodiscard]] std::size_t authentications() const;        // successful ones
  // Waits until `n` commands arrived or the time passed; whether they did.
  bool wait_for_commands(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace trovalen::testing
