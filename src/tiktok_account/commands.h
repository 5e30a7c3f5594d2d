// The commands of the TikTok account link: the account and whether linking is available, the
// start of a login in the browser, its polling and cancelling, and the removal of the account.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace trovalen {

class TiktokAccountStore;
namespace commands {
class CommandTable;
}

// A login not finished this long after its start is dropped.
inline constexpr std::chrono::seconds kLoginMaxAge{600};

// 32 bytes of the system's cryptographic random generator, or the generator's error text.
using RandomBytes = std::function<std::expected<std::array<std::uint8_t, 32>, std::string>()>;
[[nodiscard]] std::expected<std::array<std::uint8_t, 32>, std::string> os_random_bytes();

// tiktok_account_status, tiktok_login_start, tiktok_login_poll, tiktok_login_cancel,
// tiktok_logout; they act on `store` (none: every command answers that the account is
// unavailable).
void register_account_commands(commands::CommandTable& table, std::shared_ptr<TiktokAccountStore> store,
                               RandomBytes random = os_random_bytes);

}  // namespace trovalen
