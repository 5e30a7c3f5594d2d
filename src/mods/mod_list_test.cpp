#include "mods/mod_list.h"

#include "base/store_contract_test.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "mods/mods_commands.h"
#include "mods/steam.h"
#include "settings/settings.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace trovalen::mods {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

class EmptyRegistry final : public RegistryReader {
 public:
  std::optional<std::string> read_string(Hive, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

class ListedProcesses final : public ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    return std::vector<platform::ProcessInfo>{{7, "Game.exe", std::nullopt, {}, {}}};
  }
};

TEST(ModVersions, ReadAndCompare) {
  EXPECT_EQ(parse_mod_version(" v1.2.10 "), (std::vector<std::uint64_t>{1, 2, 10}));
  for (const std::string& bad : {std::string(), std::string("v"), std::string("1..2"), std::string("1.2a"),
                                 std::string("-1"), std::string(33, '1')}) {
    EXPECT_FALSE(parse_mod_version(bad).has_value()) << bad;
  }
  EXPECT_TRUE(mod_update_available("1.2", "1.10"));
  EXPECT_FALSE(mod_update_available("1.2", "1.2.0"));
  EXPECT_FALSE(mod_update_available("2.0", "1.9.9"));
  EXPECT_FALSE(mod_update_available("1.0", "beta"));
}

class ModListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A Steam library below the home folder holding the Steam game, build 777.
    const fs::path steam = temp_ / "home" / ".steam" / "steam";
    fs::create_directories(steam / "steamapps" / "common" / "SG" / "BepInEx");
    write_file(steam / "steamapps" / "appmanifest_480.acf",
               "\"AppState\" { \"installdir\" \"SG\" \"buildid\" \"777\" }");
    fs::create_directories(temp_ / "own");

    catalog::GameCatalog steam_game;
    steam_game.game = "sg";
    steam_game.label = "Jeu Steam";
    steam_game.transport = catalog::GameTransport::webhook;
    steam_game.steam_app_id = 480;
    steam_game.game_process_names = {"game.exe"};
    steam_game.install_check_path = "BepInEx";
    catalog::GameCatalog own;
    own.game = "own";
    own.label = "Mon Jeu";
    own.own_game = true;
    own.companion_exe = "Helper.exe";

    ModsStateOptions options;
    options.games = {steam_game, own};
    options.registry = std::make_shared<EmptyRegistry>();
    options.processes = std::make_shared<ListedProcesses>();
    options.steam_home_roots = steam_home_roots(temp_ / "home");
    options.builds = {{"sg", {776, 777}}};
    options.blocking = pool_.get_executor();
    mods_ = std::make_shared<ModsState>(std::move(options));
    settings_ = std::make_shared<SettingsStore>(temp_ / "settings.json", AppSettings{}, nullptr, false);
  }

  boost::json::array list(ReachabilityLookup reachability = nullptr) {
    asio::io_context ctx;
    auto result = asio::co_spawn(ctx, list_mods(mods_, dispatches_, std::move(reachability)), asio::use_future);
    ctx.run();
    return result.get();
  }

  TempDir temp_;
  asio::thread_pool pool_{1};
  std::shared_ptr<ModsState> mods_;
  std::shared_ptr<orchestrator::LastDispatches> dispatches_ = std::make_shared<orchestrator::LastDispatches>();
  std::shared_ptr<SettingsStore> settings_;
};

TEST_F(ModListTest, OneRecordPerGameInCatalogueOrder) {
  mods_->set_installed_mod_version("sg", "1.0.0");
  ASSERT_TRUE(mods_->set_force_send("sg", true).has_value());
  ASSERT_EQ(mods_->mod_busy_begin("sg"), std::nullopt);
  orchestrator::record_last_dispatch(
      *dispatches_, "sg", {.dispatch_id = "x", .message = "Envoyé", .ok = true, .status = DispatchStatus::Applied});
  ASSERT_TRUE(save_game_folder(*mods_, settings_.get(), "own", temp_ / "own").has_value());

  const auto records = list([](const std::string& game) -> std::optional<orchestrator::Reachability> {
    if (game == "sg") return orchestrator::Reachability::Reachable;
    return std::nullopt;
  });
  ASSERT_EQ(records.size(), 2u);
  const auto& sg = records[0].as_object();
  const fs::path folder = temp_ / "home" / ".steam" / "steam" / "steamapps" / "common" / "SG";
  EXPECT_EQ(sg.at("id"), "sg");
  EXPECT_EQ(sg.at("transport"), "webhook");
  EXPECT_EQ(sg.at("installed"), true);
  EXPECT_EQ(sg.at("install_dir").as_string(), folder.string());
  EXPECT_EQ(sg.at("install_source"), "steam");
  EXPECT_EQ(sg.at("game_running"), true);  // by name, case ignored
  EXPECT_EQ(sg.at("runs_as"), "game");
  EXPECT_EQ(sg.at("companion_running"), nullptr);
  EXPECT_EQ(sg.at("can_launch"), true);
  EXPECT_EQ(sg.at("last_dispatch").at("message"), "Envoyé");
  EXPECT_EQ(sg.at("reachable"), true);
  EXPECT_EQ(sg.at("force_send"), true);
  EXPECT_EQ(sg.at("can_install"), true);
  EXPECT_EQ(sg.at("can_uninstall"), false);
  EXPECT_EQ(sg.at("install_busy"), true);
  EXPECT_EQ(sg.at("installed_version"), "1.0.0");
  EXPECT_EQ(sg.at("latest_version"), nullptr);
  EXPECT_EQ(sg.at("update_available"), false);
  EXPECT_EQ(sg.at("game_build"), 777);
  EXPECT_EQ(sg.at("build_check"), "verified");

  const auto& own = records[1].as_object();
  EXPECT_EQ(own.at("install_source"), "folder");
  EXPECT_EQ(own.at("chosen_dir").as_string(), (temp_ / "own").string());
  EXPECT_EQ(own.at("runs_as"), "app");
  EXPECT_EQ(own.at("has_companion"), true);
  EXPECT_EQ(own.at("companion_running"), false);
  EXPECT_EQ(own.at("can_launch"), true);
  EXPECT_EQ(own.at("can_install"), false);
  EXPECT_EQ(own.at("installed_version"), nullptr);
  EXPECT_EQ(own.at("game_build"), nullptr);
  EXPECT_EQ(own.at("build_check"), "unknown");
  EXPECT_EQ(own.at("reachable"), nullptr);

  // The keys in their documented order.
  std::vector<std::string> keys;
  for (const auto& entry : own) keys.emplace_back(entry.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "label",
                                            "transport",
                                            "installed",
                                            "install_dir",
                                            "install_source",
                                            "game_running",
                                            "runs_as",
                                            "has_companion",
                                            "companion_required",
                                            "companion_running",
                                            "companion_started_here",
                                            "server_started_here",
                                            "can_launch",
                                            "last_dispatch",
                                            "reachable",
                                            "force_send",
                                            "own_game",
                                            "chosen_dir",
                                            "can_install",
                                            "can_uninstall",
                                            "install_busy",
                                            "installed_version",
                                            "latest_version",
                                            "update_available",
                                            "game_build",
                                            "build_check"}));
}

// The force-send flag and a chosen folder used to change in memory even when the settings could
// not be saved: the next start then lost what the streamer saw.
TEST_F(ModListTest, FailedSaveChangesNothingInMemory) {
  write_file(temp_ / "blocker", "a file where the settings folder should be");
  SettingsStore unwritable(temp_ / "blocker" / "settings.json", AppSettings{}, nullptr, false);
  EXPECT_FALSE(set_mod_force_send(*mods_, &unwritable, "sg", true).has_value());
  EXPECT_FALSE(mods_->force_send_enabled("sg"));
  EXPECT_FALSE(save_game_folder(*mods_, &unwritable, "own", temp_ / "own").has_value());
  EXPECT_EQ(mods_->chosen_game_folder("own"), std::nullopt);

  ASSERT_TRUE(set_mod_force_send(*mods_, settings_.get(), "sg", true).has_value());
  ASSERT_TRUE(set_mod_force_send(*mods_, settings_.get(), "own", true).has_value());
  EXPECT_TRUE(mods_->force_send_enabled("sg"));
  EXPECT_EQ(settings_->snapshot().force_send, (std::vector<std::string>{"own", "sg"}));
  ASSERT_TRUE(set_mod_force_send(*mods_, settings_.get(), "sg", false).has_value());
  EXPECT_EQ(settings_->snapshot().force_send, (std::vector<std::string>{"own"}));
  EXPECT_EQ(set_mod_force_send(*mods_, settings_.get(), "x", true).error(), "Mod inconnu : « x ».");

  ASSERT_TRUE(save_game_folder(*mods_, settings_.get(), "own", temp_ / "own").has_value());
  EXPECT_EQ(mods_->chosen_game_folder("own"), temp_ / "own");
  EXPECT_EQ(*settings_->snapshot().game_folders.find("own"), (temp_ / "own").string());
  ASSERT_TRUE(save_game_folder(*mods_, settings_.get(), "own", std::nullopt).has_value());
  EXPECT_FALSE(settings_->snapshot().game_folders.contains("own"));
  EXPECT_EQ(save_game_folder(*mods_, settings_.get(), "sg", temp_ / "own").error(),
            "Jeu Steam : le dossier est trouvé automatiquement (Steam ou installateur)");
}

// The commands as the pages call them: a game that cannot start answers its reason, not an error.
TEST_F(ModListTest, CommandsAnswerAsThePagesRead) {
  commands::CommandTable table;
  register_mods_commands(table, {mods_, dispatches_, nullptr, settings_, nullptr});
  auto context = std::make_shared<commands::CommandContext>();
  const auto call = [&](std::string_view name, boost::json::object args) {
    asio::io_context ctx;
    context->executor = ctx.get_executor();
    context->blocking = pool_.get_executor();
    auto result = asio::co_spawn(ctx, table.call(context, name, std::move(args)), asio::use_future);
    ctx.run();
    return result.get();
  };
  const auto launched = call("launch_mod_game", {{"game", "x"}});
  ASSERT_TRUE(launched.has_value());
  EXPECT_EQ(boost::json::serialize(*launched), R"({"message":"Mod inconnu : « x ».","refused":true})");
  const auto listed = call("list_mods", {});
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->as_array().size(), 2u);
  EXPECT_EQ(call("stop_mod_server", {{"game", "own"}}).error(), "Mon Jeu : aucun serveur lancé par Trovalen ZEZA");
  EXPECT_EQ(call("launch_own_game", {{"game", "own"}}).error(),
            "Mon Jeu : jeu introuvable — choisissez son dossier (« Dossier du jeu ») dans sa fiche");
  EXPECT_TRUE(call("set_mod_force_send", {{"game", "sg"}, {"on", true}}).has_value());
  EXPECT_TRUE(mods_->force_send_enabled("sg"));
}

TEST_F(ModListTest, CollaboratorsGamesJoinAndLeaveTheList) {
  catalog::GameCatalog collab;
  collab.game = "collab";
  collab.own_game = true;
  catalog::GameCatalog plain;  // not a mod game
  plain.game = "plain";
  mods_->sync_collab_games({}, {collab, plain});
  EXPECT_NE(mods_->find_game("collab"), nullptr);
  EXPECT_EQ(mods_->find_game("plain"), nullptr);
  EXPECT_EQ(list().size(), 3u);
  mods_->sync_collab_games({"collab"}, {});
  EXPECT_EQ(mods_->find_game("collab"), nullptr);
  EXPECT_NE(mods_->find_game("sg"), nullptr);
}

// The store contract of the mods' records in "settings.json": a chosen game folder and an
// installed mod's version survive a damaged file, its backup and a restart.
struct ModRecordsFile {
  using Store = SettingsLoad;
  static fs::path file_name() { return "settings.json"; }
  static std::string sample_text() {
    return R"({"game_folders": {"monjeu": "/home/joueur/Jeux/MonJeu"}, "mod_versions": {"monjeu": "1.4.2"}})";
  }
  static Store load(const fs::path& folder) { return load_app_settings(folder, nullptr); }
  static bool holds_defaults(const Store& store) {
    const AppSettings s = store.store->snapshot();
    return s.game_folders.empty() && s.mod_versions.empty();
  }
  static bool holds_sample(const Store& store) {
    const AppSettings s = store.store->snapshot();
    const std::string* folder = s.game_folders.find("monjeu");
    const std::string* version = s.mod_versions.find("monjeu");
    return folder && *folder == "/home/joueur/Jeux/MonJeu" && version && *version == "1.4.2";
  }
  static void change_and_save(Store& store) {
    (void)store.store->update([](AppSettings& s) { s.mod_versions.insert_or_assign("monjeu", "1.5.0"); });
  }
};

}  // namespace
}  // namespace trovalen::mods

TROVALEN_STORE_FILE_CONTRACT(ModRecords, trovalen::mods::ModRecordsFile);
