// The Minecraft link's settings: how commands reach the server (RCON or the ServerTap plug-in),
// the server's address and port, the streamer's player name, and the secret kept in the secret
// store. The method and the checks of the address and the secret are those of every console link.
#pragma once

#include "base/json.h"
#include "base/secret_text.h"
#include "server_link/server_link.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::platform {
class SecretStore;
}

namespace trovalen::minecraft {

struct MinecraftConfig {
  ConnectionMethod method = ConnectionMethod::rcon;
  std::string host = "127.0.0.1";
  std::uint16_t port = 25575;
  std::optional<std::string> player;
  std::optional<SecretText> secret;  // the RCON password or the ServerTap key

  friend bool operator==(const MinecraftConfig&, const MinecraftConfig&) = default;
};

// What the pages see of the settings: never the secret, only whether one is set.
struct MinecraftConfigView {
  ConnectionMethod method = ConnectionMethod::rcon;
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> player;
  bool secret_set = false;
  bool configured = false;
  std::optional<std::string> problem;
  // Set when the settings send the RCON password unprotected to another computer, for the page
  // to show beside them.
  std::optional<std::string> warning;
};

inline constexpr std::string_view kRemoteRconWarning =
    "Attention : RCON envoie le mot de passe en clair vers un serveur distant.";

// Why there is no client when nothing better is known.
inline constexpr std::string_view kNotConfiguredText = "Minecraft non configuré";

// The secret store's entry of the link's secret.
inline constexpr std::string_view kMinecraftSecretName = "com.trovalen.zeza/minecraft";
inline constexpr std::string_view kMinecraftConfigFileName = "minecraft.json";

// A Minecraft player name: 1 to 16 ASCII letters, digits or "_".
[[nodiscard]] bool is_valid_player_name(std::string_view player) noexcept;

// Why the settings cannot be used ("Minecraft non configuré (...)"), or nothing.
[[nodiscard]] std::optional<std::string> minecraft_config_problem(const MinecraftConfig& config);
[[nodiscard]] MinecraftConfigView minecraft_config_view(const MinecraftConfig& config);
json::Json to_json(const MinecraftConfigView& view);

// The settings read at start-up and at most one notice for the start-up warnings.
struct MinecraftConfigLoad {
  MinecraftConfig config;
  std::optional<std::string> warning;
};

// Reads minecraft.json (its backup when it is damaged, else the defaults) and the secret from the
// secret store; a secret still held by an older file moves to the secret store and leaves no
// copy in the clear beside the file. Never fails.
MinecraftConfigLoad load_minecraft_config(const std::filesystem::path& path, platform::SecretStore* secrets);

// Stores the secret (or forgets it) in the secret store, then writes the file without it.
[[nodiscard]] std::expected<void, std::string> save_minecraft_config(const std::filesystem::path& path,
                                                                     const MinecraftConfig& config,
                                                                     platform::SecretStore* secrets);

}  // namespace trovalen::minecraft
