// The Minecraft link's shared state: the settings and the actions with their files, the current
// link client, and the editing operations that write a changed copy before it takes effect.
#pragma once

#include "base/json.h"
#include "base/locked.h"
#include "minecraft/actions.h"
#include "minecraft/config.h"
#include "minecraft/link_client.h"

#include <boost/asio/any_io_executor.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::platform {
class SecretStore;
}

namespace trovalen::minecraft {

inline constexpr std::string_view kMinecraftGameId = "minecraft";

using ClientOrError = std::expected<std::shared_ptr<LinkClient>, std::string>;
// Makes a link client from settings (or says why it cannot).
using ClientFactory = std::function<ClientOrError(const MinecraftConfig&)>;

// The application's client factory: the settings' problem when they have one, else a ServerTap
// client (its requests run on `blocking`) or an RCON client labelled "Minecraft".
ClientOrError build_minecraft_client(const MinecraftConfig& config, boost::asio::any_io_executor blocking);

class MinecraftLink {
 public:
  struct Options {
    std::filesystem::path config_path;
    std::filesystem::path actions_path;
    std::shared_ptr<platform::SecretStore> secrets;  // may be null: no secret can be kept
    ClientFactory client_factory;
    // Receives the change payload {config, actions} after each successful change.
    std::function<void(json::Json)> notifier;
    // Refreshes the game's catalogue entry and the snapshot its actions run on.
    std::function<void(const MinecraftLink&)> refresh_game;
  };

  MinecraftLink(Options options, MinecraftConfig config, MinecraftActions actions);

  Locked<MinecraftConfig> config;
  Locked<MinecraftActions> actions;

  // Builds a client from the current settings into the client slot.
  void rebuild_client();
  // The settings' problem, else the client in the slot, else why there is none.
  [[nodiscard]] ClientOrError client(const MinecraftConfig& settings) const;
  // Registers the game's catalogue entry again and publishes the snapshot of the current settings
  // and actions.
  void refresh_game() const;
  // {config: the view, actions: the list}, read under one lock and then the other.
  [[nodiscard]] json::Json changed_payload() const;

  // The editing operations: each holds the edit lock, writes the changed copy, then puts it in
  // place, refreshes what depends on it and sends one change; a refusal changes nothing.
  [[nodiscard]] std::expected<MinecraftConfigView, std::string> set_config(const std::string& method,
                                                                           const std::string& host,
                                                                           std::optional<std::int64_t> port,
                                                                           const std::optional<std::string>& player);
  [[nodiscard]] std::expected<MinecraftConfigView, std::string> set_secret(const std::optional<std::string>& secret);
  [[nodiscard]] std::expected<MinecraftAction, std::string> save_action(const MinecraftAction& action);
  [[nodiscard]] std::expected<MinecraftActions, std::string> delete_action(const std::string& id);
  [[nodiscard]] std::expected<MinecraftActions, std::string> restore_defaults();

 private:
  [[nodiscard]] std::expected<MinecraftConfigView, std::string> change_config(
      const std::function<void(MinecraftConfig&)>& change);
  [[nodiscard]] std::expected<MinecraftActions, std::string> change_actions(
      const std::function<std::expected<MinecraftActions, std::string>(MinecraftActions)>& change);
  void after_change();

  Options options_;
  Locked<std::variant<std::shared_ptr<LinkClient>, std::string>> client_slot_;
  std::mutex edit_;
};

// What start-up hands the link: where the files are, the secret store, and the hooks.
struct MinecraftLinkLoad {
  std::shared_ptr<MinecraftLink> link;
  std::vector<std::string> warnings;
};

// Loads minecraft.json, the secret and minecraft-actions.json, and builds the first client.
MinecraftLinkLoad load_minecraft_link(const std::filesystem::path& data_folder, MinecraftLink::Options options);

}  // namespace trovalen::minecraft
