#include "game_packs/game_pack_commands.h"

#include "base/ui_events.h"
#include "catalog/reading.h"
#include "commands/command_table.h"
#include "game_packs/data_pack.h"
#include "game_packs/packs_fixture_test.h"
#include "game_packs/uninstall.h"

#include <boost/json/serialize.hpp>

#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;
using boost::json::object;
using packs_testing::PacksFixture;
using Phase = GamePackPhase;

// APPDATA and LOCALAPPDATA under the test's folder while it runs, so that a game's own data
// folders never name the user's.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

catalog::GameCatalog own_game(std::string_view id, std::vector<std::string> own_data = {}) {
  auto entry = packs_testing::collab_catalog(id, "Jeu à moi");
  entry["own_game"] = true;
  boost::json::array data;
  for (const std::string& folder : own_data) data.emplace_back(folder);
  entry["own_data"] = data;
  auto read = catalog::parse_game_catalog_value(entry);
  EXPECT_TRUE(read) << read.error();
  return *read;
}

class GamePackCommands : public PacksFixture {
 protected:
  void SetUp() override {
    installer = make_installer();
    installer->collab().replace({"amis", "autre"}, {});
    ASSERT_TRUE(store->register_catalog_game(
        own_game("amis", {"%APPDATA%\\PemblorAmis", "%APPDATA%\\PemblorCommun", "%APPDATA%\\PemblorProtege"})));
    ASSERT_TRUE(store->register_catalog_game(own_game("autre", {"%APPDATA%\\PemblorCommun"})));
    hooks->set_game_folder.set(
        [this](const std::string& game, const std::optional<fs::path>& folder) -> std::expected<void, std::string> {
          recorded.emplace_back(game, folder);
          return {};
        });
    hooks->chosen_game_folder.set([this](const std::string&) { return chosen; });
    installer->data_folders.set([this](const std::string& game) {
      std::vector<std::string> out;
      for (const fs::path& f : game_data_folders({builtin, store}, game, {appdata / "PemblorProtege"}).folders) {
        out.push_back(f.string());
      }
      return out;
    });
    register_game_pack_commands(table, {installer,
                                        {builtin, store},
                                        hooks,
                                        [this](const fs::path& folder) { return running && folder == root / "amis"; },
                                        {appdata / "PemblorProtege"}});
  }

  commands::CommandResult call(std::string_view name, object args = {}) {
    auto ctx = std::make_shared<commands::CommandContext>(
        commands::CommandContext{&ui, runtime.executor(), runtime.blocking_pool()});
    return run(table.call(ctx, name, std::move(args)));
  }

  void publish_amis(std::uint32_t version, const std::string& archive) {
    const auto manifest = service.manifest("amis", version, archive, collab_first);
    service.serve_archive("/amis-v" + std::to_string(version) + ".zip", archive);
    PackManifest entry;
    entry.file = "amis-v" + std::to_string(version) + ".zip";
    entry.signature = std::string(manifest.at("signature").as_string());
    entry.size = archive.size();
    entry.sha256 = packages::sha256(archive);
    entry.version = version;
    entry.download_url = service.collab_url("amis-v" + std::to_string(version) + ".zip");
    installer->collab().replace({"amis", "autre"}, {{"amis", entry}});
  }

  fs::path appdata = dir / "AppData" / "Roaming";
  ScopedEnv roaming{"APPDATA", appdata.string()};
  ScopedEnv local{"LOCALAPPDATA", (dir / "AppData" / "Local").string()};
  std::shared_ptr<GamePackInstaller> installer;
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin =
      std::make_shared<std::vector<catalog::GameCatalog>>();
  std::shared_ptr<catalog::CatalogStore> store = std::make_shared<catalog::CatalogStore>();
  std::shared_ptr<PackHooks> hooks = std::make_shared<PackHooks>();
  std::vector<std::pair<std::string, std::optional<fs::path>>> recorded;
  std::optional<fs::path> chosen;
  bool running = false;
  commands::CommandTable table;
  RecordingUiEvents ui;
};

TEST_F(GamePackCommands, StatusAndCheck) {
  auto status = call("game_pack_status", {{"game", "amis"}});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->at("phase"), "idle");
  EXPECT_TRUE(status->at("latest_version").is_null());
  EXPECT_TRUE(statuses().empty()) << "a read publishes nothing";
  const auto& folders = status->at("data_folders").as_array();
  ASSERT_EQ(folders.size(), 1u) << boost::json::serialize(folders);
  EXPECT_EQ(folders[0], boost::json::value((appdata / "PemblorAmis").string()))
      << "another game's folder and a kept folder left out";

  auto refused = call("game_pack_status", {{"game", "inconnu"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Le jeu « inconnu » ne s'installe pas depuis Trovalen ZEZA.");

  // The check of a game the service does not publish: the failure is the command's and the status's.
  auto checked = call("game_pack_check", {{"game", "ia-detourage"}});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "ce jeu n'est pas encore publié");
  EXPECT_EQ(installer->status_of("ia-detourage").error, "ce jeu n'est pas encore publié");
  ASSERT_EQ(statuses().size(), 1u);

  service.publish("ia-detourage", 4, packs_testing::pack_archive(), pack_signer);
  checked = call("game_pack_check", {{"game", "ia-detourage"}});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->at("latest_version"), 4);
  EXPECT_TRUE(checked->at("error").is_null()) << "a later success clears the error";

  // While an install runs its error and phase are its own.
  installer->publish_status("ia-detourage", [](GamePackStatus& s) {
    s.phase = Phase::downloading;
    s.error = "ancienne";
  });
  service.publish("ia-detourage", 5, packs_testing::pack_archive(), pack_signer);
  checked = call("game_pack_check", {{"game", "ia-detourage"}});
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->at("latest_version"), 5);
  EXPECT_EQ(checked->at("phase"), "downloading");
  EXPECT_EQ(checked->at("error"), "ancienne");

  EXPECT_TRUE(call("game_pack_allow_zeza")->is_null());
  EXPECT_TRUE(call("game_pack_cancel")->is_null());
}

TEST_F(GamePackCommands, InstallMessagesAndTheRecordedFolder) {
  auto unknown = call("game_pack_install", {{"game", "catalogue"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "catalogue : jeu inconnu.") << "a data pack has no own game entry";

  publish_amis(2, packs_testing::pack_archive("v2"));
  auto message = call("game_pack_install", {{"game", "amis"}});
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(*message, boost::json::value("Jeu à moi installé (version 2) : « Lancer le jeu » est prêt."));
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].second, root / "amis");

  message = call("game_pack_install", {{"game", "amis"}});
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, boost::json::value("Jeu à moi est déjà à jour (version 2)."));

  publish_amis(3, packs_testing::pack_archive("v3"));
  message = call("game_pack_install", {{"game", "amis"}, {"duringZeza", true}});
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, boost::json::value("Jeu à moi mis à jour (version 3)."));
}

// The check reads the background-removal model's manifest as a pack's; the install then says
// where that pack installs instead of calling it an unknown game, and touches nothing.
TEST_F(GamePackCommands, RegressionTheCutoutPackKnownToTheCheckIsNoUnknownGameToTheInstall) {
  service.publish("ia-detourage", 4, packs_testing::pack_archive(), pack_signer);
  auto checked = call("game_pack_check", {{"game", "ia-detourage"}});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->at("latest_version"), 4);
  const std::size_t published = statuses().size();

  for (const bool during_live : {false, true}) {
    auto refused = call("game_pack_install", {{"game", "ia-detourage"}, {"duringZeza", during_live}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "ia-detourage : s'installe depuis l'éditeur de créations (« Supprimer l'arrière-plan »).");
  }
  EXPECT_EQ(statuses().size(), published) << "no install started";
  EXPECT_EQ(installer->status_of("ia-detourage").phase, Phase::idle);
  EXPECT_FALSE(installer->busy_game());
  EXPECT_FALSE(fs::exists(root / "ia-detourage"));
  EXPECT_TRUE(recorded.empty()) << "no game folder recorded for a model";
}

TEST_F(GamePackCommands, UninstallReportsAndItsRefusals) {
  publish_amis(2, packs_testing::pack_archive());
  ASSERT_TRUE(call("game_pack_install", {{"game", "amis"}}));
  fs::create_directories(appdata / "PemblorAmis");
  fs::create_directories(appdata / "PemblorCommun");
  fs::create_directories(appdata / "PemblorProtege");

  running = true;
  bool payload_asked = false;
  hooks->remove_mod_payload.set(
      [&payload_asked](const std::string&) -> std::expected<std::optional<std::string>, std::string> {
        payload_asked = true;
        return std::optional<std::string>("mod retiré du jeu Steam (3 élément(s))");
      });
  auto report = call("game_pack_uninstall", {{"game", "amis"}, {"wipeData", true}});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), std::string(kGameOpenUninstallText));
  EXPECT_TRUE(fs::exists(root / "amis"));
  EXPECT_EQ(installer->status_of("amis").phase, Phase::error);
  EXPECT_FALSE(payload_asked) << "the payload stays while the game runs";

  running = false;
  chosen = dir / "jeux" / "amis" / "";
  report = call("game_pack_uninstall", {{"game", "amis"}, {"wipeData", true}});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(*report, boost::json::value("Jeu à moi désinstallé, mod retiré du jeu Steam (3 élément(s)), classements et "
                                        "réglages supprimés, dossiers laissés en place (dossier de l'application ou "
                                        "d'un autre jeu) : " +
                                        (appdata / "PemblorCommun").string() + ", " +
                                        (appdata / "PemblorProtege").string() + "."));
  EXPECT_TRUE(payload_asked);
  EXPECT_FALSE(fs::exists(root / "amis"));
  EXPECT_FALSE(fs::exists(installed_record_path(root, "amis")));
  EXPECT_FALSE(fs::exists(appdata / "PemblorAmis"));
  EXPECT_TRUE(fs::exists(appdata / "PemblorCommun")) << "another game's folder";
  EXPECT_TRUE(fs::exists(appdata / "PemblorProtege")) << "one of the application's folders";
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1], std::make_pair(std::string("amis"), std::optional<fs::path>()))
      << "the chosen folder was the pack's (written another way)";
  EXPECT_EQ(installer->status_of("amis").phase, Phase::idle);

  // Not installed: still a clean report, the data kept.
  report = call("game_pack_uninstall", {{"game", "amis"}});
  ASSERT_TRUE(report);
  EXPECT_EQ(*report,
            boost::json::value("Jeu à moi désinstallé, mod retiré du jeu Steam (3 élément(s)), tes classements "
                               "et réglages sont conservés."));

  auto catalogue = call("game_pack_uninstall", {{"game", "catalogue"}});
  ASSERT_FALSE(catalogue);
  EXPECT_EQ(catalogue.error(), "catalogue : se met à jour tout seul et ne se désinstalle pas");
}

TEST_F(GamePackCommands, RegressionPayloadRemovedBeforeTheBusyGuard) {
  bool payload_asked = false;
  hooks->remove_mod_payload.set(
      [&payload_asked](const std::string&) -> std::expected<std::optional<std::string>, std::string> {
        payload_asked = true;
        return std::nullopt;
      });
  auto guard = installer->begin_install("autre");
  ASSERT_TRUE(guard);
  const auto report = call("game_pack_uninstall", {{"game", "amis"}});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), std::string(kBusyText));
  EXPECT_FALSE(payload_asked);
}

// A download kept for a later install (a refused or a paused one) stayed after the uninstall.
TEST_F(GamePackCommands, RegressionUninstallRemovesTheGamesDownloads) {
  const fs::path downloads = root / ".telechargements";
  fs::create_directories(root / "amis");
  fs::create_directories(downloads);
  const std::pair<const char*, bool> files[] = {
      {"amis-v2.zip.part", false}, {"amis-v3.zip", false}, {"amis2-v1.zip.part", true}, {"autre-v1.zip.part", true}};
  for (const auto& [name, kept] : files) trovalen::testing::write_file(downloads / name, "x");
  ASSERT_TRUE(call("game_pack_uninstall", {{"game", "amis"}}));
  for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(downloads / name), kept) << name;
}

TEST_F(GamePackCommands, UninstallLeavesWhatALinkInThePackPointsTo) {
  fs::create_directories(root / "amis");
  fs::create_directories(dir / "dehors");
  trovalen::testing::write_file(dir / "dehors" / "garder.txt", "x");
  fs::create_directory_symlink(dir / "dehors", root / "amis" / "lien");
  fs::create_directories(root / "amis.supprime" / "reste");
  ASSERT_TRUE(call("game_pack_uninstall", {{"game", "amis"}}));
  EXPECT_TRUE(fs::exists(dir / "dehors" / "garder.txt"));
  EXPECT_FALSE(fs::exists(root / "amis"));
  EXPECT_FALSE(fs::exists(root / "amis.supprime"));
}

// A build without the pack service's address or a signing key used to ask a placeholder host and
// tell the streamer the service was unreachable: it now says the pack is not in this version, in
// the status the page shows, and asks nothing, whatever the service would have answered.
TEST_F(GamePackCommands, RegressionABuildWithoutTheServiceOrItsKeysAsksNothingAndSaysSo) {
  service.publish("ia-detourage", 4, packs_testing::pack_archive(), pack_signer);
  publish_amis(2, packs_testing::pack_archive("v2"));
  const auto amis = installer->collab().manifest("amis");
  ASSERT_TRUE(amis);
  struct Case {
    const char* what;
    std::function<void(GamePackConfig&)> adjust;
    std::set<std::string> unavailable;
  };
  const std::vector<Case> cases = {
      {"no service address", [](GamePackConfig& c) { c.base_url.clear(); }, {"ia-detourage"}},
      {"no packs' key", [](GamePackConfig& c) { c.pack_key.clear(); }, {"ia-detourage"}},
      {"no collaborators' key",
       [](GamePackConfig& c) {
         c.collab_keys = {"", ""};
       },
       {"amis"}},
      {"nothing configured",
       [](GamePackConfig& c) {
         c.base_url.clear();
         c.pack_key.clear();
         c.collab_keys.clear();
       },
       {"ia-detourage", "amis"}},
  };
  const std::size_t requests_before = service.requests().size();
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    GamePackConfig adjusted = config();
    row.adjust(adjusted);
    auto bare = make_installer(std::move(adjusted));
    bare->collab().replace({"amis", "autre"}, {{"amis", *amis}});
    commands::CommandTable bare_table;
    register_game_pack_commands(bare_table, {bare, {builtin, store}, hooks, [](const fs::path&) { return false; }, {}});
    clear_statuses();
    auto call_bare = [&](std::string_view name, object args) {
      auto ctx = std::make_shared<commands::CommandContext>(
          commands::CommandContext{&ui, runtime.executor(), runtime.blocking_pool()});
      return run(bare_table.call(ctx, name, std::move(args)));
    };
    for (const char* game : {"ia-detourage", "amis"}) {
      SCOPED_TRACE(game);
      const bool off = row.unavailable.contains(game);
      EXPECT_EQ(bare->pack_available(game), !off);
      EXPECT_EQ(call_bare("game_pack_status", {{"game", game}})->at("available"), !off);
      if (!off) continue;
      auto checked = call_bare("game_pack_check", {{"game", game}});
      ASSERT_TRUE(checked) << checked.error();
      EXPECT_EQ(checked->at("available"), false);
      EXPECT_EQ(checked->at("phase"), "idle");
      EXPECT_TRUE(checked->at("error").is_null()) << "no failure to show beside the notice";
      EXPECT_TRUE(checked->at("latest_version").is_null());
    }
    if (row.unavailable.contains("amis")) {
      auto refused = call_bare("game_pack_install", {{"game", "amis"}});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), kNotInThisVersionText);
    }
    if (row.unavailable.contains("ia-detourage")) {
      auto refused = run(DataPack(bare, "ia-detourage").install("jeu/main.js", false));
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().kind, DataPackFailure::Kind::other);
      EXPECT_EQ(refused.error().text, kNotInThisVersionText);
    }
    EXPECT_TRUE(statuses().empty()) << "nothing published: the status stays as the page shows it";
    EXPECT_FALSE(bare->busy_game());
    EXPECT_TRUE(recorded.empty());
    EXPECT_FALSE(fs::exists(root / "amis"));
    EXPECT_FALSE(fs::exists(root / "ia-detourage"));
  }
  EXPECT_EQ(service.requests().size(), requests_before) << "nothing asked of the service";
}

}  // namespace
}  // namespace trovalen::game_packs
