#include "app/servertap_link.h"

#include "async/runtime.h"
#include "minecraft/servertap_client.h"
#include "startup/startup_context.h"

namespace trovalen {

namespace {

class ServerTapSender final : public bridges::CommandSender {
 public:
  explicit ServerTapSender(std::shared_ptr<minecraft::ServerTapClient> client) : client_(std::move(client)) {}

  boost::asio::awaitable<std::expected<std::string, bridges::SendError>> send(std::string command) override {
    minecraft::SendResult reply = co_await client_->send(std::move(command));
    if (reply) co_return std::move(*reply);
    // An answered failure (our checks or the server's refusal) will not be cured by a retry.
    co_return std::unexpected(bridges::SendError{std::move(reply.error().message), reply.error().answered});
  }

 private:
  std::shared_ptr<minecraft::ServerTapClient> client_;
};

}  // namespace

bridges::ServertapFactory custom_game_servertap(const StartupContext& ctx) {
  if (ctx.runtime == nullptr) return nullptr;
  return [blocking = boost::asio::any_io_executor(ctx.runtime->blocking_pool())](
             const std::string& host, std::uint16_t port, const std::optional<std::string>& key)
             -> std::expected<std::shared_ptr<bridges::CommandSender>, std::string> {
    auto client = minecraft::servertap_client_new(host, port, key, blocking);
    if (!client) return std::unexpected(std::move(client.error()));
    return std::make_shared<ServerTapSender>(std::move(*client));
  };
}

}  // namespace trovalen
