// Where the overlay pages are reached and why the server is not running: the status record, its
// view for the interface (carrying the link code), the listening address, and the server task
// that binds the loopback listeners and serves until the application stops.
#pragma once

#include "async/cancellation_token.h"
#include "base/locked.h"
#include "overlay/router.h"
#include "settings/settings.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {
class UiEvents;
}

namespace trovalen::overlay {

class LinkCode;
class LinkHostChoice;

struct OverlayServerStatus {
  std::string addr;  // "127.0.0.1:17910"
  std::uint16_t port = 0;
  std::string base_url;       // "http://" + addr
  std::string link_base_url;  // the base of the addresses given to the broadcasting software
  bool link_blocked = false;  // no public local name works: links use 127.0.0.1
  std::string hosted_base_url;
  std::optional<std::string> error;  // why the server is not running
};
[[nodiscard]] boost::json::value status_to_json(const OverlayServerStatus& status);

using OverlayStatusSlot = Locked<OverlayServerStatus>;

// The listening port: TROVALEN_OVERLAY_PORT when it holds 1 to 65535 (digits, an optional "+"),
// else 17910. `value` is the variable's text, when set.
[[nodiscard]] std::uint16_t overlay_port_from(std::optional<std::string_view> value);
[[nodiscard]] std::uint16_t overlay_port();

// The record at start-up for 127.0.0.1 and `port`.
// `hosted_base_url` is the maker's hosted overlay site (its setting).
[[nodiscard]] OverlayServerStatus initial_overlay_status(std::uint16_t port, const LinkHostChoice& choice,
                                                         std::string_view hosted_base_url = kDefaultHostedBaseUrl);

// A copy for the interface: link addresses from the current link-name choice, both base
// addresses ending in "/k/" and the code.
[[nodiscard]] OverlayServerStatus overlay_status_view(OverlayStatusSlot& status, const LinkHostChoice& choice,
                                                      LinkCode& code);

// `base` without any "/k/..." part and trailing "/", then "/k/" and the code ("" stays "").
[[nodiscard]] std::string with_link_code(std::string_view base, std::string_view code);

// The French text kept in `error` when the server stops.
[[nodiscard]] std::string overlay_stop_message(std::string_view addr, std::uint16_t port, std::string_view error,
                                               bool address_in_use);

// Emits "overlay_status" with the record; failures are ignored.
void emit_overlay_status(UiEvents* ui, const OverlayServerStatus& status);

struct ServerTaskTimings {
  int bind_attempts = 30;
  std::chrono::milliseconds bind_retry{1000};
};

// Binds 127.0.0.1 (with retries while the port is taken) and [::1], serves both until `token`
// fires; on a final failure logs it, sets `error` and emits "overlay_status". `on_bound` receives
// the bound port (tests use port 0).
boost::asio::awaitable<void> overlay_server_task(std::uint16_t port, PageContext context,
                                                 std::shared_ptr<OverlayStatusSlot> status, UiEvents* ui,
                                                 async::CancellationToken token, ServerTaskTimings timings = {},
                                                 std::function<void(std::uint16_t)> on_bound = {});

}  // namespace trovalen::overlay
