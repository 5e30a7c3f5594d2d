#include "game_packs/collab_games.h"

#include "fakes/log_capture.h"
#include "game_packs/packs_fixture_test.h"

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;
using boost::json::array;
using boost::json::object;
using packs_testing::collab_entry;
using packs_testing::index_text;
using packs_testing::PacksFixture;

class CollabGames : public PacksFixture {
 protected:
  fs::path folder = root / "catalogue";
  std::vector<std::string> builtin{"demowebhook"};
  CollabTables tables;

  void install_index(const array& games, bool with_cards = true) {
    fs::create_directories(folder / "cartes");
    trovalen::testing::write_file(folder / "index.json", index_text(games));
    if (!with_cards) return;
    for (const auto& game : games) {
      const auto* id = game.as_object().if_contains("game");
      if (id && id->is_string() && packs_testing::is_safe_name(id->as_string())) {
        trovalen::testing::write_file(folder / "cartes" / (std::string(id->as_string()) + ".webp"),
                                      trovalen::testing::webp_card());
      }
    }
  }

  std::vector<catalog::GameCatalog> load(const std::set<std::string, std::less<>>& taken = {}) {
    return load_collab_games(folder, taken, builtin, tables);
  }

  // The refusal logged for one entry.
  std::string refusal_of(object entry, bool with_card = true) {
    trovalen::testing::LogCapture logs;
    install_index(array{std::move(entry)}, with_card);
    EXPECT_TRUE(load().empty());
    const auto lines = logs.find(spdlog::level::warn, "— ignoré");
    return lines.empty() ? std::string("accepté") : lines.front().message;
  }
};

object with(object entry, std::string_view key, boost::json::value value) {
  entry[key] = std::move(value);
  return entry;
}

TEST_F(CollabGames, AcceptedEntryBecomesAGamePack) {
  object entry = collab_entry("amis",
                              "  A\x07"
                              "B  ");
  entry["version"] = " 1.2.3 ";
  boost::json::object catalog = entry["catalog"].as_object();
  catalog["steam_app_id"] = 480;
  catalog["companion_exe"] = "outil.exe";
  catalog["companion_args"] = array{"--x"};
  entry["catalog"] = catalog;
  install_index(array{entry});
  const auto games = load();
  ASSERT_EQ(games.size(), 1u);
  const catalog::GameCatalog& game = games[0];
  EXPECT_EQ(game.game, "amis");
  EXPECT_TRUE(game.own_game);
  EXPECT_TRUE(game.pack);
  EXPECT_EQ(game.author, "AB");
  EXPECT_EQ(game.mod_version, "1.2.3");
  ASSERT_TRUE(game.art);
  EXPECT_TRUE(game.art->starts_with("data:image/webp;base64,UklGR")) << *game.art;
  EXPECT_FALSE(game.steam_app_id);
  EXPECT_FALSE(game.companion_exe);
  EXPECT_TRUE(game.companion_args.empty());
  EXPECT_EQ(game.label, "Jeu des amis");
  EXPECT_TRUE(tables.is_collaborator_game("amis"));
  EXPECT_FALSE(tables.manifest("amis")) << "no download entry, no manifest";

  install_index(array{collab_entry("amis", std::string(60, 'x'))});
  ASSERT_EQ(load().size(), 1u);
  EXPECT_EQ(load()[0].author, std::string(40, 'x'));
}

TEST_F(CollabGames, RefusalsInTheirOrder) {
  auto download = [](std::string url, std::string game = "amis") {
    return object{{"url", url},         {"game", game},
                  {"version", 2},       {"file", game + "-v2.zip"},
                  {"size", 10},         {"sha256", std::string(64, 'a')},
                  {"signature", "c2ln"}};
  };
  object bad_catalog = collab_entry("amis");
  bad_catalog["catalog"] = object{{"game", "amis"}};
  object rcon = collab_entry("amis");
  rcon["catalog"].as_object()["transport"] = "rcon";
  rcon["catalog"].as_object()["endpoint"] = object{{"host", "127.0.0.1"}, {"port", 27015}};
  object no_exe = collab_entry("amis");
  no_exe["catalog"].as_object().erase("launch_relative_path");
  const struct {
    const char* what;
    object entry;
    std::string refusal;
  } cases[] = {
      {"plain http download", with(collab_entry("amis"), "telechargement", download("http://jeux.collab.test/a.zip")),
       "jeux collaborateurs : amis : adresse de téléchargement refusée — ignoré"},
      {"an IP address", with(collab_entry("amis"), "telechargement", download("https://127.1/a.zip")),
       "jeux collaborateurs : amis : adresse de téléchargement refusée — ignoré"},
      {"a port", with(collab_entry("amis"), "telechargement", download("https://jeux.collab.test:8443/a.zip")),
       "jeux collaborateurs : amis : adresse de téléchargement refusée — ignoré"},
      {"a query", with(collab_entry("amis"), "telechargement", download("https://jeux.collab.test/a.zip?x")),
       "jeux collaborateurs : amis : adresse de téléchargement refusée — ignoré"},
      {"no url", with(collab_entry("amis"), "telechargement", object{{"game", "amis"}}),
       "jeux collaborateurs : amis : adresse de téléchargement refusée — ignoré"},
      {"a manifest of another game",
       with(collab_entry("amis"), "telechargement", download("https://jeux.collab.test/a.zip", "autre")),
       "jeux collaborateurs : amis : version en ligne illisible (autre jeu) — ignoré"},
      {"a reserved id", collab_entry("custom-x"), "jeux collaborateurs : identifiant \"custom-x\" refusé — ignoré"},
      {"a built-in id", collab_entry("demowebhook"),
       "jeux collaborateurs : identifiant \"demowebhook\" refusé — ignoré"},
      {"a fixed pack id", collab_entry("ia-detourage"),
       "jeux collaborateurs : identifiant \"ia-detourage\" refusé — ignoré"},
      {"a malformed id", collab_entry("Amis\n"), "jeux collaborateurs : identifiant \"Amis\\n\" refusé — ignoré"},
      {"no author", collab_entry("amis", " \x01 "), "jeux collaborateurs : amis : auteur manquant — ignoré"},
      {"a beta version", with(collab_entry("amis"), "version", "1.2-beta"),
       "jeux collaborateurs : amis : version \"1.2-beta\" refusée — ignoré"},
      {"a long version", with(collab_entry("amis"), "version", boost::json::value(std::string(21, '1'))),
       "jeux collaborateurs : amis : version \"" + std::string(21, '1') + "\" refusée — ignoré"},
      {"another card path", with(collab_entry("amis"), "carte", "cartes/autre.webp"),
       "jeux collaborateurs : amis : carte \"cartes/autre.webp\" refusée — ignoré"},
      {"an unreadable catalogue", bad_catalog, ""},
      {"an RCON game", rcon, "jeux collaborateurs : amis : seuls les jeux à webhook local sont acceptés — ignoré"},
      {"no game program", no_exe, "jeux collaborateurs : amis : exe du jeu manquant — ignoré"},
  };
  for (const auto& c : cases) {
    const std::string refusal = refusal_of(c.entry);
    if (c.refusal.empty()) {
      EXPECT_TRUE(refusal.starts_with("jeux collaborateurs : amis : catalogue illisible ("))
          << c.what << ": " << refusal;
    } else {
      EXPECT_EQ(refusal, c.refusal) << c.what;
    }
  }
}

TEST_F(CollabGames, Cards) {
  const struct {
    const char* what;
    std::optional<std::string> card;
    std::string refusal;
  } cases[] = {
      {"missing", std::nullopt, "jeux collaborateurs : amis : carte absente — ignoré"},
      {"too heavy", trovalen::testing::webp_card() + std::string(kCardMaxBytes, 'x'),
       "jeux collaborateurs : amis : carte trop lourde — ignoré"},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n") + std::string(40, 'p'),
       "jeux collaborateurs : amis : la carte n'est pas un webp — ignoré"},
      {"16 bytes", std::string("RIFF\0\0\0\0WEBPVP8L", 16),
       "jeux collaborateurs : amis : la carte n'est pas un webp — ignoré"},
  };
  for (const auto& c : cases) {
    install_index(array{collab_entry("amis")}, false);
    if (c.card) trovalen::testing::write_file(folder / "cartes" / "amis.webp", *c.card);
    trovalen::testing::LogCapture logs;
    EXPECT_TRUE(load().empty()) << c.what;
    const auto lines = logs.find(spdlog::level::warn, "— ignoré");
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].message, c.refusal) << c.what;
  }
  std::string exact = trovalen::testing::webp_card();
  exact.resize(kCardMaxBytes, '\0');
  trovalen::testing::write_file(folder / "cartes" / "amis.webp", exact);
  EXPECT_EQ(load().size(), 1u) << "a card of exactly the limit";
}

TEST_F(CollabGames, TakenIdsDuplicatesAndTheTables) {
  const std::string archive = "paquet";
  object download{{"url", service.collab_url("amis.zip")},
                  {"game", "amis"},
                  {"version", 2},
                  {"file", "amis-v2.zip"},
                  {"size", 6},
                  {"sha256", packages::sha256_hex(archive)},
                  {"signature", " c2ln \n"}};
  install_index(array{with(collab_entry("amis"), "telechargement", download), collab_entry("amis"),
                      collab_entry("pris"), collab_entry("deux")});
  trovalen::testing::LogCapture logs;
  const auto games = load({"pris"});
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].game, "amis");
  EXPECT_EQ(games[1].game, "deux");
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : amis : identifiant déjà pris — ignoré").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : pris : identifiant déjà pris — ignoré").size(), 1u);
  const auto manifest = tables.manifest("amis");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->download_url, service.collab_url("amis.zip"));
  EXPECT_EQ(manifest->signature, "c2ln");

  // An index that no longer reads leaves the tables as they were.
  trovalen::testing::write_file(folder / "index.json", "{");
  EXPECT_TRUE(load().empty());
  EXPECT_TRUE(tables.is_collaborator_game("deux"));
  EXPECT_TRUE(tables.manifest("amis"));
}

}  // namespace
}  // namespace trovalen::game_packs
