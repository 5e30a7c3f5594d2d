// The game packs' hooks answered by the mods: the folder chosen for one of the maker's own games,
// a new choice kept by the mods and saved in "settings.json", and the mods list that follows the
// collaborators' games, those the packs registered before the link included.
#include "game_packs/mods_link.h"

#include "fakes/temp_dir.h"
#include "game_packs/collab_sync.h"
#include "game_packs/game_packs_setup.h"
#include "game_packs/pack_hooks.h"
#include "mods/mods_setup.h"
#include "mods/mods_state.h"
#include "mods/process_check.h"
#include "mods/registry.h"
#include "settings/settings.h"

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;

class NoRegistry final : public mods::RegistryReader {
 public:
  std::optional<std::string> read_string(mods::Hive, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

class NoProcesses final : public mods::ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    return std::vector<platform::ProcessInfo>{};
  }
};

catalog::GameCatalog linked_game(std::string id) {
  catalog::GameCatalog game;
  game.game = std::move(id);
  game.label = "Jeu " + game.game;
  game.transport = catalog::GameTransport::webhook;
  game.own_game = true;
  return game;
}

TEST(ModsLink, PacksReachTheModsFoldersAndTheModsFollowTheCollaboratorsGames) {
  trovalen::testing::TempDir temp;
  boost::asio::thread_pool pool{1};
  mods::ModsStateOptions options;
  options.games = {linked_game("own")};
  options.registry = std::make_shared<NoRegistry>();
  options.processes = std::make_shared<NoProcesses>();
  options.blocking = pool.get_executor();
  const mods::Mods mods{.state = std::make_shared<mods::ModsState>(std::move(options))};
  auto settings = std::make_shared<SettingsStore>(temp / "settings.json", AppSettings{}, nullptr, false);
  GamePacks packs{.registry = std::make_shared<CollabRegistry>(), .hooks = std::make_shared<PackHooks>()};
  packs.registry->current = {linked_game("early")};

  link_mods(packs, mods, settings);
  EXPECT_TRUE(mods.state->find_game("early")) << "registered before the link";
  packs.registry->sync_collab_mods->call({"early"}, {linked_game("later")});
  EXPECT_FALSE(mods.state->find_game("early"));
  EXPECT_TRUE(mods.state->find_game("later"));
  EXPECT_TRUE(mods.state->find_game("own"));

  using Answer = std::optional<std::optional<fs::path>>;  // the hook's answer: none while it is empty
  EXPECT_EQ(packs.hooks->chosen_game_folder.call("own"), Answer(std::optional<fs::path>()));
  fs::create_directories(temp / "mon jeu");
  const auto saved = packs.hooks->set_game_folder.call("own", temp / "mon jeu");
  ASSERT_TRUE(saved);
  ASSERT_TRUE(*saved) << saved->error();
  EXPECT_EQ(packs.hooks->chosen_game_folder.call("own"), Answer(temp / "mon jeu"));
  const auto folders = settings->snapshot().game_folders;
  const std::string* kept = folders.find("own");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (temp / "mon jeu").string());
  EXPECT_TRUE(packs.hooks->remove_mod_payload.call("own")) << "the hook is filled";
}

}  // namespace
}  // namespace trovalen::game_packs
