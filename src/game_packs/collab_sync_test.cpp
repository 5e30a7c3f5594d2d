#include "game_packs/collab_sync.h"

#include "catalog/reading.h"
#include "fakes/log_capture.h"
#include "game_packs/packs_fixture_test.h"

#include <gtest/gtest.h>

namespace trovalen::game_packs {
namespace {

catalog::GameCatalog collab(std::string_view id, std::string_view label = "Jeu des amis",
                            std::optional<std::string> author = "Ami") {
  auto read = catalog::parse_game_catalog_value(packs_testing::collab_catalog(id, label));
  EXPECT_TRUE(read) << read.error();
  read->own_game = true;
  read->pack = true;
  read->author = std::move(author);
  return *read;
}

struct ModsCall {
  std::vector<std::string> previous;
  std::vector<std::string> games;
};

class CollabSync : public ::testing::Test {
 protected:
  CollabSync() {
    orchestrator::GameRouterOptions options;
    options.reserved_ids = {"demowebhook"};
    registry.router = std::make_shared<orchestrator::GameRouter>(options);
    registry.store = std::make_shared<catalog::CatalogStore>(std::set<std::string, std::less<>>{"demowebhook"});
    registry.sync_collab_mods->set(
        [this](const std::vector<std::string>& previous, const std::vector<catalog::GameCatalog>& games) {
          ModsCall call{previous, {}};
          for (const auto& game : games) call.games.push_back(game.game);
          mods_calls.push_back(std::move(call));
        });
  }

  bool registered(std::string_view id) const {
    return registry.store->catalog_game_entry(id) && registry.router->lookup_game_transport(std::string(id));
  }

  CollabRegistry registry;
  std::vector<ModsCall> mods_calls;
};

TEST_F(CollabSync, AddChangeReorderRemove) {
  EXPECT_TRUE(sync_collab_games(registry, {collab("aa"), collab("bb"), collab("cc")}));
  EXPECT_TRUE(registered("aa") && registered("bb") && registered("cc"));
  EXPECT_TRUE(registry.router->in_readiness_set("aa"));
  ASSERT_EQ(mods_calls.size(), 1u);
  EXPECT_EQ(mods_calls[0].games, (std::vector<std::string>{"aa", "bb", "cc"}));

  EXPECT_FALSE(sync_collab_games(registry, {collab("aa"), collab("bb"), collab("cc")})) << "the same list";
  EXPECT_EQ(mods_calls.size(), 1u);

  const auto bridge_bb = registry.router->lookup_game_transport("bb");
  EXPECT_TRUE(sync_collab_games(registry, {collab("bb"), collab("aa", "Nouveau nom"), collab("cc")}));
  EXPECT_EQ(registry.router->lookup_game_transport("bb"), bridge_bb) << "an unchanged game keeps its transport";
  EXPECT_EQ(registry.store->catalog_game_label("aa"), "Nouveau nom");
  ASSERT_EQ(mods_calls.size(), 2u);
  EXPECT_EQ(mods_calls[1].previous, (std::vector<std::string>{"aa", "bb", "cc"}));

  EXPECT_TRUE(sync_collab_games(registry, {collab("bb")}));
  EXPECT_FALSE(registry.store->catalog_game_entry("aa"));
  EXPECT_FALSE(registry.router->lookup_game_transport("cc"));
  EXPECT_TRUE(registered("bb"));
}

TEST_F(CollabSync, RefusedGamesLeaveNoTrace) {
  trovalen::testing::LogCapture logs;
  EXPECT_TRUE(sync_collab_games(registry, {collab("aa")}));
  auto refused = collab("aa");
  refused.game = "demowebhook";
  EXPECT_TRUE(sync_collab_games(registry, {refused}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : demowebhook refusé").size(), 1u);
  EXPECT_FALSE(registry.store->catalog_game_entry("aa")) << "the game registered before left the list";
  ASSERT_EQ(mods_calls.size(), 3u);
  EXPECT_EQ(mods_calls[1].previous, (std::vector<std::string>{"demowebhook"})) << "no mods entry for a refused game";
  EXPECT_TRUE(mods_calls[1].games.empty());
}

TEST_F(CollabSync, WithoutAuthorOrBaseAddress) {
  auto no_author = collab("aa", "Sans auteur", std::nullopt);
  auto no_endpoint = collab("bb");
  no_endpoint.endpoint.reset();
  trovalen::testing::LogCapture logs;
  EXPECT_TRUE(sync_collab_games(registry, {no_author, no_endpoint}));
  EXPECT_TRUE(registered("aa")) << "a game without author is registered (the mods list leaves it out)";
  // A web-hook game without its address never passes the store's checks.
  EXPECT_FALSE(registry.store->catalog_game_entry("bb"));
  EXPECT_FALSE(registry.router->lookup_game_transport("bb"));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : bb refusé (").size(), 1u);
}

}  // namespace
}  // namespace trovalen::game_packs
