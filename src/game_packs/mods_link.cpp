#include "game_packs/mods_link.h"

#include "game_packs/collab_sync.h"
#include "game_packs/game_packs_setup.h"
#include "game_packs/pack_hooks.h"
#include "mods/game_folder.h"
#include "mods/launch.h"
#include "mods/mods_setup.h"
#include "mods/mods_state.h"

#include <mutex>

namespace trovalen::game_packs {

void link_mods(GamePacks& packs, const mods::Mods& mods, const std::shared_ptr<SettingsStore>& settings) {
  const std::shared_ptr<mods::ModsState> state = mods.state;
  if (packs.hooks) {
    packs.hooks->chosen_game_folder.set([state](const std::string& game) { return state->chosen_game_folder(game); });
    packs.hooks->set_game_folder.set(
        [state, settings](const std::string& game, const std::optional<std::filesystem::path>& folder) {
          return mods::save_game_folder(*state, settings.get(), game, folder);
        });
    packs.hooks->remove_mod_payload.set(
        [state](const std::string& game) { return mods::remove_game_payload(*state, game); });
  }
  if (packs.registry) {
    packs.registry->sync_collab_mods->set(
        [state](const std::vector<std::string>& previous_ids, const std::vector<catalog::GameCatalog>& games) {
          state->sync_collab_games(previous_ids, games);
        });
    // The games the packs registered before the hook was filled.
    std::lock_guard lock(packs.registry->mutex);
    state->sync_collab_games({}, packs.registry->current);
  }
}

}  // namespace trovalen::game_packs
