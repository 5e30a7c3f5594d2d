#include "live_records/zeza_status.h"

#include <boost/json/object.hpp>

#include <iterator>

namespace trovalen {

const std::string* status_username(const ZezaStatus& status) {
  return std::visit(
      [](const auto& s) -> const std::string* {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, ZezaIdle>) {
          return nullptr;
        } else {
          return &s.username;
        }
      },
      status);
}

std::string_view status_state_name(const ZezaStatus& status) {
  // In the variant's order.
  static constexpr std::string_view names[] = {"idle", "connecting", "connected", "reconnecting", "waiting"};
  static_assert(std::size(names) == std::variant_size_v<ZezaStatus>);
  return names[status.index()];
}

boost::json::value to_json(const ZezaStatus& status) {
  boost::json::object o;
  o["state"] = status_state_name(status);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ZezaIdle>) {
          if (s.simulating) o["simulating"] = true;
        } else if constexpr (std::is_same_v<S, ZezaConnecting>) {
          o["username"] = s.username;
          o["attempt"] = s.attempt;
        } else if constexpr (std::is_same_v<S, ZezaConnected>) {
          o["username"] = s.username;
        } else if constexpr (std::is_same_v<S, ZezaReconnecting>) {
          o["username"] = s.username;
          o["retry_in_ms"] = s.retry_in_ms;
          if (s.error) {
            o["error"] = *s.error;
          } else {
            o["error"] = nullptr;
          }
          o["connected_before"] = s.connected_before;
          if (s.failure) {
            o["failure"] = net::network_failure_key(*s.failure);
          } else {
            o["failure"] = nullptr;
          }
        } else {
          o["username"] = s.username;
          o["retry_in_ms"] = s.retry_in_ms;
          o["ended"] = s.ended;
        }
      },
      status);
  return o;
}

ZezaStatus zeza_status_snapshot(const ZezaStatusSlot& slot) {
  return slot.with([](const std::optional<ZezaStatus>& s) { return s ? *s : ZezaStatus{ZezaIdle{}}; });
}

}  // namespace trovalen
