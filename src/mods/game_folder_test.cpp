#include "mods/game_folder.h"

#include "commands/command_table.h"
#include "commands/picked_folders.h"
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

#include <thread>

namespace trovalen::mods::game_folder_tests {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

class NoRegistry final : public RegistryReader {
 public:
  std::optional<std::string> read_string(Hive, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

class NoProcesses final : public ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    return std::vector<platform::ProcessInfo>{};
  }
};

// An own game whose folder the streamer chooses, beside a game found through a Steam library;
// "settings.json" already holds a first choice.
class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path steam = temp_ / "home" / ".steam" / "steam";
    fs::create_directories(steam / "steamapps" / "common" / "SG");
    write_file(steam / "steamapps" / "appmanifest_480.acf", "\"AppState\" { \"installdir\" \"SG\" }");
    for (const char* name : {"avant", "mon jeu", "autre"}) fs::create_directories(temp_ / name);
    write_file(temp_ / "mon jeu" / "main.js", "");
    write_file(temp_ / "fichier.txt", "");
    fs::create_directory_symlink(temp_ / "mon jeu", temp_ / "lien");

    catalog::GameCatalog steam_game;
    steam_game.game = "sg";
    steam_game.label = "Jeu Steam";
    steam_game.transport = catalog::GameTransport::webhook;
    steam_game.steam_app_id = 480;
    catalog::GameCatalog own;
    own.game = "own";
    own.label = "Mon Jeu";
    own.own_game = true;
    own.install_check_path = "main.js";

    ModsStateOptions options;
    options.games = {steam_game, own};
    options.registry = std::make_shared<NoRegistry>();
    options.processes = std::make_shared<NoProcesses>();
    options.steam_home_roots = steam_home_roots(temp_ / "home");
    options.blocking = pool_.get_executor();
    mods_ = std::make_shared<ModsState>(std::move(options));
    settings_ = std::make_shared<SettingsStore>(temp_ / "settings.json", AppSettings{}, nullptr, false);
    ASSERT_TRUE(apply_game_folder(settings_.get(), *mods_, "own", (temp_ / "avant").string()));
  }

  std::string settings_file() const { return read_file(temp_ / "settings.json"); }
  std::optional<std::string> saved_folder() const {
    const auto folders = settings_->snapshot().game_folders;
    const std::string* found = folders.find("own");
    if (!found) return std::nullopt;
    return *found;
  }

  TempDir temp_;
  asio::thread_pool pool_{1};
  std::shared_ptr<ModsState> mods_;
  std::shared_ptr<SettingsStore> settings_;
};

TEST(GameFolderText, QuotesAndSpacesAtBothEndsAreCleaned) {
  struct Case {
    const char* sent;
    std::optional<std::string> cleaned;
  };
  const Case cases[] = {
      {"/jeux/mon jeu", "/jeux/mon jeu"},   {"  \"/jeux/mon jeu\"  ", "/jeux/mon jeu"},
      {"\" \t/jeux/a\"b \"", "/jeux/a\"b"},  // quotes inside stay
      {"\"\"/jeux\"\"", "/jeux"},           {"   ", std::nullopt},
      {" \" \"\" ", std::nullopt},          {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_folder_text(c.sent), c.cleaned) << c.sent;
}

// Every refusal answers its French text and changes nothing: neither the choice in memory nor
// the record nor "settings.json".
TEST_F(GameFolderTest, RefusedFoldersAndGamesChangeNothing) {
  struct Case {
    const char* what;
    std::string game;
    std::optional<std::string> folder;
    std::string error;
  };
  const std::string missing = (temp_ / "absent").string();
  const std::string file = (temp_ / "fichier.txt").string();
  const std::string link = (temp_ / "lien").string();
  const std::string good = (temp_ / "mon jeu").string();
  const Case cases[] = {
      {"relative", "own", " \"jeux/mon jeu\" ", "Dossier introuvable : jeux/mon jeu"},
      {"missing", "own", missing, "Dossier introuvable : " + missing},
      {"a file", "own", "\"" + file + "\"", "Dossier introuvable : " + file},
      {"a symbolic link to a folder", "own", link, "Dossier introuvable : " + link},
      {"unknown game", "x", good, "Jeu inconnu : « x »."},
      {"unknown game, clearing", "x", std::nullopt, "Jeu inconnu : « x »."},
      {"found through Steam", "sg", good, "Jeu Steam : le dossier est trouvé automatiquement (Steam ou installateur)"},
      {"found through Steam, clearing", "sg", " \"\" ",
       "Jeu Steam : le dossier est trouvé automatiquement (Steam ou installateur)"},
  };
  const std::string file_before = settings_file();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto done = apply_game_folder(settings_.get(), *mods_, c.game, c.folder);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.error);
    EXPECT_EQ(mods_->chosen_game_folder("own"), temp_ / "avant");
    EXPECT_EQ(mods_->chosen_game_folders().size(), 1u);
    EXPECT_EQ(saved_folder(), (temp_ / "avant").string());
    EXPECT_EQ(settings_file(), file_before);
  }
}

TEST_F(GameFolderTest, ACleanedChoiceIsKeptAndTheNextDetectionLooksAtItAtOnce) {
  // The old folder is in the 30 s cache.
  const auto before = mods_->detect_game_install("own", false);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->folder, temp_ / "avant");
  EXPECT_FALSE(before->installed);

  // Choices the file holds for other games stay, all in ascending order of game id.
  ASSERT_TRUE(settings_->update([](AppSettings& next) {
    next.game_folders.insert_or_assign("zz", "/zz");
    next.game_folders.insert_or_assign("aa", "/aa");
  }));
  const std::string good = (temp_ / "mon jeu").string();
  ASSERT_TRUE(apply_game_folder(settings_.get(), *mods_, "own", "  \"" + good + "\"\t"));
  std::vector<std::string> ids;
  for (const auto& [id, text] : settings_->snapshot().game_folders) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"aa", "own", "zz"}));
  EXPECT_EQ(mods_->chosen_game_folder("own"), fs::path(good));
  EXPECT_EQ(saved_folder(), good);
  EXPECT_NE(settings_file().find("\"own\": " + boost::json::serialize(boost::json::value(good))), std::string::npos)
      << settings_file();
  const auto after = mods_->detect_game_install("own", false);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->folder, fs::path(good));
  EXPECT_TRUE(after->installed);

  // The choice comes back at the next start-up from the file.
  const auto reloaded = load_app_settings(temp_.path(), nullptr);
  const AppSettings restored = reloaded.store->snapshot();
  ASSERT_NE(restored.game_folders.find("own"), nullptr);
  EXPECT_EQ(*restored.game_folders.find("own"), good);
}

TEST_F(GameFolderTest, ClearingForgetsTheChoiceEverywhereAndWritesTheFileEvenWithoutOne) {
  for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>(" \"\" ")}) {
    ASSERT_TRUE(apply_game_folder(settings_.get(), *mods_, "own", none));
    EXPECT_EQ(mods_->chosen_game_folder("own"), std::nullopt);
    EXPECT_EQ(saved_folder(), std::nullopt);
    const auto detected = mods_->detect_game_install("own", false);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(detected->folder, std::nullopt);
  }
  // Clearing a game that has no choice still writes "settings.json".
  fs::remove(temp_ / "settings.json");
  ASSERT_TRUE(apply_game_folder(settings_.get(), *mods_, "own", std::nullopt));
  EXPECT_TRUE(fs::exists(temp_ / "settings.json"));
}

// A choice changed in memory even when "settings.json" could not be written: the streamer saw it
// taken, and the next start-up went back to the old folder.
TEST_F(GameFolderTest, FailedSaveKeepsTheOldChoiceInMemoryAndTheOldFile) {
  const fs::path blocked = temp_ / "bloque";
  write_file(blocked, "a file where the settings folder should be");
  SettingsStore unwritable(blocked / "settings.json", settings_->snapshot(), nullptr, false);
  const std::string file_before = settings_file();
  const auto done = apply_game_folder(&unwritable, *mods_, "own", (temp_ / "mon jeu").string());
  ASSERT_FALSE(done.has_value());
  EXPECT_FALSE(done.error().empty());
  EXPECT_EQ(mods_->chosen_game_folder("own"), temp_ / "avant");
  const AppSettings kept = unwritable.snapshot();
  ASSERT_NE(kept.game_folders.find("own"), nullptr);
  EXPECT_EQ(*kept.game_folders.find("own"), (temp_ / "avant").string());
  EXPECT_EQ(settings_file(), file_before);
  EXPECT_FALSE(apply_game_folder(&unwritable, *mods_, "own", std::nullopt).has_value());
  EXPECT_EQ(mods_->chosen_game_folder("own"), temp_ / "avant");
}

// Two choices at once end the same in memory and in the file, whichever saved last.
TEST_F(GameFolderTest, ChoicesMadeAtOnceLeaveMemoryAndFileAlike) {
  const std::string a = (temp_ / "mon jeu").string();
  const std::string b = (temp_ / "autre").string();
  for (int round = 0; round < 20; ++round) {
    std::thread first([&] { (void)apply_game_folder(settings_.get(), *mods_, "own", a); });
    std::thread second([&] { (void)apply_game_folder(settings_.get(), *mods_, "own", b); });
    first.join();
    second.join();
    ASSERT_EQ(mods_->chosen_game_folder("own")->string(), saved_folder().value_or(""));
  }
}

// The command as the pages call it: a folder counts only when the calling window's folder dialog
// returned it, so that a page cannot make the application use any folder it names.
TEST_F(GameFolderTest, TheCommandTakesOnlyAFolderTheWindowsDialogReturned) {
  commands::CommandTable table;
  register_mods_commands(table, {mods_, nullptr, nullptr, settings_, nullptr, nullptr});
  auto picks = std::make_shared<commands::PickedFolders>();
  const std::string good = (temp_ / "mon jeu").string();
  const std::string other = (temp_ / "autre").string();
  picks->record("main", good);
  picks->record("dock", other);
  const auto call = [&](std::shared_ptr<const commands::PickedFolders> picked, std::string window,
                        boost::json::object args) {
    auto context = std::make_shared<commands::CommandContext>();
    asio::io_context ctx;
    context->executor = ctx.get_executor();
    context->blocking = pool_.get_executor();
    context->window = std::move(window);
    context->picked_folders = std::move(picked);
    auto result = asio::co_spawn(ctx, table.call(context, "set_game_folder", std::move(args)), asio::use_future);
    ctx.run();
    return result.get();
  };
  struct Refused {
    const char* what;
    std::shared_ptr<const commands::PickedFolders> picked;
    std::string window;
    std::string folder;
  };
  const Refused refused[] = {
      {"never picked", picks, "main", (temp_ / "avant").string()},
      {"picked in another window", picks, "main", other},
      {"no dialog at all", nullptr, "main", good},
      {"a folder inside the picked one", picks, "main", good + "/sous"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    const auto answer = call(r.picked, r.window, {{"game", "own"}, {"folder", r.folder}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Dossier non choisi dans la fenêtre de sélection : « " + r.folder + " ».");
    EXPECT_EQ(mods_->chosen_game_folder("own"), temp_ / "avant");
  }
  // The picked folder, even quoted by the page; the checks of the choice still apply after it.
  const auto taken = call(picks, "main", {{"game", "own"}, {"folder", " \"" + good + "/\" "}});
  ASSERT_TRUE(taken.has_value()) << taken.error();
  EXPECT_TRUE(taken->is_null());
  EXPECT_EQ(mods_->chosen_game_folder("own"), fs::path(good + "/"));
  EXPECT_EQ(call(picks, "main", {{"game", "sg"}, {"folder", good}}).error(),
            "Jeu Steam : le dossier est trouvé automatiquement (Steam ou installateur)");
  // Clearing needs no dialog.
  for (const boost::json::object& args :
       {boost::json::object{{"game", "own"}}, boost::json::object{{"game", "own"}, {"folder", nullptr}}}) {
    ASSERT_TRUE(apply_game_folder(settings_.get(), *mods_, "own", good));
    const auto cleared = call(nullptr, "", args);
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_EQ(mods_->chosen_game_folder("own"), std::nullopt);
  }
}

}  // namespace
}  // namespace trovalen::mods::game_folder_tests
