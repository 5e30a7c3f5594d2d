// The overlay server's listening sockets: bind one, then serve the overlay routes on it until
// the token fires. The HTTP library stays inside server.cpp.
#pragma once

#include "async/cancellation_token.h"
#include "overlay/router.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay {

// Why a listener could not be opened.
struct BindError {
  std::string text;             // the system's text
  bool address_in_use = false;  // another program holds the port
};

class Listener {
 public:
  // Opens a TCP listener on `address` (an IP address in text form) and `port` (0: any free one).
  [[nodiscard]] static std::expected<Listener, BindError> bind(boost::asio::any_io_executor executor,
                                                               std::string_view address, std::uint16_t port);

  // The address actually bound, as "127.0.0.1" or "::1", and its port.
  [[nodiscard]] std::expected<std::string, std::string> local_address() const;
  [[nodiscard]] std::uint16_t port() const;

  // Serves the routes on the listener until `token` fires (then stops accepting and closes its
  // connections); the error text when serving fails.
  boost::asio::awaitable<std::optional<std::string>> serve(PageContext context, async::CancellationToken token);

  struct Impl;

 private:
  explicit Listener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::overlay
