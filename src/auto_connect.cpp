#include "auto_connect.h"

#include "text.h"

namespace trovalen {

bool same_account(std::string_view a, std::string_view b) { return names_equal_ignore_case(a, b); }

std::optional<std::string> auto_connect_name(std::string_view configured) {
  std::string_view name = trim_white_space(configured);
  if (!name.empty() && name.front() == '@') name = trim_white_space(name.substr(1));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> auto_connect_target(AutoConnectGuard& guard, bool auto_connect,
                                               const std::optional<std::string>& username, const ZezaStatus& status) {
  if (!auto_connect || guard.manual_disconnect.load() || !username) return std::nullopt;
  auto name = auto_connect_name(*username);
  if (!name) return std::nullopt;
  // Whatever the state, the live task already serves (or waits for) that account.
  if (const std::string* current = status_username(status); current && same_account(*current, *name)) {
    return std::nullopt;
  }
  std::lock_guard lock(guard.mutex);
  if (guard.last_target && same_account(*guard.last_target, *name)) return std::nullopt;
  guard.last_target = *name;
  guard.requested_by_auto_connect = true;
  return name;
}

}  // namespace trovalen
