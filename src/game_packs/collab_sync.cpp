#include "game_packs/collab_sync.h"

#include "base/logging.h"
#include "bridges/webhook.h"

#include <algorithm>

namespace trovalen::game_packs {

namespace {

constexpr auto collab_sync_log = logging::logger<"trovalen_app::mods::collab">;

bool holds(const std::vector<catalog::GameCatalog>& list, const catalog::GameCatalog& game) {
  return std::find(list.begin(), list.end(), game) != list.end();
}

}  // namespace

bool sync_collab_games(CollabRegistry& registry, std::vector<catalog::GameCatalog> games) {
  std::lock_guard lock(registry.mutex);
  std::vector<catalog::GameCatalog> admitted;
  std::vector<std::string> refused;
  for (catalog::GameCatalog& game : games) {
    if (holds(registry.current, game)) {
      admitted.push_back(std::move(game));
      continue;
    }
    if (auto registered = registry.store->register_catalog_game(game); !registered) {
      collab_sync_log().warn("jeux collaborateurs : {} refusé ({})", game.game, registered.error());
      refused.push_back(game.game);
      continue;
    }
    admitted.push_back(std::move(game));
  }
  if (!refused.empty()) registry.sync_collab_mods->call(refused, {});
  if (admitted == registry.current) return false;

  for (const catalog::GameCatalog& old : registry.current) {
    const bool stays = std::any_of(admitted.begin(), admitted.end(),
                                   [&old](const catalog::GameCatalog& game) { return game.game == old.game; });
    if (stays) continue;
    registry.router->unregister_game_transport(old.game);
    registry.store->unregister_catalog_game(old.game);
  }
  std::vector<std::string> previous;
  for (const catalog::GameCatalog& old : registry.current) previous.push_back(old.game);
  registry.sync_collab_mods->call(previous, admitted);

  for (const catalog::GameCatalog& game : admitted) {
    if (holds(registry.current, game)) continue;
    std::string base;
    if (game.endpoint && game.endpoint->base_url && !game.endpoint->base_url->empty()) base = *game.endpoint->base_url;
    auto bridge = bridges::webhook_transport_from_catalog(game, base);
    if (!bridge) {
      collab_sync_log().error("webhook transport for {} disabled: {}", game.game, bridge.error());
      continue;
    }
    (*bridge)->set_parent_token(registry.token);
    (*bridge)->set_emitter(registry.emitter);
    if (!registry.router->register_game_transport(game.game, *bridge, true)) {
      collab_sync_log().warn("jeux collaborateurs : {} sans transport (identifiant réservé)", game.game);
    }
  }
  registry.current = std::move(admitted);
  return true;
}

}  // namespace trovalen::game_packs
