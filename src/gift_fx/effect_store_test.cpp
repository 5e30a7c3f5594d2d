// The installed effect store on a real folder: the record's validity rules, the listing's name
// forms (links refused, like every reader), the cache size, the clear, the last-use mark at 23 h
// and 25 h, the start-up clean-up of temporaries.
#include "gift_fx/effect_store.h"

#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trovalen::gift_fx {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::write_file;

std::string record(std::string extra = "", std::string video_bytes = "0") {
  return R"({"video_w":1080,"video_h":960,"w":540,"h":960,"rgb":[0,0,540,960],"alpha":[540,0,540,960],)"
         R"("frames":48,"has_audio":false,"video_bytes":)" +
         video_bytes + extra + "}";
}

TEST(InstalledEffects, TheRecordMustReadAndMatchItsVideo) {
  trovalen::testing::TempDir dir;
  write_file(dir / "1.mp4", std::string(999, 'v'));
  const struct {
    std::string name;
    std::string json;
    bool installed;
  } cases[] = {
      {"sizes agree", record("", "999"), true},
      {"size 0 skips the test", record(), true},
      {"sizes differ", record("", "1000"), false},
      {"zip_md5 null", record(R"(,"zip_md5":null)"), true},
      {"extra key", record(R"(,"x":1)"), true},
      {"video_w twice", record(R"(,"video_w":1)"), false},
      {"rgb of three",
       R"({"video_w":1,"video_h":1,"w":1,"h":1,"rgb":[0,0,1],"alpha":[0,0,1,1],"frames":0,"has_audio":false})", false},
      {"frames missing", R"({"video_w":1,"video_h":1,"w":1,"h":1,"rgb":[0,0,1,1],"alpha":[0,0,1,1],"has_audio":false})",
       false},
      {"a fraction", record(R"(,"frames":1.5)"), false},
      {"trailing text", record() + "x", false},
  };
  for (const auto& c : cases) {
    write_file(dir / "1.json", c.json);
    const auto found = gift_animation_asset(dir.path(), 1);
    EXPECT_EQ(found.has_value(), c.installed) << c.name;
    if (found) {
      EXPECT_EQ(found->video_bytes, 999u) << c.name;
    }
  }
  write_file(dir / "1.json", record(R"(,"zip_md5":"abc")"));
  EXPECT_EQ(gift_animation_asset(dir.path(), 1)->zip_md5, "abc");
  EXPECT_FALSE(gift_animation_asset(dir.path(), 0));
  write_file(dir / "0.mp4", "v");
  write_file(dir / "0.json", record());
  EXPECT_FALSE(gift_animation_asset(dir.path(), 0));
  write_file(dir / "2.json", record());
  EXPECT_FALSE(gift_animation_asset(dir.path(), 2));  // a record without its video
}

TEST(InstalledEffects, LinksAreRefusedByTheListingAndTheReaderAlike) {
  trovalen::testing::TempDir dir;
  write_file(dir / "outside.mp4", "v");
  write_file(dir / "outside.json", record());
  fs::create_symlink(dir / "outside.mp4", dir / "3.mp4");
  write_file(dir / "3.json", record());
  write_file(dir / "4.mp4", "v");
  fs::create_symlink(dir / "outside.json", dir / "4.json");
  EXPECT_EQ(list_installed_effects(dir.path()), (std::vector<std::uint64_t>{4}));
  EXPECT_FALSE(gift_animation_asset(dir.path(), 3));
  EXPECT_FALSE(gift_animation_asset(dir.path(), 4));
}

TEST(InstalledEffects, ListingSizeAndClear) {
  trovalen::testing::TempDir dir;
  write_file(dir / "5.mp4", std::string(10, 'v'));
  write_file(dir / "5.json", record());
  write_file(dir / "12.mp4", std::string(20, 'v'));
  write_file(dir / "007.mp4", std::string(30, 'v'));
  write_file(dir / "notes.txt", "n");
  for (const char* ignored : {"123.MP4", "12a.mp4", ".mp4", "123.json", "99999999999999999999.mp4"}) {
    write_file(dir / ignored, "x");
  }
  fs::create_directory(dir / "6.mp4");
  EXPECT_EQ(list_installed_effects(dir.path()), (std::vector<std::uint64_t>{5, 7, 12}));
  EXPECT_EQ(effect_cache_info(dir.path()), (CacheInfo{.count = 3, .bytes = 10}));
  EXPECT_EQ(clear_effect_cache(dir.path()), (CacheInfo{.count = 3, .bytes = 10}));
  EXPECT_FALSE(fs::exists(dir / "5.json"));
  EXPECT_FALSE(fs::exists(dir / "5.mp4"));
  EXPECT_FALSE(fs::exists(dir / "12.mp4"));
  EXPECT_TRUE(fs::exists(dir / "007.mp4"));  // 7.mp4 is what was removed, and it does not exist
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  EXPECT_TRUE(list_installed_effects(dir / "missing").empty());
}

TEST(InstalledEffects, TheLastUseMarkMovesAtMostOnceADay) {
  trovalen::testing::TempDir dir;
  write_file(dir / "8.json", record());
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  auto set_mtime = [&](std::chrono::system_clock::time_point at) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    const struct timespec times[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "8.json").c_str(), times, 0), 0);
  };
  auto mtime = [&] {
    struct stat info {};
    ::stat((dir / "8.json").c_str(), &info);
    return std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
  };
  const struct {
    std::chrono::hours before;
    bool moves;
  } cases[] = {{std::chrono::hours(23), false}, {std::chrono::hours(25), true}, {std::chrono::hours(-2), false}};
  for (const auto& c : cases) {
    set_mtime(now - c.before);
    mark_effect_used(dir.path(), 8, now);
    EXPECT_EQ(mtime(), c.moves ? now : now - c.before) << c.before.count();
  }
  EXPECT_EQ(trovalen::testing::read_file(dir / "8.json"), record());
}

TEST(InstalledEffects, StartUpRemovesLeftoverTemporaryFilesOnly) {
  trovalen::testing::TempDir dir;
  write_file(dir / "x.mp4.tmp", "t");
  write_file(dir / "x.TMP", "t");
  fs::create_directory(dir / "y.tmp");
  remove_leftover_temporaries(dir.path());
  EXPECT_FALSE(fs::exists(dir / "x.mp4.tmp"));
  EXPECT_TRUE(fs::exists(dir / "x.TMP"));
  EXPECT_TRUE(fs::exists(dir / "y.tmp"));
  remove_leftover_temporaries(dir / "missing");
}

}  // namespace
}  // namespace trovalen::gift_fx
