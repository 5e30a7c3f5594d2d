#include "game_packs/game_packs_setup.h"

#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/log_capture.h"
#include "fakes/test_startup.h"
#include "game_packs/packs_fixture_test.h"

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;
using boost::json::array;
using packs_testing::PacksFixture;

class GamePacksSetup : public PacksFixture {
 protected:
  std::shared_ptr<GamePacks> setup() {
    startup.ctx.app_local_data_dir = dir / "Local" / "com.trovalen.zeza";
    auto options = std::make_shared<GamePackTestOptions>();
    options->adjust_config = [this](GamePackConfig& c) {
      const GamePackConfig ours = config();
      c.base_url = ours.base_url;
      c.pack_key = ours.pack_key;
      c.collab_keys = ours.collab_keys;
      c.client = ours.client;
      c.loopback_peers_for_testing = true;
    };
    startup.ctx.test_overrides.set<const GamePackTestOptions>(kGamePacksService, options);
    auto packs = setup_game_packs(
        startup.ctx, {std::make_shared<std::vector<catalog::GameCatalog>>(), store, {"demowebhook"}, router});
    EXPECT_TRUE(packs->installer);
    return packs;
  }

  fs::path games = dir / "Local" / "com.trovalen.zeza" / "jeux";
  RecordingUiEvents ui;
  trovalen::testing::TestStartup startup{dir / "donnees", &runtime, &ui};
  std::shared_ptr<catalog::CatalogStore> store = std::make_shared<catalog::CatalogStore>();
  std::shared_ptr<orchestrator::GameRouter> router = std::make_shared<orchestrator::GameRouter>();
};

TEST_F(GamePacksSetup, RegistersTheInstalledCatalogueAndTheCommands) {
  const char* saved = std::getenv("LOCALAPPDATA");
  const std::string kept = saved ? saved : "";
  ::unsetenv("LOCALAPPDATA");
  fs::create_directories(games / "catalogue.ancien" / "cartes");
  trovalen::testing::write_file(
      games / "catalogue.ancien" / "index.json",
      packs_testing::index_text(array{packs_testing::collab_entry("amis"), packs_testing::collab_entry("deux")}));
  for (const char* id : {"amis", "deux"}) {
    trovalen::testing::write_file(games / "catalogue.ancien" / "cartes" / (std::string(id) + ".webp"),
                                  trovalen::testing::webp_card());
  }
  trovalen::testing::LogCapture logs;
  auto packs = setup();
  if (saved) ::setenv("LOCALAPPDATA", kept.c_str(), 1);

  EXPECT_TRUE(fs::exists(games / "catalogue" / "index.json")) << "the interrupted swap repaired first";
  EXPECT_EQ(logs.find(spdlog::level::info, "jeux collaborateurs : amis, deux").size(), 1u);
  EXPECT_TRUE(store->catalog_game_entry("amis"));
  EXPECT_TRUE(router->lookup_game_transport("deux"));
  EXPECT_TRUE(packs->installer->is_pack_id("amis"));
  EXPECT_TRUE(ui.named("collab_games_changed").empty()) << "the start-up registration tells no page";
  for (const char* name : {"game_pack_status", "game_pack_check", "game_pack_allow_zeza", "game_pack_cancel",
                           "game_pack_uninstall", "game_pack_install"}) {
    EXPECT_TRUE(startup.table.contains(name)) << name;
  }
  packs->installer->publish_status("amis", [](GamePackStatus& s) { s.phase = GamePackPhase::checking; });
  ASSERT_EQ(ui.named("game_pack_progress").size(), 1u);
  EXPECT_EQ(ui.named("game_pack_progress")[0].payload.at("game"), "amis");

  // The live probe follows the fan-out's statuses.
  EXPECT_FALSE(packs->live_probe->in_progress());
  packs->live_probe->on_live_status(ZezaConnected{"moi"});
  EXPECT_TRUE(packs->installer->live_in_progress());
  packs->live_probe->on_live_status(ZezaWaiting{"moi", 0, true});
  EXPECT_FALSE(packs->installer->live_in_progress());
}

}  // namespace
}  // namespace trovalen::game_packs
