// Makes the running application match a list of collaborators' games: each new or changed game
// registered in the catalogue store with its web-hook transport in the game router, the games
// that left the list removed, and the mods list kept in step through the mods feature's hook.
#pragma once

#include "async/cancellation_token.h"
#include "base/hook_slot.h"
#include "bridges/command_sequence.h"
#include "catalog/catalog_store.h"
#include "catalog/records.h"
#include "orchestrator/game_router.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::game_packs {

// Told the ids registered before and the new games, so that the mods list follows; the mods
// feature fills it.
using SyncCollabMods =
    HookSlot<void(const std::vector<std::string>& previous_ids, const std::vector<catalog::GameCatalog>& games)>;

struct CollabRegistry {
  std::shared_ptr<orchestrator::GameRouter> router;
  std::shared_ptr<catalog::CatalogStore> store;
  // The web-hook bridges' reports and their token's parent.
  bridges::EmitterHandle emitter;
  async::CancellationToken token;
  std::shared_ptr<SyncCollabMods> sync_collab_mods = std::make_shared<SyncCollabMods>();
  // Told after a sync that changed the registered games (`collab_games_changed`).
  std::function<void()> on_change;

  std::mutex mutex;
  std::vector<catalog::GameCatalog> current;  // guarded by mutex
};

// Registers `games` in place of the current ones; whether the registered list changed.
bool sync_collab_games(CollabRegistry& registry, std::vector<catalog::GameCatalog> games);

}  // namespace trovalen::game_packs
