#include "valorant/key_commands.h"

#include "async/spawn_blocking.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/overlays_state.h"
#include "platform/secret_store.h"
#include "settings/settings.h"
#include "valorant/stats_cache.h"

#include <fmt/format.h>

#include <expected>
#include <string>

namespace trovalen::valorant {
namespace {

// One key change at a time: the secret store and the key in memory change together.
struct KeyCommands {
  KeyCommandDeps deps;
  std::mutex changing;
};

std::expected<void, std::string> set_key(KeyCommands& commands, const std::string& text) {
  const std::string_view trimmed = trim_white_space(text);
  std::optional<SecretText> key;
  if (!trimmed.empty()) {
    key = overlay_store::usable_valorant_key(trimmed);
    if (!key) return std::unexpected(std::string(kKeyFormText));
  }
  const KeyCommandDeps& deps = commands.deps;
  std::lock_guard lock(commands.changing);
  if (!deps.secrets) return std::unexpected(fmt::format("Clé non enregistrée : {}", "aucun coffre disponible"));
  auto stored = key ? deps.secrets->set(overlay_store::kValorantSecretName, key->reveal())
                    : deps.secrets->remove(overlay_store::kValorantSecretName);
  if (!stored) return std::unexpected(fmt::format("Clé non enregistrée : {}", secret_store_error_text(stored.error())));
  overlay_store::forget_valorant_key_file(deps.data_folder);
  deps.key->replace(std::move(key));
  deps.cache->renew_all();
  return {};
}

}  // namespace

void register_valorant_key_commands(commands::CommandTable& table, KeyCommandDeps deps) {
  auto commands = std::make_shared<KeyCommands>();
  commands->deps = std::move(deps);
  table.add("valorant_key_status",
            [key = commands->deps.key](commands::CommandContext&,
                                       const boost::json::object&) -> boost::asio::awaitable<json::Json> {
              co_return key->with([](const auto& stored) { return stored.has_value() && !stored->empty(); });
            });
  table.add(
      "valorant_key_set",
      [commands](commands::CommandContext& ctx, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
        std::string text = commands::arg<std::string>(args, "key");
        auto change = [commands, text] { return set_key(*commands, text); };
        auto changed = co_await async::spawn_blocking(ctx.blocking, std::move(change));
        if (!changed) throw commands::CommandError(std::move(changed.error()));
        commands->deps.overlays->changed.notify();
        co_return nullptr;
      });
}

}  // namespace trovalen::valorant
