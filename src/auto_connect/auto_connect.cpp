#include "auto_connect/auto_connect.h"

#include "base/logging.h"
#include "base/text.h"
#include "settings/settings.h"

#include <fmt/format.h>

namespace trovalen {
namespace {

constexpr auto auto_connect_log = logging::logger<"trovalen_app::auto_connect">;

}  // namespace

bool same_account(std::string_view a, std::string_view b) { return names_equal_ignore_case(a, b); }

std::optional<std::string> auto_connect_name(std::string_view configured) {
  std::string_view name = trim_white_space(configured);
  if (!name.empty() && name.front() == '@') name = trim_white_space(name.substr(1));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

bool is_tiktok_handle(std::string_view name) noexcept {
  if (name.size() < 2 || name.size() > 24 || name.back() == '.') return false;
  for (char c : name) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

std::string not_a_handle_text(std::string_view name) {
  return fmt::format(
      "« {} » n'est pas un @TikTok valable : un @TikTok compte 2 à 24 caractères, lettres sans accent, chiffres, "
      "« _ » et « . », sans point à la fin.",
      text_excerpt(name));
}

std::optional<std::string> auto_connect_target(AutoConnectGuard& guard, bool auto_connect,
                                               const std::optional<std::string>& username, const ZezaStatus& status,
                                               const AutoConnectRequest& request) {
  if (!auto_connect || guard.manual_disconnect.load() || !username) return std::nullopt;
  auto name = auto_connect_name(*username);
  // A name that cannot be an account (kept from a version that took any text) is never asked for.
  if (!name || !is_tiktok_handle(*name)) return std::nullopt;
  // Whatever the state, the live task already serves (or waits for) that account.
  if (const std::string* current = status_username(status); current && same_account(*current, *name)) {
    return std::nullopt;
  }
  std::lock_guard lock(guard.mutex);
  if (guard.last_target && same_account(*guard.last_target, *name)) return std::nullopt;
  // Recorded only once the live task has the request: a full channel must not make the guard
  // believe the account was asked for, or auto-connect would stay silent for good.
  if (!request(*name)) return std::nullopt;
  guard.last_target = *name;
  guard.requested_by_auto_connect = true;
  return name;
}

void auto_connect_attempt(const SettingsStore& settings, AutoConnectGuard& guard, const ZezaStatusSlot& status,
                          const ZezaControlChannel& control) {
  ZezaStatus current = zeza_status_snapshot(status);
  AppSettings copy = settings.snapshot();
  std::optional<std::string> refused;
  auto request = [&](const std::string& account) {
    auto sent = send_zeza_control(control, ZezaControl{ZezaControl::Connect{account}});
    if (!sent) refused = std::move(sent.error());
    return sent.has_value();
  };
  if (copy.auto_connect && !guard.manual_disconnect.load() && copy.tiktok_username) {
    if (auto name = auto_connect_name(*copy.tiktok_username); name && !is_tiktok_handle(*name)) {
      auto_connect_log().warn("connexion automatique non envoyée : {}", not_a_handle_text(*name));
    }
  }
  (void)auto_connect_target(guard, copy.auto_connect, copy.tiktok_username, current, request);
  if (refused) auto_connect_log().warn("connexion automatique non envoyée : {}", *refused);
}

boost::asio::awaitable<void> auto_connect_task(std::shared_ptr<SettingsStore> settings,
                                               std::shared_ptr<AutoConnectGuard> guard,
                                               std::shared_ptr<ZezaStatusSlot> status, ZezaControlChannel control) {
  auto_connect_attempt(*settings, *guard, *status, control);
  co_return;
}

void send_auto_connect(const AutoConnectLink& link) {
  if (!link.settings || !link.auto_connect_memo || !link.zeza_state) return;
  auto_connect_attempt(*link.settings, *link.auto_connect_memo, *link.zeza_state, link.zeza_control);
}

}  // namespace trovalen
