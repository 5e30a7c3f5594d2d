#include "tiktok_account/setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "startup/startup_context.h"
#include "tiktok_account/account.h"
#include "tiktok_account/client.h"
#include "tiktok_account/commands.h"

namespace trovalen {

std::shared_ptr<TiktokAccountStore> setup_tiktok_account(StartupContext& ctx) {
  AccountLinkSettings link_settings;
  std::shared_ptr<AccountLinkClient> link_client;
  if (ctx.runtime) {
    auto built = build_account_link_client(link_settings, ctx.runtime->blocking_pool());
    if (built) {
      link_client = std::move(*built);
    } else {
      logging::target("trovalen_app").error("compte TikTok : client HTTP non créé : {}", built.error());
    }
  }
  if (!link_client) link_client = std::make_shared<UnavailableLinkClient>();
  AccountStoreParts parts{link_settings.base_url,
                          std::move(link_client),
                          std::make_shared<BrowserLoginPageOpener>(link_settings.base_url),
                          ctx.clock,
                          {}};
  AccountStoreLoad account = load_account_store(ctx.data_folder, std::move(parts));
  if (account.notice) ctx.warn(std::move(*account.notice));
  register_account_commands(ctx.commands, account.store);
  return account.store;
}

}  // namespace trovalen
