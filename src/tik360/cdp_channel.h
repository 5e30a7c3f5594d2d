// The client side of an embedded browser's debugging channel (one WebSocket to one target of
// TIK360 on this computer): numbered requests, each reply handed to the call that waits for it,
// events and unreadable messages skipped, and the page's script evaluation. Once the connection
// ends every waiting call fails, and so does every later one. A call waits without a limit of its
// own: its caller races it with its time limit or its cancellation, which end the wait.
#pragma once

#include "tik360/tik360_status.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::tik360 {

// The failure of an evaluation: the channel's, or the page script's exception.
struct EvalError {
  enum class Kind { status, exception };
  Kind kind = Kind::status;
  Tik360Status status;    // for kind status
  std::string exception;  // for kind exception
};

// The port and request target of a debugging WebSocket address: "ws://127.0.0.1:<port>/...",
// with no user name or password and no fragment, on `expected_port` when given. The French
// refusal otherwise.
struct LoopbackWsTarget {
  std::uint16_t port = 0;
  std::string target;
};
[[nodiscard]] std::expected<LoopbackWsTarget, std::string> parse_debugging_address(
    std::string_view address, std::optional<std::uint16_t> expected_port);

struct CdpLimits {
  std::size_t max_message_bytes = 64u << 20;
  std::chrono::milliseconds open_timeout{10'000};
};

class CdpChannel {
 public:
  // Opens the channel to the target at `address` (see parse_debugging_address).
  static boost::asio::awaitable<std::expected<std::shared_ptr<CdpChannel>, Tik360Status>> connect(
      boost::asio::any_io_executor executor, std::string_view address, std::optional<std::uint16_t> expected_port,
      CdpLimits limits = {});

  // Sends {"id", "method", "params"} and waits for its reply: its "result" (null when none), or
  // the failure ("error" wins over "result").
  boost::asio::awaitable<std::expected<boost::json::value, Tik360Status>> call(std::string method,
                                                                               boost::json::value params);
  // Runs a script expression in the page (a promise is awaited) and gives its value as JSON.
  boost::asio::awaitable<std::expected<boost::json::value, EvalError>> evaluate(std::string expression);

  // Whether the connection has ended (every call then fails at once).
  [[nodiscard]] bool closed() const;

  ~CdpChannel();
  CdpChannel(const CdpChannel&) = delete;
  CdpChannel& operator=(const CdpChannel&) = delete;

  struct Shared;

 private:
  explicit CdpChannel(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace trovalen::tik360
