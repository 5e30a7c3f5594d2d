// Auto-connect: when the streamer switched it on and configured a user name, the live task is
// asked to join that account without the user asking. One attempt is made at start-up and one
// each time the user saves a user name or switches auto-connect on. A small shared guard keeps
// it from asking twice for the same account and keeps it silent after the user disconnected by
// hand, until the user connects by hand again.
#pragma once

#include "live_records/zeza_control.h"
#include "live_records/zeza_status.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

class SettingsStore;

struct AutoConnectGuard {
  std::mutex mutex;
  std::optional<std::string> last_target;      // the account last asked of the live task
  bool requested_by_auto_connect = false;      // asked by auto-connect (true) or by hand (false)
  std::atomic<bool> manual_disconnect{false};  // set by a disconnect by hand until a connect by hand
};

// Whether two account names name the same account (white space, every leading "@" and letter
// case ignored).
bool same_account(std::string_view a, std::string_view b);

// The configured name as auto-connect sends it: trimmed, one leading "@" removed, trimmed again;
// nothing when empty.
std::optional<std::string> auto_connect_name(std::string_view configured);

// Whether a name, as auto_connect_name gives it, can be a TikTok @: 2 to 24 characters, each an
// ASCII letter, a digit, "_" or ".", never a "." at the end (the rule the pages hold their fields
// to, `ui/runtime/tiktok-handle.js`).
[[nodiscard]] bool is_tiktok_handle(std::string_view name) noexcept;

// The streamer's sentence for a name that cannot be a TikTok @, repeating at most a short part of
// it (a NUL in it shown as "\0").
[[nodiscard]] std::string not_a_handle_text(std::string_view name);

// Puts a request for `account` to the live task; true when it was accepted. Called with the
// guard's mutex held, so it must not wait and must not touch the guard.
using AutoConnectRequest = std::function<bool(const std::string& account)>;

// Decides whether to ask for an account now and, if so, asks through `request`. The test and
// the recording happen under the guard's mutex, so two simultaneous attempts for one account
// ask at most once. The account becomes `last_target` (asked by auto-connect) only when
// `request` accepted it: a refused request leaves the guard unchanged and a later attempt asks
// again. Returns the account that was asked for and accepted, if any.
std::optional<std::string> auto_connect_target(AutoConnectGuard& guard, bool auto_connect,
                                               const std::optional<std::string>& username, const ZezaStatus& status,
                                               const AutoConnectRequest& request);

// One attempt: copies the live status and the settings, decides, and puts a Connect on the
// control channel without waiting. A refused send is logged as the warning
// "connexion automatique non envoyée : " with the reason.
void auto_connect_attempt(const SettingsStore& settings, AutoConnectGuard& guard, const ZezaStatusSlot& status,
                          const ZezaControlChannel& control);

// The start-up attempt as a task: makes one attempt as soon as it runs, then ends. Started once
// by the state builder, right after the live task; not tied to the shared cancellation token.
boost::asio::awaitable<void> auto_connect_task(std::shared_ptr<SettingsStore> settings,
                                               std::shared_ptr<AutoConnectGuard> guard,
                                               std::shared_ptr<ZezaStatusSlot> status, ZezaControlChannel control);

// What auto-connect and the live commands work with: the settings, the auto-connect memory, the
// live status and the live task's control channel (handles shared with the application state).
struct AutoConnectLink {
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<AutoConnectGuard> auto_connect_memo = std::make_shared<AutoConnectGuard>();
  std::shared_ptr<ZezaStatusSlot> zeza_state = std::make_shared<ZezaStatusSlot>();
  ZezaControlChannel zeza_control{kZezaControlCapacity};
};

// One attempt on the link's settings, guard, status and control channel; never waits. Called by
// the commands that save the user name, or switch auto-connect on, after a successful save.
void send_auto_connect(const AutoConnectLink& link);

}  // namespace trovalen
