#include "startup/startup_warnings.h"

#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

using Texts = std::vector<std::string>;

// One start of the program over `folder`: the warnings its features collect, then the keeper as
// the state builder sets it up (the earlier starts' unseen warnings first, all of them on disk).
struct Start {
  std::shared_ptr<StartupWarnings> collected = std::make_shared<StartupWarnings>();
  std::shared_ptr<StartupWarningsKeeper> keeper;
  std::optional<std::string> notice;

  Start(const fs::path& folder, Texts these) {
    keeper = std::make_shared<StartupWarningsKeeper>(folder / kStartupWarningsFileName, collected);
    notice = keeper->take_back_unseen();
    collected->with([&](Texts& list) {
      for (std::string& text : these) list.push_back(std::move(text));
    });
    EXPECT_TRUE(keeper->keep_unseen());
  }
};

// A start in the tray whose window was never shown lost its warnings for good. They wait on disk
// until a page whose window is seen takes them: through any number of such starts, each once,
// the oldest first; then nothing is left to bring them back.
TEST(StartupWarningsKeeper, WarningsNoPageTookWaitAcrossStopsAndAreGivenOnce) {
  TempDir dir;
  const fs::path file = dir / std::string(kStartupWarningsFileName);
  { Start first(dir.path(), {"liens changés", "scènes mises de côté"}); }
  ASSERT_TRUE(fs::exists(file));
  { Start second(dir.path(), {"réglages repris", "liens changés"}); }
  Start third(dir.path(), {});
  EXPECT_FALSE(third.notice);
  EXPECT_EQ(third.keeper->hand_out(), (Texts{"liens changés", "scènes mises de côté", "réglages repris"}));
  ASSERT_TRUE(third.keeper->keep_unseen());
  EXPECT_FALSE(fs::exists(file)) << "given: no longer kept";
  EXPECT_FALSE(fs::exists(jsonfile::json_backup_path(file))) << "nor in a backup that could bring them back";
  Start fourth(dir.path(), {});
  EXPECT_TRUE(fourth.keeper->hand_out().empty());
  EXPECT_FALSE(fs::exists(file)) << "a start with nothing to say writes nothing";
}

// What a store adds once the page has taken the start's warnings (a day file found damaged later)
// is what the stop keeps; what the page holds is not.
TEST(StartupWarningsKeeper, TheStopKeepsOnlyWhatCameAfterThePageTookTheRest) {
  TempDir dir;
  {
    Start start(dir.path(), {"liens changés"});
    EXPECT_EQ(start.keeper->hand_out(), Texts{"liens changés"});
    start.collected->with([](Texts& list) { list.push_back("jour illisible"); });
    ASSERT_TRUE(start.keeper->keep_unseen());  // the exit's save
  }
  Start next(dir.path(), {});
  EXPECT_EQ(next.keeper->hand_out(), Texts{"jour illisible"});
}

// A file that cannot be read is no reason to say nothing: it is set aside as every store's is,
// and its notice is the caller's to add.
TEST(StartupWarningsKeeper, ADamagedFileIsSetAsideWithANotice) {
  TempDir dir;
  testing::write_file(dir / std::string(kStartupWarningsFileName), "{ abîmé");
  Start start(dir.path(), {});
  ASSERT_TRUE(start.notice);
  EXPECT_TRUE(start.notice->starts_with("Le fichier startup-warnings.json était illisible")) << *start.notice;
}

}  // namespace

namespace store_contract_test {

struct StartupWarningsFile {
  struct Store {
    std::shared_ptr<StartupWarnings> collected;
    std::shared_ptr<StartupWarningsKeeper> keeper;
  };
  static fs::path file_name() { return std::string(kStartupWarningsFileName); }
  static std::string sample_text() { return R"({"warnings": ["liens changés"]})"; }
  static Store load(const fs::path& folder) {
    Store store{std::make_shared<StartupWarnings>(), nullptr};
    store.keeper = std::make_shared<StartupWarningsKeeper>(folder / file_name(), store.collected);
    (void)store.keeper->take_back_unseen();
    (void)store.keeper->keep_unseen();  // as the start does once every feature is set up
    return store;
  }
  static bool holds_defaults(const Store& store) { return store.collected->snapshot().empty(); }
  static bool holds_sample(const Store& store) { return store.collected->snapshot() == Texts{"liens changés"}; }
  static void change_and_save(Store& store) {
    store.collected->with([](Texts& list) { list.push_back("encore " + std::to_string(list.size())); });
    (void)store.keeper->keep_unseen();
  }
};

}  // namespace store_contract_test
}  // namespace trovalen

TROVALEN_STORE_FILE_CONTRACT(StartupWarnings, trovalen::store_contract_test::StartupWarningsFile);
