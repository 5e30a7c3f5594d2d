#include "catalog/catalog_store.h"

#include "catalog/internal/fixture_catalogs.h"
#include "catalog/reading.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>

namespace trovalen::catalog {
namespace {

using testing::LogCapture;
using testing::TempDir;

ResourceResolver folder_resolver(const std::filesystem::path& folder) {
  return [folder](std::string_view relative) { return std::optional(folder / relative); };
}

std::string fixture_text(std::string_view id) {
  for (const auto& row : fixture_catalogs()) {
    if (row.id == id) return std::string(row.text);
  }
  return {};
}

// The rules every row of a table keeps: unique ids equal to the texts' games, texts that read to
// the same record by both readers and pass the validation.
TEST(CatalogLoading, EveryRowOfTheTablesReadsAndValidates) {
  for (auto rows : {builtin_catalogs(), fixture_catalogs()}) {
    std::set<std::string_view> ids;
    for (const auto& row : rows) {
      EXPECT_TRUE(ids.insert(row.id).second) << row.id;
      auto by_text = parse_game_catalog_text(row.text);
      ASSERT_TRUE(by_text.has_value()) << row.id << ": " << by_text.error();
      EXPECT_EQ(by_text->game, row.id);
      auto value = json::parse_strict(row.text);
      ASSERT_TRUE(value.has_value()) << row.id;
      auto by_value = parse_game_catalog_value(*value);
      ASSERT_TRUE(by_value.has_value()) << row.id;
      EXPECT_EQ(*by_value, *by_text) << row.id;
    }
  }
}

TEST(CatalogLoading, EveryFixtureLoadsFromItsTextSilently) {
  LogCapture logs;
  auto loaded = load_game_catalogs(fixture_catalogs(), nullptr);
  std::vector<std::string> games;
  for (const auto& c : loaded) games.push_back(c.game);
  // File name order; one catalogue per transport.
  EXPECT_EQ(games, (std::vector<std::string>{"demokeys", "demonone", "demorcon", "demowebhook"}));
  EXPECT_TRUE(logs.lines().empty());
  // The texts keep their CR LF line ends and French letters byte for byte.
  for (const auto& row : fixture_catalogs()) EXPECT_NE(row.text.find("\r\n"), std::string_view::npos) << row.id;
  EXPECT_EQ(loaded[3].label, "Démo webhook");
}

TEST(CatalogLoading, InstalledFilesReplaceOrFallBack) {
  TempDir folder;
  auto file = [&](std::string_view id) { return folder / fmt::format("resources/catalogs/{}.json", id); };
  std::filesystem::create_directories(folder / "resources/catalogs");
  // A valid file with one more action and `pack` set replaces the built-in copy, pack cleared.
  std::string web = fixture_text("demowebhook");
  std::string extra = R"("actions": [
    {"id": "extra", "label": "En plus", "category": "Divers", "request": {"path": "/extra"}},)";
  std::string installed = web;
  installed.replace(installed.find("\"actions\": ["), 12, R"("pack": true, )" + extra);
  testing::write_file(file("demowebhook"), installed);
  // A file that points the web hook to another host is refused; the built-in copy is used.
  std::string keys = fixture_text("demonone");
  testing::write_file(file("demonone"), "{ not json");
  // Not UTF-8: treated like a missing file.
  testing::write_file(file("demorcon"), "\xff\xfe{}");
  // A file whose `game` differs from its name is taken as it is.
  testing::write_file(file("demokeys"), R"({"game":"renamed","label":"R","transport":"keyinput","actions":[]})");

  LogCapture logs;
  auto loaded = load_game_catalogs(fixture_catalogs(), folder_resolver(folder.path()));
  ASSERT_EQ(loaded.size(), 4U);
  EXPECT_EQ(loaded[0].game, "renamed");
  EXPECT_EQ(loaded[1].game, "demonone");
  EXPECT_EQ(loaded[2].game, "demorcon");
  EXPECT_EQ(loaded[3].actions.front().id, "extra");
  EXPECT_FALSE(loaded[3].pack);
  auto warnings = logs.find(spdlog::level::warn, "installed catalog is invalid (");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].target, "trovalen_app::catalog");
  EXPECT_NE(warnings[0].message.find("); using the embedded copy"), std::string::npos);

  // Another host in the web hook address: refused, and the built-in copy is loaded again.
  std::string remote = web;
  remote.replace(remote.find("127.0.0.1"), 9, "192.168.0.10");
  testing::write_file(file("demowebhook"), remote);
  logs.clear();
  loaded = load_game_catalogs(fixture_catalogs(), folder_resolver(folder.path()));
  EXPECT_EQ(loaded[3].actions.front().id, "spawn_mob");
  EXPECT_EQ(logs.find(spdlog::level::warn, "adresse du webhook").size(), 1U);
}

TEST(CatalogLoading, InvalidBuiltinRowIsLeftOut) {
  const std::array<BuiltinCatalog, 3> rows{{
      {"first", R"({"game":"first","label":"F","transport":"none","actions":[]})"},
      {"broken", R"({"game":"broken","label":"B","transport":"webhook","actions":[]})"},
      {"last", R"({"game":"last","label":"L","transport":"none","actions":[],"pack":true})"},
  }};
  LogCapture logs;
  auto loaded = load_game_catalogs(rows, nullptr);
  ASSERT_EQ(loaded.size(), 2U);
  EXPECT_EQ(loaded[0].game, "first");
  EXPECT_EQ(loaded[1].game, "last");
  EXPECT_FALSE(loaded[1].pack);
  auto errors = logs.find(spdlog::level::err, "catalog broken is invalid: broken : adresse du webhook");
  EXPECT_EQ(errors.size(), 1U);
  EXPECT_TRUE(is_builtin_game_id(rows, "last"));
  EXPECT_FALSE(is_builtin_game_id(rows, "Last"));
}

GameCatalog game(std::string id, std::vector<std::string> actions = {"a"}) {
  GameCatalog c;
  c.game = std::move(id);
  c.label = "Jeu " + c.game;
  c.transport = GameTransport::none;
  for (auto& a : actions) c.actions.push_back(ActionDef{.id = std::move(a), .label = "A", .category = "c"});
  return c;
}

TEST(CatalogStoreTest, RegistersAndRefuses) {
  CatalogStore store({"demowebhook"});
  EXPECT_EQ(store.register_catalog_game(game("  ")).error(), "Identifiant de jeu vide");
  EXPECT_EQ(store.register_catalog_game(game("demowebhook")).error(), "Identifiant de jeu réservé : demowebhook");
  auto invalid = game("custom");
  invalid.transport = GameTransport::webhook;
  EXPECT_EQ(
      store.register_catalog_game(invalid).error(),
      "Catalogue invalide : custom : adresse du webhook \"\" refusée (http sur localhost ou 127.0.0.1 seulement)");
  EXPECT_FALSE(store.catalog_game_entry("custom").has_value());

  ASSERT_TRUE(store.register_catalog_game(game("custom", {"x", "y"})).has_value());
  EXPECT_EQ(store.catalog_action_ids("custom"), (presets::ActionIds{"x", "y"}));
  EXPECT_EQ(store.catalog_game_label("custom"), "Jeu custom");
  EXPECT_FALSE(store.catalog_game_label("Custom").has_value());
  // Registering again replaces the entry; a copy handed out earlier keeps what it was.
  auto before = store.catalog_game_entry("custom");
  ASSERT_TRUE(store.register_catalog_game(game("custom", {})).has_value());
  EXPECT_EQ(before->actions.size(), 2U);
  // No actions is an empty set, not nothing.
  EXPECT_EQ(store.catalog_action_ids("custom"), presets::ActionIds{});
  EXPECT_FALSE(store.catalog_action_ids("other").has_value());
}

TEST(CatalogStoreTest, BuiltinEntriesWinOverTheStore) {
  CatalogStore store;
  ASSERT_TRUE(store.register_catalog_game(game("demokeys", {"from_store"})).has_value());
  ASSERT_TRUE(store.register_catalog_game(game("custom")).has_value());
  auto builtin = load_game_catalogs(fixture_catalogs(), nullptr);
  EXPECT_EQ(find_catalog(builtin, store, "demokeys")->actions.front().id, "jump");
  EXPECT_EQ(find_catalog(builtin, store, "custom")->game, "custom");
  EXPECT_FALSE(find_catalog(builtin, store, "DemoKeys").has_value());
}

// The action feed shows a game action by its catalogue labels, built-in games first.
TEST(CatalogStoreTest, ActionLabelsComeFromTheCataloguesThenTheIds) {
  std::vector<GameCatalog> builtin{game("builtin", {"jump"})};
  builtin[0].actions[0].label = "Sauter";
  CatalogStore store;
  auto custom = game("custom", {"say"});
  custom.actions[0].label = "Dire";
  ASSERT_TRUE(store.register_catalog_game(custom).has_value());
  const struct {
    std::string_view game, action;
    ActionLabels labels;
  } cases[] = {
      {"builtin", "jump", {"Sauter", "Jeu builtin"}}, {"custom", "say", {"Dire", "Jeu custom"}},
      {"builtin", "fly", {"fly", "Jeu builtin"}},  // an action the game no longer has
      {"custom", "fly", {"fly", "Jeu custom"}},       {"gone", "jump", {"jump", "gone"}},  // a game nothing knows
  };
  for (const auto& c : cases) EXPECT_EQ(catalog_action_labels(builtin, store, c.game, c.action), c.labels) << c.game;
}

TEST(CatalogStoreTest, ReadersAndWritersShareTheStore) {
  CatalogStore store;
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(store.register_catalog_game(game("g", {std::to_string(i)})).has_value());
  });
  for (int i = 0; i < 200; ++i) {
    if (auto ids = store.catalog_action_ids("g")) {
      EXPECT_EQ(ids->size(), 1U);
    }
  }
  writer.join();
  EXPECT_EQ(store.catalog_action_ids("g"), presets::ActionIds{"199"});
}

TEST(CatalogStoreTest, SceneViewKeepsWhatTheScenesRead) {
  auto loaded = load_game_catalogs(fixture_catalogs(), nullptr);
  auto view = scene_view(loaded[3]);
  EXPECT_EQ(view.game, "demowebhook");
  ASSERT_EQ(view.actions.size(), 3U);
  EXPECT_EQ(view.actions[0].params, (std::vector<std::string>{"qty", "kind"}));
  EXPECT_TRUE(view.actions[1].hidden);
  ASSERT_TRUE(view.actions[1].replaced_by.has_value());
  EXPECT_EQ(view.actions[1].replaced_by->action, "spawn_mob");
  EXPECT_EQ(json::to_compact(view.actions[1].replaced_by->params), R"({"qty":1})");
}

}  // namespace
}  // namespace trovalen::catalog
