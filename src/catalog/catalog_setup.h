// Builds the game catalogues into the application at start-up: the built-in list and the store
// of games registered at run time, and the views the scenes and the game router take of them.
#pragma once

#include "catalog/catalog_store.h"
#include "presets/presets_setup.h"

#include <memory>
#include <string>
#include <vector>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::catalog {

struct CatalogSetup {
  // The built-in catalogues that loaded, in table order; read-only from here on.
  std::shared_ptr<const std::vector<GameCatalog>> builtin_catalogs;
  // The games registered at run time; the built-in ids and loaded games are reserved.
  std::shared_ptr<CatalogStore> catalog_store;
  // The built-in table's ids, whether or not their catalogue loaded.
  std::vector<std::string> builtin_ids;

  // What the scenes read of the catalogues.
  [[nodiscard]] presets::SceneCatalogs scene_catalogs() const;
};

// Loads the rows (installed files resolved by `resolve`, none when it is empty) and makes the
// store with their ids and games reserved.
[[nodiscard]] CatalogSetup build_catalogs(std::span<const BuiltinCatalog> rows, const ResourceResolver& resolve);

// The same over the program's built-in table, at start-up.
[[nodiscard]] CatalogSetup setup_catalog(StartupContext& ctx, const ResourceResolver& resolve);

}  // namespace trovalen::catalog
