#include "mods/detection.h"

#include "fakes/temp_dir.h"
#include "mods/registry.h"
#include "mods/steam.h"
#include "mods/vdf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// A registry of given values: (hive, key path, value name) → text.
class FakeRegistry final : public RegistryReader {
 public:
  std::map<std::tuple<Hive, std::string, std::string>, std::string> values;

  std::optional<std::string> read_string(Hive hive, std::string_view path, std::string_view value) const override {
    const auto found = values.find({hive, std::string(path), std::string(value)});
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

// ---- The key-values reader ----

TEST(Vdf, ReadsNestedObjectsEscapesCommentsAndConditions) {
  const auto root = parse_vdf(
      "\xEF\xBB\xBF\xEF\xBB\xBF\"a\" { \"b\" \"c\" }\n"
      "\"path\" \"C:\\\\Games\" // a comment \"x\" \"y\"\n"
      "bare/word value [$WIN32]\n"
      "\"quote\" \"say \\\"hi\\\"\\n\"");
  ASSERT_TRUE(root.has_value()) << root.error();
  ASSERT_EQ(root->size(), 4u);
  const VdfObject* a = (*root)[0].second.object();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*vdf_find(*a, "B")->text(), "c");
  EXPECT_EQ(*vdf_find(*root, "path")->text(), R"(C:\Games)");
  EXPECT_EQ(*vdf_find(*root, "bare/word")->text(), "value");
  EXPECT_EQ(*vdf_find(*root, "quote")->text(), "say \"hi\"\n");
}

TEST(Vdf, RefusesMalformedTextWithItsReason) {
  std::string deep_32;
  std::string deep_33;
  for (int i = 0; i < 32; ++i) deep_32 += "k {";
  deep_32 += std::string(32, '}');
  deep_33 = "k {" + deep_32 + "}";
  EXPECT_TRUE(parse_vdf(deep_32).has_value());
  const std::pair<std::string, std::string> cases[] = {
      {"\"key\"", "key \"key\" has no value"},  {"\"a\\\"b\" }", "key \"a\\\"b\" has no value"},
      {"{ \"a\" \"b\" }", "'{' without a key"}, {"\"a\" \"b\" }", "unexpected '}'"},
      {"\"a\" { \"b\" \"c\"", "missing '}'"},   {"\"a\" \"b", "unterminated string"},
      {"\"a\" \"b\\", "unterminated string"},   {deep_33, "nested too deeply"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_vdf(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

TEST(Vdf, SmallFilesOnlyUpToTheirBound) {
  TempDir temp;
  write_file(temp / "exact.vdf", std::string(kSteamFileMaxBytes, 'a'));
  write_file(temp / "over.vdf", std::string(kSteamFileMaxBytes + 1, 'a'));
  EXPECT_TRUE(read_small_text_file(temp / "exact.vdf").has_value());
  EXPECT_FALSE(read_small_text_file(temp / "over.vdf").has_value());
  EXPECT_FALSE(read_small_text_file(temp.path()).has_value());
  EXPECT_FALSE(read_small_text_file(temp / "absent").has_value());
}

// ---- Steam ----

// A Steam folder with its library list and a second library, both holding manifests.
class SteamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    steam_ = temp_ / "Steam";
    library_ = temp_ / "Library2";
    fs::create_directories(steam_ / "steamapps" / "common");
    fs::create_directories(library_ / "steamapps" / "common" / "MyGame");
  }
  void manifest(const fs::path& library, std::uint32_t app, const std::string& body) {
    write_file(library / "steamapps" / ("appmanifest_" + std::to_string(app) + ".acf"), "\"AppState\" {" + body + "}");
  }
  TempDir temp_;
  fs::path steam_;
  fs::path library_;
};

TEST_F(SteamFixture, LibraryListsOfBothLayoutsGiveTheSameFoldersOnce) {
  const std::string library = library_.string();
  write_file(steam_ / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\" { \"contentstatsid\" \"123\" \"0\" { \"path\" \"" + steam_.string() +
                 "/\" } \"1\" { \"PATH\" \"" + library + "\" \"apps\" { \"10\" \"1\" } } }");
  EXPECT_EQ(steam_library_folders(steam_), (std::vector<fs::path>{steam_, library_}));
  write_file(steam_ / "steamapps" / "libraryfolders.vdf",
             "\"LibraryFolders\" { \"TimeNextStatsReport\" \"9\" \"1\" \"" + library + "\" }");
  EXPECT_EQ(steam_library_folders(steam_), (std::vector<fs::path>{steam_, library_}));
  write_file(steam_ / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" {");  // damaged: skipped
  EXPECT_EQ(steam_library_folders(steam_), (std::vector<fs::path>{steam_}));
}

TEST_F(SteamFixture, GameFolderAndBuildFromTheFirstLibraryThatHasThem) {
  const std::vector<fs::path> libraries{steam_, library_};
  // The Steam folder's manifest points outside its library: refused, the next library is used.
  manifest(steam_, 42, "\"installdir\" \"..\\\\Other\" \"buildid\" \"0\"");
  manifest(library_, 42, "\"installdir\" \" MyGame \" \"buildid\" \"+1234\"");
  EXPECT_EQ(find_in_steam_libraries(libraries, 42), library_ / "steamapps" / "common" / "MyGame");
  EXPECT_EQ(steam_game_build(libraries, 42), 1234u);
  for (const char* dir : {"C:\\\\Games", "a/b", ".", ""}) {
    manifest(library_, 43, std::string("\"installdir\" \"") + dir + "\"");
    EXPECT_FALSE(find_in_steam_libraries(libraries, 43).has_value()) << dir;
  }
  for (const char* build : {"-", "+", "12a", "0", "99999999999999999999"}) {
    manifest(library_, 44, std::string("\"buildid\" \"") + build + "\"");
    EXPECT_FALSE(steam_game_build(libraries, 44).has_value()) << build;
  }
  EXPECT_FALSE(find_in_steam_libraries(libraries, 7).has_value());
}

TEST_F(SteamFixture, SteamFolderFromTheRegistryElseTheHomeFolders) {
  FakeRegistry registry;
  const fs::path home = temp_ / "home";
  EXPECT_FALSE(steam_install_path(registry, steam_home_roots(home)).has_value());
  fs::create_directories(home / ".steam" / "steam");
  EXPECT_EQ(steam_install_path(registry, steam_home_roots(home)), home / ".steam" / "steam");
  fs::create_directories(home / ".local" / "share" / "Steam");
  EXPECT_EQ(steam_install_path(registry, steam_home_roots(home)), home / ".local" / "share" / "Steam");
  // Where a registry exists, its answer comes first, the user's key before the machine's 32-bit one.
  registry.values[{Hive::local_machine, R"(SOFTWARE\WOW6432Node\Valve\Steam)", "InstallPath"}] = R"(D:\Steam32)";
  registry.values[{Hive::local_machine, R"(SOFTWARE\Valve\Steam)", "InstallPath"}] = R"(D:\Steam64)";
  EXPECT_EQ(steam_install_path(registry, {}), fs::path(R"(D:\Steam32)"));
  registry.values[{Hive::current_user, R"(Software\Valve\Steam)", "SteamPath"}] = " \"c:/program files/steam\" ";
  EXPECT_EQ(steam_install_path(registry, {}), fs::path(R"(c:\program files\steam)"));
}

// ---- Registry texts ----

TEST(RegistryTexts, KeyNamesCleaningAndUninstallCommands) {
  EXPECT_EQ(uninstall_key_names("abc", "ABC_is1"), (std::vector<std::string>{"abc_is1", "abc"}));
  EXPECT_EQ(uninstall_key_names(" MyGame ", "Other"), (std::vector<std::string>{"MyGame_is1", "MyGame", "Other"}));
  EXPECT_TRUE(uninstall_key_names("  ", std::nullopt).empty());

  EXPECT_TRUE(is_valid_key_name("MyGame_is1"));
  for (const std::string& name : {std::string(256, 'a'), std::string("a/b"), std::string("a\\b"), std::string("a\tb"),
                                  std::string("a\x7f"), std::string("a\xC2\x85"), std::string("   ")}) {
    EXPECT_FALSE(is_valid_key_name(name)) << name;
  }
  EXPECT_TRUE(is_valid_key_name(std::string(255, 'a')));

  EXPECT_EQ(clean_registry_text(std::string(" \"\"C:\\Games\\X\" ")), std::string(R"(C:\Games\X)"));
  EXPECT_FALSE(clean_registry_text(std::string(" \"\" ")).has_value());

  EXPECT_EQ(folder_from_uninstall_string(R"("C:\Program Files\Game\unins000.exe" /SILENT)"),
            fs::path(R"(C:\Program Files\Game)"));
  EXPECT_EQ(folder_from_uninstall_string(R"(C:\Game\Uninstall.EXE /S)"), fs::path(R"(C:\Game)"));
  EXPECT_FALSE(folder_from_uninstall_string("uninstall.exe").has_value());
  EXPECT_FALSE(folder_from_uninstall_string("").has_value());
}

// ---- Detection ----

catalog::GameCatalog game(std::string id) {
  catalog::GameCatalog entry;
  entry.game = std::move(id);
  entry.label = "Mon Jeu";
  return entry;
}

TEST(Detection, JoinsRelativePathsPieceByPiece) {
  const fs::path base("/games/x");
  EXPECT_EQ(join_game_relative_path(base, " a/./b//c\\d "), base / "a" / "b" / "c" / "d");
  for (const char* refused : {"../x", "a/../b", "C:/x", "/abs", "\\abs", "   ", ""}) {
    EXPECT_FALSE(join_game_relative_path(base, refused).has_value()) << refused;
  }
}

TEST(Detection, ChosenFolderOnlyForOwnGamesAndTheCheckFileChoosesAmongCandidates) {
  TempDir temp;
  FakeRegistry registry;
  const fs::path chosen = temp / "chosen";
  const fs::path listed = temp / "listed";
  fs::create_directories(chosen);
  fs::create_directories(listed / "BepInEx" / "plugins");
  registry.values[{Hive::local_machine, std::string(kUninstallRoots[0].path) + "\\MyGame_is1", "InstallLocation"}] =
      " \"" + listed.string() + "\" ";

  catalog::GameCatalog own = game("own");
  own.own_game = true;
  own.installer_app_id = "MyGame";
  EXPECT_EQ(find_game_folder(own, {registry, {}}, chosen), (GameInstall{chosen, true, InstallSource::folder}));

  catalog::GameCatalog other = own;
  other.own_game = false;
  EXPECT_EQ(find_game_folder(other, {registry, {}}, chosen), (GameInstall{listed, true, InstallSource::registry}));

  own.install_check_path = "BepInEx/plugins";
  EXPECT_EQ(find_game_folder(own, {registry, {}}, chosen), (GameInstall{listed, true, InstallSource::registry}));
  own.install_check_path = "absent.dll";
  EXPECT_EQ(find_game_folder(own, {registry, {}}, chosen), (GameInstall{chosen, false, InstallSource::folder}));
  own.install_check_path = "../listed";  // never looked for outside the folder
  EXPECT_EQ(find_game_folder(own, {registry, {}}, chosen), (GameInstall{chosen, false, InstallSource::folder}));

  EXPECT_EQ(find_game_folder(game("none"), {registry, {}}, std::nullopt), GameInstall{});
}

TEST(Detection, SteamLibrariesFromTheHomeFolder) {
  TempDir temp;
  FakeRegistry registry;
  const fs::path steam = temp / "home" / ".local" / "share" / "Steam";
  fs::create_directories(steam / "steamapps" / "common" / "Game");
  write_file(steam / "steamapps" / "appmanifest_480.acf", "\"AppState\" { \"installdir\" \"Game\" }");
  catalog::GameCatalog steam_game = game("sg");
  steam_game.steam_app_id = 480;
  EXPECT_EQ(find_game_folder(steam_game, {registry, steam_home_roots(temp / "home")}, std::nullopt),
            (GameInstall{steam / "steamapps" / "common" / "Game", true, InstallSource::steam}));
}

// A stale machine-wide entry (its folder deleted) used to hide the live entry under the user's root.
TEST(Detection, DeadFirstRegistryEntryGivesWayToTheNextRoot) {
  TempDir temp;
  FakeRegistry registry;
  fs::create_directories(temp / "live");
  const std::string key = "\\Game";
  registry.values[{Hive::local_machine, std::string(kUninstallRoots[0].path) + key, "InstallLocation"}] =
      (temp / "deleted").string();
  registry.values[{Hive::local_machine, std::string(kUninstallRoots[1].path) + key, "InstallLocation"}] = "";
  registry.values[{Hive::local_machine, std::string(kUninstallRoots[1].path) + key, "UninstallString"}] =
      "\"" + (temp / "gone" / "unins000.exe").string() + "\" /SILENT";
  registry.values[{Hive::current_user, std::string(kUninstallRoots[2].path) + key, "UninstallString"}] =
      "\"" + (temp / "live" / "unins000.exe").string() + "\"";
  catalog::GameCatalog entry = game("g");
  entry.uninstall_registry_key = "Game";
  EXPECT_EQ(registry_candidates(entry, registry), (std::vector<fs::path>{temp / "live"}));
  EXPECT_EQ(find_game_folder(entry, {registry, {}}, std::nullopt),
            (GameInstall{temp / "live", true, InstallSource::registry}));
}

TEST(Detection, SymbolicLinkCandidatesAreDropped) {
  TempDir temp;
  FakeRegistry registry;
  fs::create_directories(temp / "real");
  fs::create_directory_symlink(temp / "real", temp / "link");
  catalog::GameCatalog own = game("own");
  own.own_game = true;
  EXPECT_EQ(find_game_folder(own, {registry, {}}, temp / "link"), GameInstall{});
}

}  // namespace
}  // namespace trovalen::mods
