#include "minecraft/link.h"

#include "base/text.h"
#include "bridges/rcon_client.h"
#include "minecraft/servertap_client.h"

#include <boost/json/object.hpp>

namespace trovalen::minecraft {

ClientOrError build_minecraft_client(const MinecraftConfig& config, boost::asio::any_io_executor blocking) {
  if (auto problem = minecraft_config_problem(config)) return std::unexpected(std::move(*problem));
  if (config.method == ConnectionMethod::servertap) {
    // Its requests wait on the blocking pool, which a start-up without runtime lacks.
    if (!blocking) return std::unexpected(std::string("Client ServerTap indisponible"));
    std::optional<std::string> key;
    if (config.secret && !config.secret->empty()) key = config.secret->reveal();
    auto client = servertap_client_new(config.host, config.port, std::move(key), std::move(blocking));
    if (!client) return std::unexpected(std::move(client.error()));
    return std::shared_ptr<LinkClient>(std::move(*client));
  }
  return std::shared_ptr<LinkClient>(
      bridges::new_rcon_client("Minecraft", config.host, config.port, config.secret ? config.secret->reveal() : ""));
}

MinecraftLink::MinecraftLink(Options options, MinecraftConfig config_value, MinecraftActions actions_value)
    : config(std::move(config_value)),
      actions(std::move(actions_value)),
      options_(std::move(options)),
      client_slot_(std::string(kNotConfiguredText)) {}

void MinecraftLink::rebuild_client() {
  MinecraftConfig settings = config.snapshot();
  ClientOrError built = options_.client_factory ? options_.client_factory(settings)
                                                : ClientOrError(std::unexpected(std::string(kNotConfiguredText)));
  client_slot_.replace(built ? std::variant<std::shared_ptr<LinkClient>, std::string>(std::move(*built))
                             : std::variant<std::shared_ptr<LinkClient>, std::string>(std::move(built.error())));
}

ClientOrError MinecraftLink::client(const MinecraftConfig& settings) const {
  if (auto problem = minecraft_config_problem(settings)) return std::unexpected(std::move(*problem));
  return client_slot_.with([](const auto& slot) -> ClientOrError {
    if (const auto* client = std::get_if<std::shared_ptr<LinkClient>>(&slot)) return *client;
    const auto& text = std::get<std::string>(slot);
    if (trim_white_space(text).empty()) return std::unexpected(std::string(kNotConfiguredText));
    return std::unexpected(text);
  });
}

json::Json MinecraftLink::changed_payload() const {
  boost::json::object payload;
  payload["config"] = to_json(minecraft_config_view(config.snapshot()));
  payload["actions"] = to_json(actions.snapshot());
  return payload;
}

void MinecraftLink::refresh_game() const {
  if (options_.refresh_game) options_.refresh_game(*this);
}

void MinecraftLink::after_change() {
  refresh_game();
  if (options_.notifier) options_.notifier(changed_payload());
}

std::expected<MinecraftConfigView, std::string> MinecraftLink::change_config(
    const std::function<void(MinecraftConfig&)>& change) {
  std::lock_guard edit(edit_);
  std::expected<MinecraftConfigView, std::string> result =
      config.with([&](MinecraftConfig& current) -> std::expected<MinecraftConfigView, std::string> {
        MinecraftConfig next = current;
        change(next);
        if (auto saved = save_minecraft_config(options_.config_path, next, options_.secrets.get()); !saved) {
          return std::unexpected("Impossible d'enregistrer la connexion Minecraft : " + saved.error());
        }
        current = std::move(next);
        return minecraft_config_view(current);
      });
  if (!result) return result;
  rebuild_client();
  after_change();
  return result;
}

std::expected<MinecraftActions, std::string> MinecraftLink::change_actions(
    const std::function<std::expected<MinecraftActions, std::string>(MinecraftActions)>& change) {
  std::lock_guard edit(edit_);
  auto result = actions.with([&](MinecraftActions& current) -> std::expected<MinecraftActions, std::string> {
    auto next = change(current);
    if (!next) return next;
    if (auto saved = save_minecraft_actions(options_.actions_path, *next); !saved) {
      return std::unexpected("Impossible d'enregistrer les actions Minecraft : " + saved.error());
    }
    current = *next;
    return next;
  });
  if (!result) return result;
  after_change();
  return result;
}

std::expected<MinecraftConfigView, std::string> MinecraftLink::set_config(const std::string& method_text,
                                                                          const std::string& host_text,
                                                                          std::optional<std::int64_t> port,
                                                                          const std::optional<std::string>& player) {
  auto method = parse_connection_method(method_text);
  if (!method) return std::unexpected(std::move(method.error()));
  auto host = check_server_address(*method, host_text);
  if (!host) return std::unexpected(std::move(host.error()));
  if (port && (*port < 0 || *port > 65535)) return std::unexpected(std::string("Port invalide (0 à 65535)"));
  std::uint16_t port_value = port ? static_cast<std::uint16_t>(*port) : 0;
  if (port_value == 0) port_value = *method == ConnectionMethod::servertap ? 4567 : 25575;
  std::optional<std::string> player_value;
  if (player) {
    std::string_view trimmed = trim_white_space(*player);
    if (!trimmed.empty()) {
      if (!is_valid_player_name(trimmed)) {
        return std::unexpected(
            std::string("Pseudo Minecraft invalide (lettres, chiffres et _ uniquement, 16 caractères max)"));
      }
      player_value = std::string(trimmed);
    }
  }
  return change_config([&](MinecraftConfig& next) {
    next.method = *method;
    next.host = *host;
    next.port = port_value;
    next.player = player_value;
  });
}

std::expected<MinecraftConfigView, std::string> MinecraftLink::set_secret(const std::optional<std::string>& secret) {
  const ConnectionMethod method = config.with([](const MinecraftConfig& c) { return c.method; });
  auto checked = check_secret(method, secret);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return change_config([&](MinecraftConfig& next) {
    next.secret.reset();
    if (*checked) next.secret = SecretText(**checked);
  });
}

std::expected<MinecraftAction, std::string> MinecraftLink::save_action(const MinecraftAction& action) {
  std::optional<MinecraftAction> stored;
  auto valid = validate_minecraft_action(action);
  if (!valid) return std::unexpected(std::move(valid.error()));
  auto result = change_actions([&](MinecraftActions list) -> std::expected<MinecraftActions, std::string> {
    auto upserted = upsert_minecraft_action(std::move(list), *valid);
    if (!upserted) return std::unexpected(std::move(upserted.error()));
    stored = std::move(upserted->stored);
    return std::move(upserted->actions);
  });
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*stored);
}

std::expected<MinecraftActions, std::string> MinecraftLink::delete_action(const std::string& id) {
  return change_actions([&](MinecraftActions list) { return remove_minecraft_action(std::move(list), id); });
}

std::expected<MinecraftActions, std::string> MinecraftLink::restore_defaults() {
  return change_actions([](MinecraftActions list) { return restore_default_actions(std::move(list)); });
}

MinecraftLinkLoad load_minecraft_link(const std::filesystem::path& data_folder, MinecraftLink::Options options) {
  MinecraftLinkLoad result;
  options.config_path = data_folder / kMinecraftConfigFileName;
  options.actions_path = data_folder / kMinecraftActionsFileName;
  auto config = load_minecraft_config(options.config_path, options.secrets.get());
  if (config.warning) result.warnings.push_back(std::move(*config.warning));
  auto actions = load_minecraft_actions(options.actions_path);
  for (auto& warning : actions.warnings) result.warnings.push_back(std::move(warning));
  result.link =
      std::make_shared<MinecraftLink>(std::move(options), std::move(config.config), std::move(actions.actions));
  result.link->rebuild_client();
  return result;
}

}  // namespace trovalen::minecraft
