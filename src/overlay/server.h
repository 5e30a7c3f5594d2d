// The overlay server's listening sockets: bind one, then serve the overlay routes on it until
// the token fires. The HTTP library stays inside server.cpp.
#pragma once

#include "async/cancellation_token.h"
#include "overlay/router.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay {

// The kinds of socket failure that the server's status words for the streamer.
enum class SocketFailure {
  address_in_use,       // another program holds the port
  access_denied,        // the system forbids the port (or reserves it)
  address_unavailable,  // the address does not exist on this computer
  no_descriptors,       // the process or the system has no descriptor left
  no_memory,            // the system has no buffer or memory left for sockets
  network_down,         // the system's network is down
  other,
};

// Why a listener could not be opened, or stopped serving.
struct BindError {
  std::string text;             // the system's text, for the log
  bool address_in_use = false;  // another program holds the port
  SocketFailure kind = SocketFailure::other;
  int code = 0;  // the system's error number
};

// The failure of a system code: its text, and its kind told from the system's own codes (each
// system numbers them its own way).
[[nodiscard]] BindError socket_error(const boost::system::error_code& error);

class Listener {
 public:
  // Opens a TCP listener on `address` (an IP address in text form) and `port` (0: any free one).
  [[nodiscard]] static std::expected<Listener, BindError> bind(boost::asio::any_io_executor executor,
                                                               std::string_view address, std::uint16_t port);

  // The address actually bound, as "127.0.0.1" or "::1", and its port.
  [[nodiscard]] std::expected<std::string, BindError> local_address() const;
  [[nodiscard]] std::uint16_t port() const;

  // Serves the routes on the listener until `token` fires (then stops accepting and closes its
  // connections); the error when serving fails.
  boost::asio::awaitable<std::optional<BindError>> serve(PageContext context, async::CancellationToken token);

  struct Impl;

 private:
  explicit Listener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::overlay
