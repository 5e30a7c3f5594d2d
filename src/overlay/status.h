// Where the overlay pages are reached and why the server is not running: the status record, its
// view for the interface (carrying the link code), the listening address, and the server task
// that binds the loopback listeners (again and again while another program holds the port) and
// serves until the application stops.
#pragma once

#include "async/cancellation_token.h"
#include "base/locked.h"
#include "overlay/router.h"
#include "overlay/server.h"
#include "settings/settings.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class UiEvents;
}

namespace trovalen::overlay {

class LinkCode;
class LinkHostChoice;

// Whether the server serves: `starting` until its first attempt to bind, `port_held` while
// another program holds the port (it tries again until the port is free), `stopped` after a
// failure it does not come back from.
enum class ServerState { starting, serving, port_held, stopped };

// Why the server stopped for good, as the pages word it and say what can be done: the system
// forbids its port (a new start on the same port changes nothing), the loopback address is
// missing, or any other failure (a new start may bring it back).
enum class StopCause { none, port_refused, address_missing, failed };

struct OverlayServerStatus {
  std::string addr;  // "127.0.0.1:17910"
  std::uint16_t port = 0;
  std::string base_url;       // "http://" + addr
  std::string link_base_url;  // the base of the addresses given to the broadcasting software
  bool link_blocked = false;  // no public local name works: links use 127.0.0.1
  // The links' host is not chosen yet: `link_base_url` is empty, and no page shows or copies a
  // link until a check has chosen it (a link copied on a host that the check then drops is dead).
  bool link_pending = false;
  std::string hosted_base_url;
  std::optional<std::string> error;           // why the server is not running
  ServerState state = ServerState::starting;  // sent to the pages as `port_held` only
  StopCause stop_cause = StopCause::none;     // set with `stopped`, sent as `stop_cause`
};
[[nodiscard]] boost::json::value status_to_json(const OverlayServerStatus& status);

// The record behind its lock, and who is told when the server starts serving or stops.
class OverlayStatusSlot : public Locked<OverlayServerStatus> {
 public:
  using Locked<OverlayServerStatus>::Locked;
  using ChangeListener = std::function<void(const OverlayServerStatus&)>;

  // Called with the record after each change of `state` or `error`, on the thread that made it
  // (the start-up's, then the server task's), outside the lock and in the order of the changes.
  void on_change(ChangeListener listener);
  // Applies `change` under the lock, then tells the listeners; the record after the change.
  OverlayServerStatus change(const std::function<void(OverlayServerStatus&)>& change);
  [[nodiscard]] bool serving() const;

  // Called after each renewal of the link code, on the thread that made it (a worker of the
  // blocking pool: listeners may wait for the shell's windows), once the new code is in force and
  // before the pages are told: what holds an address with the old code takes the new one (the
  // server refuses the old one from then on).
  void on_link_code_renewed(std::function<void()> listener);
  void link_code_renewed();

 private:
  Locked<std::vector<ChangeListener>> listeners_;
  Locked<std::vector<std::function<void()>>> renewal_listeners_;
};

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

// A socket failure in the streamer's words, in French ("Linux interdit ce port à Trovalen ZEZA");
// the system's own text goes to the log only.
[[nodiscard]] std::string socket_failure_text(const BindError& error);

// The cause of a final stop for a socket failure.
[[nodiscard]] StopCause stop_cause_of(const BindError& error);

// "port_refused", "address_missing", "failed"; "" for none.
[[nodiscard]] std::string_view stop_cause_key(StopCause cause);

// What the streamer can do about a stop of that cause, in French.
[[nodiscard]] std::string overlay_stop_advice(StopCause cause);

// Records a final failure: logged with the system's text, `stopped` with its cause and the French
// words in `error`.
void record_server_failure(std::string_view addr, std::uint16_t port, const BindError& error,
                           OverlayStatusSlot& status);

// Emits "overlay_status" with the record; failures are ignored.
void emit_overlay_status(UiEvents* ui, const OverlayServerStatus& status);

// The waits between two attempts to bind a port another program holds: the first, doubled at
// each attempt up to the longest, so that the port is taken a few seconds at most after it is
// freed, however long it was held.
struct ServerTaskTimings {
  std::chrono::milliseconds first_retry{250};
  std::chrono::milliseconds longest_retry{2000};
  // Told the number of each attempt made on a held port (tests wait on it).
  std::function<void(int attempt)> attempted_for_testing;
};

// One attempt to bind 127.0.0.1:`port` and its outcome in the status: serving, `on_bound` told
// the bound port first (tests use port 0), so that what opens on the change finds it known; the
// port held, its reason kept from the first attempt of the holding (one log line); any other
// failure final (logged, `stopped`).
[[nodiscard]] std::expected<Listener, BindError> bind_overlay_port(boost::asio::any_io_executor executor,
                                                                   std::uint16_t port, OverlayStatusSlot& status,
                                                                   const std::function<void(std::uint16_t)>& on_bound);

// Binds 127.0.0.1, trying again while the port is held, and [::1], and serves both until `token`
// fires; a final failure is logged and set in the status. `first` is an attempt already made
// (the start-up makes it at once, so that it says what is served).
boost::asio::awaitable<void> overlay_server_task(std::uint16_t port, PageContext context,
                                                 std::shared_ptr<OverlayStatusSlot> status,
                                                 async::CancellationToken token, ServerTaskTimings timings = {},
                                                 std::function<void(std::uint16_t)> on_bound = {},
                                                 std::optional<std::expected<Listener, BindError>> first = {});

}  // namespace trovalen::overlay
