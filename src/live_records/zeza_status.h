// The connection status of the streamer's live, as the interface shows it.
#pragma once

#include "async/change_channel.h"
#include "base/locked.h"
#include "net/network_failure.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trovalen {

struct ZezaIdle {
  // A simulated live runs (the streamer's test of the set-up): no connection, but the live's
  // pipeline is busy with made-up events.
  bool simulating = false;
  friend bool operator==(const ZezaIdle&, const ZezaIdle&) = default;
};
struct ZezaConnecting {
  std::string username;
  std::uint32_t attempt = 1;
  friend bool operator==(const ZezaConnecting&, const ZezaConnecting&) = default;
};
struct ZezaConnected {
  std::string username;
  friend bool operator==(const ZezaConnected&, const ZezaConnected&) = default;
};
struct ZezaReconnecting {
  std::string username;
  std::uint64_t retry_in_ms = 0;
  std::optional<std::string> error;
  // A live of this account was connected since the streamer asked for it: the page says
  // "Reconnexion" only then (before, the connection simply failed).
  bool connected_before = false;
  // The way to the platform failed (no answer at all): the page words it from this kind.
  std::optional<net::NetworkFailure> failure;
  friend bool operator==(const ZezaReconnecting&, const ZezaReconnecting&) = default;
};
struct ZezaWaiting {
  std::string username;
  std::uint64_t retry_in_ms = 0;
  bool ended = false;
  friend bool operator==(const ZezaWaiting&, const ZezaWaiting&) = default;
};

using ZezaStatus = std::variant<ZezaIdle, ZezaConnecting, ZezaConnected, ZezaReconnecting, ZezaWaiting>;

// The account a status concerns; nothing for idle.
const std::string* status_username(const ZezaStatus& status);

// The status's state name: "idle", "connecting", "connected", "reconnecting" or "waiting".
std::string_view status_state_name(const ZezaStatus& status);

// {"state": "...", then the variant's fields}; `error`, `connected_before` and `failure` (its key,
// or null) are always present when reconnecting; idle carries `simulating: true` only while a
// simulated live runs.
boost::json::value to_json(const ZezaStatus& status);

// The last status reported by the live task; empty until the first report. Replacing it wakes
// whoever waits for a change (the tray's status line) instead of having them look again and again.
class ZezaStatusSlot : public Locked<std::optional<ZezaStatus>> {
 public:
  void replace(std::optional<ZezaStatus> status) {
    Locked::replace(std::move(status));
    changed_.notify();
  }
  [[nodiscard]] const async::ChangeSignal& changes() const { return changed_; }

 private:
  async::ChangeSignal changed_;
};

// A copy of the current status; idle while nothing was reported.
ZezaStatus zeza_status_snapshot(const ZezaStatusSlot& slot);

}  // namespace trovalen
