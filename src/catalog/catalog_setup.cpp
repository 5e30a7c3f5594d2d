#include "catalog/catalog_setup.h"

#include "catalog/catalog_commands.h"
#include "startup/startup_context.h"

namespace trovalen::catalog {

presets::SceneCatalogs CatalogSetup::scene_catalogs() const {
  presets::SceneCatalogs scenes;
  for (const auto& catalog : *builtin_catalogs) scenes.catalogs.push_back(scene_view(catalog));
  scenes.builtin_game_ids = builtin_ids;
  // The scenes reserve the same ids as the store was made with: there is one store per process.
  scenes.make_catalog_store =
      [store = catalog_store](std::set<std::string>) -> std::shared_ptr<const presets::RegisteredGames> {
    return store;
  };
  return scenes;
}

CatalogSetup setup_catalog(StartupContext& ctx, const ResourceResolver& resolve) {
  CatalogSetup setup = build_catalogs(builtin_catalogs(), resolve);
  register_catalog_commands(ctx.commands, CatalogCommandDeps{setup.builtin_catalogs, setup.catalog_store});
  return setup;
}

CatalogSetup build_catalogs(std::span<const BuiltinCatalog> rows, const ResourceResolver& resolve) {
  CatalogSetup setup;
  auto loaded = std::make_shared<std::vector<GameCatalog>>(load_game_catalogs(rows, resolve));
  std::set<std::string, std::less<>> reserved;
  for (const auto& row : rows) {
    setup.builtin_ids.emplace_back(row.id);
    reserved.emplace(row.id);
  }
  for (const auto& catalog : *loaded) reserved.insert(catalog.game);
  setup.builtin_catalogs = std::move(loaded);
  setup.catalog_store = std::make_shared<CatalogStore>(std::move(reserved));
  return setup;
}

}  // namespace trovalen::catalog
