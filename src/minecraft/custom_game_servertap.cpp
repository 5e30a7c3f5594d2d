#include "minecraft/custom_game_servertap.h"

#include "async/runtime.h"
#include "minecraft/servertap_client.h"
#include "startup/startup_context.h"

namespace trovalen::minecraft {

bridges::ServertapFactory custom_game_servertap(const StartupContext& ctx) {
  if (ctx.runtime == nullptr) return nullptr;
  return [blocking = boost::asio::any_io_executor(ctx.runtime->blocking_pool())](
             const std::string& host, std::uint16_t port, const std::optional<std::string>& key)
             -> std::expected<std::shared_ptr<bridges::CommandSender>, std::string> {
    auto client = servertap_client_new(host, port, key, blocking);
    if (!client) return std::unexpected(std::move(client.error()));
    return std::shared_ptr<bridges::CommandSender>(std::move(*client));
  };
}

}  // namespace trovalen::minecraft
