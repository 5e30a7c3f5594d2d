// The decision of auto-connect: which account, if any, to ask the live task to join now, with
// the small shared guard that keeps it from asking twice for the same account and keeps it silent
// after the user disconnected by hand.
#pragma once

#include "zeza_status.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

struct AutoConnectGuard {
  std::mutex mutex;
  std::optional<std::string> last_target;   // the account last asked of the live task
  bool requested_by_auto_connect = false;   // asked by auto-connect (true) or by hand (false)
  std::atomic<bool> manual_disconnect{false};  // set by a disconnect by hand until a connect by hand
};

// Whether two account names name the same account (white space, every leading "@" and letter
// case ignored).
bool same_account(std::string_view a, std::string_view b);

// The configured name as auto-connect sends it: trimmed, one leading "@" removed, trimmed again;
// nothing when empty.
std::optional<std::string> auto_connect_name(std::string_view configured);

// The account to join now, if any; records it in the guard when it answers one.
std::optional<std::string> auto_connect_target(AutoConnectGuard& guard, bool auto_connect,
                                               const std::optional<std::string>& username, const ZezaStatus& status);

}  // namespace trovalen
