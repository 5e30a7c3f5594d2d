#include "minecraft/config.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "platform/secret_store.h"
#include "server_link/server_link.h"
#include "settings/settings.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::minecraft {
namespace {

namespace fs = std::filesystem;

constexpr auto config_log = logging::logger<"trovalen_app::minecraft">;

bool has_secret(const MinecraftConfig& config) { return config.secret && !config.secret->empty(); }

// The settings as minecraft.json holds them (the secret of an older file included).
std::expected<MinecraftConfig, std::string> parse_config_text(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet JSON attendu"));
  const auto& obj = parsed->get_object();
  MinecraftConfig config;
  if (const auto* method = obj.if_contains("method")) {
    if (!method->is_string()) return std::unexpected(std::string("method : texte attendu"));
    if (method->get_string() == "rcon") {
      config.method = ConnectionMethod::rcon;
    } else if (method->get_string() == "servertap") {
      config.method = ConnectionMethod::servertap;
    } else {
      return std::unexpected(std::string("method : \"rcon\" ou \"servertap\" attendu"));
    }
  }
  if (const auto* host = obj.if_contains("host")) {
    if (!host->is_string()) return std::unexpected(std::string("host : texte attendu"));
    config.host = std::string(host->get_string());
  }
  if (const auto* port = obj.if_contains("port")) {
    auto value = json::whole_int64(port);
    if (!value || *value < 0 || *value > 65535)
      return std::unexpected(std::string("port : entier de 0 à 65535 attendu"));
    config.port = static_cast<std::uint16_t>(*value);
  }
  if (const auto* player = obj.if_contains("player"); player && !player->is_null()) {
    if (!player->is_string()) return std::unexpected(std::string("player : texte attendu"));
    config.player = std::string(player->get_string());
  }
  if (const auto* secret = obj.if_contains("secret"); secret && !secret->is_null()) {
    if (!secret->is_string()) return std::unexpected(std::string("secret : texte attendu"));
    config.secret = SecretText(std::string(secret->get_string()));
  }
  return config;
}

// The four settings the file and the view share, in their order.
boost::json::object settings_object(ConnectionMethod method, const std::string& host, std::uint16_t port,
                                    const std::optional<std::string>& player) {
  boost::json::object obj;
  obj["method"] = method_name(method);
  obj["host"] = host;
  obj["port"] = port;
  obj["player"] = player ? json::Json(*player) : json::Json(nullptr);
  return obj;
}

std::string config_file_text(const MinecraftConfig& config) {
  return json::to_pretty(settings_object(config.method, config.host, config.port, config.player));
}

std::string no_store_text() { return "aucun coffre d'identifiants disponible"; }

}  // namespace

std::optional<std::string> minecraft_config_problem(const MinecraftConfig& config) {
  std::string_view reason;
  if (!check_server_address(config.method, config.host)) {
    reason = "adresse du serveur invalide";
  } else if (config.port == 0) {
    reason = "port invalide";
  } else if (!config.player || !is_valid_player_name(*config.player)) {
    reason = "pseudo Minecraft manquant";
  } else if (config.method == ConnectionMethod::servertap && has_secret(config) &&
             !visible_ascii(config.secret->reveal())) {
    reason = "clé ServerTap invalide : caractères ASCII visibles uniquement";
  } else if (config.method == ConnectionMethod::rcon && !has_secret(config)) {
    reason = "mot de passe RCON manquant";
  } else {
    return std::nullopt;
  }
  return fmt::format("Minecraft non configuré ({})", reason);
}

bool is_valid_player_name(std::string_view player) noexcept {
  return !player.empty() && player.size() <= 16 && std::all_of(player.begin(), player.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

MinecraftConfigView minecraft_config_view(const MinecraftConfig& config) {
  MinecraftConfigView view;
  view.method = config.method;
  view.host = config.host;
  view.port = config.port;
  view.player = config.player;
  view.secret_set = has_secret(config);
  view.problem = minecraft_config_problem(config);
  view.configured = !view.problem;
  // RCON has no encryption: a password sent beyond this computer can be read on the way.
  if (config.method == ConnectionMethod::rcon && !is_loopback_server(config.host)) {
    view.warning = std::string(kRemoteRconWarning);
  }
  return view;
}

json::Json to_json(const MinecraftConfigView& view) {
  boost::json::object obj = settings_object(view.method, view.host, view.port, view.player);
  obj["secret_set"] = view.secret_set;
  obj["configured"] = view.configured;
  obj["problem"] = view.problem ? json::Json(*view.problem) : json::Json(nullptr);
  obj["warning"] = view.warning ? json::Json(*view.warning) : json::Json(nullptr);
  return obj;
}

MinecraftConfigLoad load_minecraft_config(const fs::path& path, platform::SecretStore* secrets) {
  MinecraftConfigLoad result;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto config = parse_config_text(text);
    if (!config) return std::unexpected(std::move(config.error()));
    result.config = std::move(*config);
    return {};
  });
  if (!outcome.loaded) result.config = MinecraftConfig{};
  result.warning = std::move(outcome.notice);

  std::optional<SecretText> from_file = std::move(result.config.secret);
  result.config.secret.reset();
  if (secrets) {
    if (auto stored = secrets->get(kMinecraftSecretName); !stored) {
      config_log().warn("secret Minecraft illisible dans le coffre : {}", secret_store_error_text(stored.error()));
    } else if (*stored) {
      result.config.secret = SecretText(std::move(**stored));
    }
  }

  bool rewrite = outcome.from_backup;
  if (from_file && !from_file->empty()) {
    // An older file kept the secret in the clear: it moves to the secret store, and no copy of it
    // may stay beside the file.
    std::expected<void, platform::PlatformError> moved =
        std::unexpected(platform::PlatformError{platform::PlatformErrorKind::unsupported, {}, {}, 0});
    if (secrets) moved = secrets->set(kMinecraftSecretName, from_file->reveal());
    if (moved) {
      result.config.secret = from_file;
      rewrite = true;
    } else {
      // Without a store the secret is kept in memory for this run and the file is left as it is,
      // so that it is not lost.
      result.config.secret = from_file;
      rewrite = false;
      config_log().warn("secret Minecraft laissé dans {} : coffre indisponible : {}", path.string(),
                        secret_store_error_text(moved.error()));
    }
  }
  if (rewrite) {
    if (auto saved = jsonfile::save_json_file(path, config_file_text(result.config)); !saved) {
      config_log().warn("{} non réécrit : {}", path.string(), saved.error().message());
    }
    if (from_file && !from_file->empty()) jsonfile::scrub_secret_copies(path, "secret", from_file->reveal());
  }
  return result;
}

std::expected<void, std::string> save_minecraft_config(const fs::path& path, const MinecraftConfig& config,
                                                       platform::SecretStore* secrets) {
  if (!secrets) {
    if (has_secret(config)) return std::unexpected(no_store_text());
  } else {
    auto stored = has_secret(config) ? secrets->set(kMinecraftSecretName, config.secret->reveal())
                                     : secrets->remove(kMinecraftSecretName);
    if (!stored) return std::unexpected(secret_store_error_text(stored.error()));
  }
  if (auto saved = jsonfile::save_json_file(path, config_file_text(config)); !saved) {
    return std::unexpected(files::cause_text(saved.error()));
  }
  return {};
}

}  // namespace trovalen::minecraft
