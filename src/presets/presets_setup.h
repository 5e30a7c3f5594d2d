// The scenes' start-up: the scene store loaded from presets.json, its warnings added to the
// start-up warnings.
#pragma once

#include "presets/load.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::presets {

// What the game catalogues hand the scenes at start-up.
struct SceneCatalogs {
  std::vector<CatalogGame> catalogs;          // loaded at start-up, in load order
  std::vector<std::string> builtin_game_ids;  // the built-in catalogue table's ids
  // Makes the registry of games added at run time; none: only the catalogues are known.
  std::function<std::shared_ptr<const RegisteredGames>(std::set<std::string> reserved_ids)> make_catalog_store;
};

// Loads the scene store from the data folder's presets.json, adds the load's warnings to the
// start-up warnings, leaves the check of the scenes' actions against every registered game for
// the end of the start-up and registers the scene commands with `hooks`.
[[nodiscard]] std::shared_ptr<SceneStore> setup_presets(StartupContext& ctx, SceneCatalogs catalogs,
                                                        SceneCommandHooks hooks = {});

}  // namespace trovalen::presets
