#include "mods/game_mod.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

class GameModTest : public ::testing::Test {
 protected:
  void put(const fs::path& root, const std::string& relative, const std::string& bytes) {
    fs::create_directories((root / relative).parent_path());
    write_file(root / relative, bytes);
  }
  std::expected<std::optional<std::size_t>, std::string> copy() {
    return install_mod_into_game(payload_, game_, "Jeu", record_);
  }
  std::expected<std::optional<std::size_t>, std::string> remove() {
    return remove_mod_from_game(record_, game_, "Jeu");
  }

  TempDir temp_;
  fs::path payload_ = temp_ / "pack" / "mod-payload";
  fs::path record_ = temp_ / "pack" / std::string(kPayloadRecordName);
  fs::path game_ = temp_ / "steam" / "Jeu";
};

TEST_F(GameModTest, TheCopyTakesWhatDiffersAndKeepsTheGamesConfiguration) {
  put(payload_, "winhttp.dll", "loader");
  put(payload_, "BepInEx/plugins/mod.dll", "plugin");
  put(payload_, "BepInEx/config/mod.cfg", "defaults");
  put(payload_, "BepInEx/config/new.cfg", "new");
  put(payload_, "BEPINEX/Config/other.cfg", "defaults");
  put(game_, "Jeu.exe", "game");
  put(game_, "BepInEx/config/mod.cfg", "the streamer's own settings");
  put(game_, "BEPINEX/Config/other.cfg", "changed by the streamer");

  auto copied = copy();
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, 3u);
  EXPECT_EQ(read_file(game_ / "BepInEx/config/mod.cfg"), "the streamer's own settings");
  EXPECT_EQ(read_file(game_ / "BEPINEX/Config/other.cfg"), "changed by the streamer");
  EXPECT_EQ(read_file(game_ / "BepInEx/config/new.cfg"), "new");
  EXPECT_EQ(read_file(game_ / "winhttp.dll"), "loader");
  // Up to date: nothing to do.
  copied = copy();
  ASSERT_TRUE(copied);
  EXPECT_FALSE(*copied);
  // One file of another size: that one alone.
  put(payload_, "BepInEx/plugins/mod.dll", "plugin v2");
  copied = copy();
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, 1u);
  EXPECT_EQ(read_file(game_ / "BepInEx/plugins/mod.dll"), "plugin v2");
}

TEST_F(GameModTest, TheRemovalTakesOnlyWhatTheCopyCreated) {
  put(payload_, "winhttp.dll", "loader");
  put(payload_, "BepInEx/plugins/mod.dll", "plugin");
  put(payload_, "BepInEx/config/mod.cfg", "defaults");
  put(game_, "Jeu.exe", "game");
  put(game_, "BepInEx/plugins/other.dll", "another plugin");
  ASSERT_TRUE(copy());
  // The game's own files and what the streamer changed since stay.
  auto removed = remove();
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 3u);
  EXPECT_FALSE(fs::exists(game_ / "winhttp.dll"));
  EXPECT_FALSE(fs::exists(game_ / "BepInEx/plugins/mod.dll"));
  EXPECT_FALSE(fs::exists(game_ / "BepInEx/config"));
  EXPECT_TRUE(fs::exists(game_ / "BepInEx/plugins/other.dll"));
  EXPECT_TRUE(fs::exists(game_ / "Jeu.exe"));
  removed = remove();
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
}

TEST_F(GameModTest, ARecordedNameOutsideTheGameIsNotRemoved) {
  put(temp_.path(), "outside.txt", "keep me");
  fs::create_directories(game_);
  write_file(record_.string(), "../../outside.txt\n/etc/passwd\n");
  auto removed = remove();
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  EXPECT_TRUE(fs::exists(temp_ / "outside.txt"));
}

TEST_F(GameModTest, ALinkInTheGameFolderIsReplacedNotWrittenThrough) {
  put(payload_, "winhttp.dll", "loader");
  put(temp_.path(), "elsewhere.dll", "untouched");
  fs::create_directories(game_);
  fs::create_symlink(temp_ / "elsewhere.dll", game_ / "winhttp.dll");
  auto copied = copy();
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(read_file(temp_ / "elsewhere.dll"), "untouched");
  EXPECT_FALSE(fs::is_symlink(game_ / "winhttp.dll"));
  EXPECT_EQ(read_file(game_ / "winhttp.dll"), "loader");
}

TEST(GameExeSetting, WrittenUnlessItNamesAnExistingProgram) {
  TempDir temp;
  write_file(temp / "game.exe", "MZ");
  const fs::path file = temp / "data" / "config.json";
  struct Case {
    std::optional<std::string> before;
    bool written;
    std::string after;
  };
  const std::string exe = (temp / "game.exe").string();
  const Case cases[] = {
      {std::nullopt, true, "{\n  \"gameExe\": \"" + exe + "\"\n}"},
      {R"({"zoom": 2, "gameExe": "/absent.exe", "a": true})", true,
       "{\n  \"a\": true,\n  \"gameExe\": \"" + exe + "\",\n  \"zoom\": 2\n}"},
      {R"({"gameExe": ")" + exe + R"("})", false, R"({"gameExe": ")" + exe + R"("})"},
      {"pas du JSON", false, "pas du JSON"},
      {"[1, 2]", false, "[1, 2]"},
  };
  for (const Case& c : cases) {
    fs::remove_all(temp / "data");
    if (c.before) {
      fs::create_directories(file.parent_path());
      write_file(file, *c.before);
    }
    auto written = write_game_exe_setting(file, temp / "game.exe");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, c.written) << c.before.value_or("-");
    EXPECT_EQ(read_file(file), c.after) << c.before.value_or("-");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  }
}

}  // namespace
}  // namespace trovalen::mods
