#include "game_packs/records.h"

#include "fakes/temp_dir.h"
#include "game_packs/pack_ids.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;

TEST(InstalledRecord, ReadsOnlyWholeRecordsOfAnExistingFolder) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "abc");
  const struct {
    std::string text;
    std::optional<std::uint32_t> version;
  } cases[] = {
      {R"({"version":3,"sha256":"x","extra":1})", 3},
      {R"([4,"x"])", 4},
      {R"({"version":4294967295,"sha256":"x"})", 4294967295u},
      {R"({"version":-1,"sha256":"x"})", std::nullopt},
      {R"({"version":4294967296,"sha256":"x"})", std::nullopt},
      {R"({"version":3})", std::nullopt},
      {R"({"version":3,"sha256":"x","version":4})", std::nullopt},
      {R"({"version":3.0,"sha256":"x"})", std::nullopt},
      {R"({"version":3,"sha256":"x"} {})", std::nullopt},
      {R"([4,"x",5])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::write_file(installed_record_path(root, "abc"), c.text);
    EXPECT_EQ(installed_version_of(root, "abc"), c.version) << c.text;
  }
  testing::write_file(installed_record_path(root, "sansdossier"), R"({"version":7,"sha256":"x"})");
  EXPECT_EQ(installed_version_of(root, "sansdossier"), std::nullopt) << "a record without its folder";
}

TEST(InstalledRecord, WriteReplacesTheRecordWhole) {
  testing::TempDir dir;
  fs::create_directories(dir / "abc");
  packages::Sha256Digest digest{};
  digest[0] = 0xAB;
  ASSERT_TRUE(write_installed_record(dir.path(), "abc", 3, digest));
  ASSERT_TRUE(write_installed_record(dir.path(), "abc", 4, digest));
  EXPECT_EQ(installed_version_of(dir.path(), "abc"), 4u);
  EXPECT_FALSE(fs::exists(dir / "abc.installe.json.tmp"));
  const auto failed = write_installed_record(dir / "absent", "abc", 4, digest);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("version installée non enregistrée (")) << failed.error();
}

TEST(GamePackStatusJson, KeysInTheirOrder) {
  GamePackStatus status;
  status.game = "abc";
  status.phase = GamePackPhase::waiting_zeza;
  status.latest_version = 4;
  status.folder = "/r/abc";
  status.error = "x";
  EXPECT_EQ(boost::json::serialize(to_json(status)),
            R"({"game":"abc","phase":"waiting_zeza","installed_version":null,"latest_version":4,"folder":"/r/abc",)"
            R"("done_bytes":0,"total_bytes":0,"error":"x","during_zeza":false,"data_folders":[],"available":true})");
}

TEST(GamesRoot, FromAnAbsoluteLocalAppData) {
  const char* saved = std::getenv("LOCALAPPDATA");
  const std::string kept = saved ? saved : "";
  ::setenv("LOCALAPPDATA", "/home/l/AppData/Local", 1);
  EXPECT_EQ(game_packs_root(), fs::path("/home/l/AppData/Local/Trovalen ZEZA/jeux"));
  ::setenv("LOCALAPPDATA", "relatif/Local", 1);
  EXPECT_EQ(game_packs_root(), std::nullopt);
  ::unsetenv("LOCALAPPDATA");
  EXPECT_EQ(game_packs_root(), std::nullopt);
  if (saved) ::setenv("LOCALAPPDATA", kept.c_str(), 1);
}

TEST(PackIds, CollaboratorIdsAndReservations) {
  const std::vector<std::string> builtin{"demowebhook"};
  const struct {
    std::string id;
    bool form;
    bool reserved;
  } cases[] = {
      {"ab", true, false},
      {std::string(32, 'a'), true, false},
      {std::string(33, 'a'), false, false},
      {"a", false, false},
      {"1abc", false, false},
      {"-abc", false, false},
      {"Abc", false, false},
      {"a_b", false, false},
      {"ab--", true, false},
      {"custom", true, false},
      {"fs2", true, false},
      {"custom-x", true, true},
      {"overlay", true, true},
      {"minecraft", true, true},
      {"fs25", true, true},
      {"catalogue", true, true},
      {"ia-detourage", true, true},
      {"demowebhook", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_collab_game_id(c.id), c.form) << c.id;
    EXPECT_EQ(is_reserved_collab_id(c.id, builtin), c.reserved) << c.id;
  }
}

}  // namespace
}  // namespace trovalen::game_packs
