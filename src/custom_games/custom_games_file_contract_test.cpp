#include "base/store_contract_test.h"
#include "custom_games/internal/fixture_test.h"
#include "custom_games/store.h"

#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace store_contract_test {

namespace fs = std::filesystem;

// The custom games' store through its start-up load, with the services the store tests use.
struct CustomGamesStoreFile {
  struct Store {
    std::shared_ptr<test::MemorySecrets> secrets = std::make_shared<test::MemorySecrets>();
    std::shared_ptr<orchestrator::GameRouter> router =
        std::make_shared<orchestrator::GameRouter>(orchestrator::GameRouterOptions{{"builtin"}, nullptr, nullptr});
    std::shared_ptr<catalog::CatalogStore> catalog =
        std::make_shared<catalog::CatalogStore>(std::set<std::string, std::less<>>{"builtin"});
    LoadedCustomGames loaded;
  };

  static fs::path file_name() { return std::string(kStoreFileName); }
  static std::string sample_text() { return R"([{"id": "custom-a", "name": "Jeu A", "exe": null, "actions": []}])"; }
  static Store load(const fs::path& folder) {
    Store store;
    CustomGameServices services;
    services.router = store.router;
    services.catalog = store.catalog;
    services.secrets = store.secrets;
    services.reserved_ids = {"builtin"};
    store.loaded = load_custom_games(folder, std::move(services));
    return store;
  }
  static bool holds_defaults(const Store& store) { return store.loaded.store->custom_games_snapshot().empty(); }
  static bool holds_sample(const Store& store) {
    const auto games = store.loaded.store->custom_games_snapshot();
    return games.size() == 1 && games[0].id == "custom-a" && games[0].name == "Jeu A";
  }
  static void change_and_save(Store& store) {
    (void)append_custom_game(*store.loaded.store, CustomGame{"custom-b", "Jeu B", std::nullopt, {}, std::nullopt});
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::custom_games

TROVALEN_STORE_FILE_CONTRACT(CustomGames, trovalen::custom_games::store_contract_test::CustomGamesStoreFile);
