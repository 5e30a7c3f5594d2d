#include "catalog/catalog_setup.h"

#include "catalog/internal/fixture_catalogs.h"

#include <gtest/gtest.h>

namespace trovalen::catalog {
namespace {

TEST(CatalogSetupTest, ScenesAndStoreShareTheLoadedGames) {
  auto setup = build_catalogs(fixture_catalogs(), nullptr);
  EXPECT_EQ(setup.builtin_ids, (std::vector<std::string>{"demokeys", "demonone", "demorcon", "demowebhook"}));
  ASSERT_EQ(setup.builtin_catalogs->size(), 4U);

  auto scenes = setup.scene_catalogs();
  ASSERT_EQ(scenes.catalogs.size(), 4U);
  EXPECT_EQ(scenes.catalogs[2].game, "demorcon");
  EXPECT_EQ(scenes.builtin_game_ids, setup.builtin_ids);
  // The scenes get the one store of the process, not a new one.
  auto registered = scenes.make_catalog_store({"demokeys"});
  EXPECT_EQ(registered.get(), setup.catalog_store.get());

  // A built-in id cannot be registered at run time; another id can, and the scenes see it.
  GameCatalog custom{.game = "demorcon", .label = "Autre", .transport = GameTransport::none};
  EXPECT_EQ(setup.catalog_store->register_catalog_game(custom).error(), "Identifiant de jeu réservé : demorcon");
  custom.game = "custom";
  custom.actions.push_back(ActionDef{.id = "go", .label = "Go", .category = "c"});
  ASSERT_TRUE(setup.catalog_store->register_catalog_game(custom).has_value());
  EXPECT_EQ(registered->catalog_action_ids("custom"), presets::ActionIds{"go"});
}

}  // namespace
}  // namespace trovalen::catalog
