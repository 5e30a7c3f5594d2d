// The Minecraft link as the game "minecraft" of the router: the snapshot of the settings and
// actions that the next action reads, the link's health, and the running of one action's
// commands on the server (RCON or ServerTap alike) with its placeholders filled.
#pragma once

#include "async/cancellation_token.h"
#include "bridges/command_sequence.h"
#include "minecraft/actions.h"
#include "minecraft/config.h"
#include "minecraft/link_client.h"
#include "orchestrator/game_router.h"

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

namespace trovalen::catalog {
class CatalogStore;
struct GameCatalog;
}  // namespace trovalen::catalog

namespace trovalen::minecraft {

class MinecraftLink;

inline constexpr std::string_view kMinecraftRemovedText = "action annulée (Minecraft retiré)";

// What one action reads; a change publishes a new one as a whole.
struct MinecraftSnapshot {
  std::shared_ptr<LinkClient> client;  // none: `problem` says why
  std::string problem = std::string(kNotConfiguredText);
  std::string player;  // the value of {joueur}: the settings' player when valid, else empty
  std::map<std::string, MinecraftAction, std::less<>> actions;
};

// A refusal hidden in a reply that the server sent as a success (an unknown command, no such
// player...): the reply as received, trimmed, at most 120 characters; none for any other reply.
[[nodiscard]] std::optional<std::string> check_minecraft_reply(const std::string& reply);

class MinecraftTransport final : public orchestrator::GameBridge {
 public:
  explicit MinecraftTransport(const async::CancellationToken& app_token);

  boost::asio::awaitable<orchestrator::DispatchOutcome> dispatch(const orchestrator::BridgeCall& call) override;
  std::string game_id() const override;
  // Whether the last command reached the server; unknown until one was sent.
  orchestrator::Reachability reachable() const override { return health_->reachability(); }
  void on_zeza_generation(std::uint64_t generation) override;
  // Every job still running or arriving later ends with "action annulée (Minecraft retiré)".
  void shutdown() override;
  boost::asio::awaitable<std::optional<std::string>> check_ready() override;

  [[nodiscard]] std::shared_ptr<const MinecraftSnapshot> snapshot() const;
  // Puts the snapshot in place; a different client starts with a clean health record.
  void publish(MinecraftSnapshot next);
  // Where sequences that go on in the background report their end.
  void set_emitter(bridges::EmitterHandle emitter) { host_->set_emitter(std::move(emitter)); }

 private:
  std::shared_ptr<bridges::SequenceHost> host_;
  std::shared_ptr<bridges::ServerBackoff> health_;
  mutable std::shared_mutex snapshot_mutex_;
  std::shared_ptr<const MinecraftSnapshot> snapshot_;
};

// The catalogue entry of the game "minecraft": one action per Minecraft action, in list order.
[[nodiscard]] catalog::GameCatalog minecraft_catalog(const MinecraftActions& actions);

// Registers the game's catalogue entry (a refusal is only logged) and publishes the snapshot of
// the link's current client, player and actions.
void refresh_minecraft_game(const MinecraftLink& link, MinecraftTransport& transport, catalog::CatalogStore* catalog);

}  // namespace trovalen::minecraft
