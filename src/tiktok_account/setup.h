// The TikTok account link's start-up: the link client (or its stand-in, whose every request
// fails), the account file with its notice, and the account commands.
#pragma once

#include <memory>

namespace trovalen {

class TiktokAccountStore;
struct StartupContext;

[[nodiscard]] std::shared_ptr<TiktokAccountStore> setup_tiktok_account(StartupContext& ctx);

}  // namespace trovalen
