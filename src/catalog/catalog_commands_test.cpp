#include "catalog/catalog_commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "catalog/catalog_setup.h"
#include "catalog/internal/fixture_catalogs.h"
#include "commands/command_table.h"

#include <gtest/gtest.h>

namespace trovalen::catalog {
namespace {

GameCatalog listed_game(std::string id, std::string label) {
  return GameCatalog{.game = std::move(id), .label = std::move(label), .transport = GameTransport::none};
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const auto& entry : list.as_array()) ids.emplace_back(entry.at("game").as_string());
  return ids;
}

TEST(CatalogListing, BuiltInFirstForASharedIdThenAllSortedByLabelBytes) {
  std::vector<GameCatalog> builtin{listed_game("zeta", "Zeta"), listed_game("shared", "Commun")};
  CatalogStore store;  // nothing reserved, so a registered game may reuse a built-in id
  for (auto entry :
       {listed_game("shared", "AAA copie"), listed_game("lower", "alpha"), listed_game("accent", "\xC3\x89toile"),
        listed_game("upper", "Beta"), listed_game("prefix", "Zet")}) {
    ASSERT_TRUE(store.register_catalog_game(entry).has_value());
  }
  Json list = catalog_list_json(builtin, store);
  // Capitals before lower case, a prefix before the longer label, an accented capital after every
  // ASCII letter; the registered copy of "shared" is not listed.
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"upper", "shared", "prefix", "zeta", "lower", "accent"}));
  EXPECT_EQ(list.as_array()[1].at("label"), "Commun");
}

TEST(CatalogListing, EntriesAreWrittenWithTheirKeysInOrderAndOnlyWhatTheyHold) {
  auto setup = build_catalogs(fixture_catalogs(), nullptr);
  std::string text = json::to_compact(catalog_list_json(*setup.builtin_catalogs, *setup.catalog_store));
  const std::string_view fragments[] = {
      // An endpoint holds only what it has; a query-format definition writes no format.
      R"({"game":"demowebhook","label":"Démo webhook","transport":"webhook","endpoint":{"base_url":"http://127.0.0.1:18123"},"install_check_path")",
      R"("settings":{"read_path":"/api/state","write_path":"/api/options","items":[{"key":"speed","label":"Vitesse","kind":"int","group":"Jeu","read":"state.speed","min":1.0,"max":10.0,"step":1.0})",
      // An action without parameters or binding, with a replacement holding a value.
      R"({"id":"spawn_one","label":"Un monstre","category":"Monstres","params":[],"binding":null,"request":{"path":"/spawn/slime","query":[{"name":"count","value":"1"}]},"hidden":true,"replaced_by":{"action":"spawn_mob","params":{"qty":1}}})",
      R"({"name":"qty","label":"Quantité","kind":"int","default":1,"min":1.0,"max":50.0})",
  };
  for (auto fragment : fragments) EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\nin " << text;
  EXPECT_EQ(text.find("\"pack\""), std::string::npos);
  EXPECT_EQ(text.find("\"own_game\""), std::string::npos);
}

TEST(CatalogListing, TheCommandRepliesTheList) {
  async::Runtime runtime;
  commands::CommandTable table;
  auto builtin = std::make_shared<const std::vector<GameCatalog>>(std::vector<GameCatalog>{listed_game("one", "Un")});
  auto store = std::make_shared<CatalogStore>();
  register_catalog_commands(table, CatalogCommandDeps{builtin, store});
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime.executor();
  auto reply = runtime.run_blocking(table.call(ctx, "get_catalogs", boost::json::object{}));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(json::to_compact(*reply), R"([{"game":"one","label":"Un","transport":"none","actions":[]}])");
}

}  // namespace
}  // namespace trovalen::catalog
