// The catalogues' command for the pages: get_catalogs, the list of every game catalogue the back
// end knows.
#pragma once

#include "catalog/catalog_store.h"

#include <memory>
#include <vector>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::catalog {

// What the catalogue commands reach.
struct CatalogCommandDeps {
  std::shared_ptr<const std::vector<GameCatalog>> builtin;
  std::shared_ptr<const CatalogStore> store;
};

// The reply of get_catalogs: `listed_catalogs` as a JSON array of catalogue objects.
[[nodiscard]] Json catalog_list_json(std::span<const GameCatalog> builtin, const CatalogStore& store);

// get_catalogs {}: every catalogue, built-in first for a shared id, sorted by label.
void register_catalog_commands(commands::CommandTable& table, CatalogCommandDeps deps);

}  // namespace trovalen::catalog
