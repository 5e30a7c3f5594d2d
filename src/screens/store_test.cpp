#include "screens/store.h"

#include "base/store_contract_test.h"
#include "screens/screens_fixture_for_test.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

namespace trovalen::screens {
namespace store_test {

namespace fs = std::filesystem;
using testing::media_item;
using testing::screen_of;
using testing::StoreFixture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

std::shared_ptr<ScreensStore> load_store(const fs::path& folder) {
  LoadedScreens loaded = load_screens(folder);
  return ScreensStore::create(std::move(loaded.screens),
                              {.path = folder / kScreensFileName, .media_dir = folder / kMediaFolderName});
}

// screens.json read and saved the way the program does.
struct ScreensStoreFile {
  using Store = std::shared_ptr<ScreensStore>;
  static fs::path file_name() { return std::string(kScreensFileName); }
  static std::string sample_text() { return R"({"screens":[{"id":"0a1b2c3d","name":"Principal"}]})"; }
  static Store load(const fs::path& folder) { return load_store(folder); }
  static bool holds_defaults(const Store& store) {
    const auto list = store->list();
    return list.size() == 1 && list[0].name == "Écran 1" && list[0].items.empty() && valid_screen_id(list[0].id);
  }
  static bool holds_sample(const Store& store) {
    const auto list = store->list();
    return list.size() == 1 && list[0].id == "0a1b2c3d" && list[0].name == "Principal";
  }
  static void change_and_save(Store& store) {
    (void)store->modify([](std::vector<Screen>& list) -> std::expected<void, std::string> {
      list[0].name = "Changé";
      return {};
    });
  }
};

std::string screens_text(std::size_t count, std::string_view prefix = "") {
  std::string out = std::string(prefix) + "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += fmt::format(R"({{"id":"{:08x}","name":"S{}"}})", i + 1, i + 1);
  }
  return out + "]";
}

TEST(ScreensLoad, InvalidIdsAndScreensPastTheTwentiethAreLeftOutButStayInTheFile) {
  TempDir dir;
  const std::string text = R"([{"id":"0A1B2C3D","name":"haut"},{"id":"0a1b2c3","name":"court"},)"
                           R"({"id":"0a1b2c3d4","name":"long"},)" +
                           screens_text(25).substr(1);
  write_file(dir / "screens.json", text);
  const LoadedScreens loaded = load_screens(dir.path());
  ASSERT_EQ(loaded.screens.size(), 20u);
  EXPECT_EQ(loaded.screens.front().name, "S1");
  EXPECT_EQ(loaded.screens.back().name, "S20");
  EXPECT_FALSE(loaded.notice);
  EXPECT_EQ(read_file(dir / "screens.json"), text) << "the file is not rewritten for what the load left out";
}

TEST(ScreensLoad, NoScreenLeftGivesTheDefaultScreenWrittenAtOnce) {
  for (std::string_view text : {"", R"({"screens":[]})", "{}", R"([{"id":"XXXXXXXX","name":"x"}])"}) {
    TempDir dir;
    if (!text.empty()) write_file(dir / "screens.json", text);
    const LoadedScreens loaded = load_screens(dir.path());
    ASSERT_EQ(loaded.screens.size(), 1u) << text;
    EXPECT_EQ(loaded.screens[0].name, "Écran 1");
    EXPECT_EQ(loaded.screens[0].gap_ms, 300u);
    EXPECT_FALSE(loaded.screens[0].simultaneous);
    auto written = read_screens_file(read_file(dir / "screens.json"));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, loaded.screens) << text;
  }
}

TEST(ScreensLoad, AScreenWithoutNameMakesTheFileUnreadable) {
  TempDir dir;
  write_file(dir / "screens.json", R"({"screens":[{"id":"0a1b2c3d"}]})");
  const LoadedScreens loaded = load_screens(dir.path());
  ASSERT_TRUE(loaded.notice);
  EXPECT_EQ(loaded.screens.size(), 1u);
  EXPECT_EQ(loaded.screens[0].name, "Écran 1");
}

TEST(ScreensCommit, AFolderThatCannotBeWrittenChangesNothing) {
  // The store's folder is a file: no save can go there, whoever runs the test.
  TempDir dir;
  write_file(dir / "data", "not a folder");
  auto store = ScreensStore::create({screen_of("0a1b2c3d", {})},
                                    {.path = dir / "data/screens.json", .media_dir = dir / "data/screens"});
  std::vector<std::string> told;
  store->set_listener([&](const std::vector<Screen>& list) { told.push_back(list[0].name); });
  const std::uint64_t before = store->changed().version();
  auto changed = store->modify([](std::vector<Screen>& list) -> std::expected<void, std::string> {
    list[0].name = "Nouveau";
    return {};
  });
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().starts_with("Écrans non enregistrés : ")) << changed.error();
  EXPECT_EQ(store->find("0a1b2c3d")->name, "Écran 0a1b2c3d");
  EXPECT_EQ(store->list()[0].name, "Écran 0a1b2c3d");
  EXPECT_EQ(store->changed().version(), before);
  EXPECT_TRUE(told.empty()) << "no screens_changed for a change that was not saved";
}

TEST(ScreensCommit, ARefusalChangesNothingAndASuccessMovesTheSignalAndTellsTheListener) {
  StoreFixture f({screen_of("0a1b2c3d", {}), screen_of("0a1b2c3d", {media_item("i", MediaKind::image)})});
  EXPECT_TRUE(f.store->find("0a1b2c3d")->items.empty()) << "the first screen of an id is the one found";
  std::vector<std::size_t> told;
  f.store->set_listener([&](const std::vector<Screen>& list) { told.push_back(list.size()); });
  const std::uint64_t before = f.store->changed().version();
  auto refused = f.store->modify([](std::vector<Screen>& list) -> std::expected<void, std::string> {
    list.clear();
    return std::unexpected(std::string("Non."));
  });
  EXPECT_EQ(refused.error(), "Non.");
  EXPECT_EQ(f.store->list().size(), 2u);
  EXPECT_EQ(f.store->changed().version(), before);
  auto done = f.store->modify([](std::vector<Screen>& list) -> std::expected<void, std::string> {
    list.pop_back();
    return {};
  });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->size(), 1u);
  EXPECT_EQ(told, std::vector<std::size_t>{1});
  EXPECT_GT(f.store->changed().version(), before);
  EXPECT_EQ(*read_screens_file(read_file(f.dir / "screens.json")), *done);
}

TEST(ScreensCommit, TwoChangesMadeAtTheSameTimeAreBothKept) {
  StoreFixture f({screen_of("0a1b2c3d", {})});
  constexpr int kEach = 25;
  auto add_items = [&](std::string prefix) {
    for (int i = 0; i < kEach; ++i) {
      auto done = f.store->modify([&](std::vector<Screen>& list) -> std::expected<void, std::string> {
        // Between the copy and the commit another change would slip in without the lock.
        std::this_thread::yield();
        list[0].items.push_back(media_item(prefix + std::to_string(i), MediaKind::image));
        return {};
      });
      ASSERT_TRUE(done) << done.error();
    }
  };
  std::thread a(add_items, "a");
  std::thread b(add_items, "b");
  a.join();
  b.join();
  EXPECT_EQ(f.store->list()[0].items.size(), 2u * kEach);
  EXPECT_EQ(read_screens_file(read_file(f.dir / "screens.json"))->at(0).items.size(), 2u * kEach);
}

}  // namespace store_test
}  // namespace trovalen::screens

TROVALEN_STORE_FILE_CONTRACT(Screens, trovalen::screens::store_test::ScreensStoreFile);
