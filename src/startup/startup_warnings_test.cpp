#include "startup/startup_warnings.h"

#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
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

// The user the tests' children run as when the test runs as root (root passes every check of
// access rights, as a streamer's account does not).
constexpr uid_t kNobody = 65534;

// Runs `start` in a child process, as the streamer's account would (root given up first): the
// child's status is 0 when it holds.
template <class Starts>
[[noreturn]] void as_streamer(Starts start) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    std::_Exit(100);
  }
  std::_Exit(start() ? 0 : 1);
}

// One start of the program over `folder`: the warnings its features collect, then the keeper as
// the state builder sets it up (the earlier starts' unseen warnings first, all of them on disk).
struct Start {
  std::shared_ptr<StartupWarnings> collected = std::make_shared<StartupWarnings>();
  std::shared_ptr<StartupWarningsKeeper> keeper;
  std::optional<std::string> notice;

  Start(const fs::path& folder, Texts these, const fs::path& elsewhere = {}) {
    keeper = std::make_shared<StartupWarningsKeeper>(folder / kStartupWarningsFileName, collected, elsewhere);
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

// A kept file found damaged was set aside and the warnings it held (the links to copy again)
// were lost: its backup holds what it held from its first save on, and gives them back.
TEST(StartupWarningsKeeper, ADamagedFileGivesBackWhatItHeldFromItsBackup) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;  // the file's text made unreadable
  };
  const Case cases[] = {
      {"not JSON", [](const std::string&) { return std::string("{ abîmé"); }},
      {"emptied", [](const std::string&) { return std::string(); }},
      {"cut in the middle", [](const std::string& text) { return text.substr(0, text.size() / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / std::string(kStartupWarningsFileName);
    { Start first(dir.path(), {"liens changés", "scènes mises de côté"}); }
    testing::write_file(file, c.damage(read_file(file)));
    Start second(dir.path(), {});
    ASSERT_TRUE(second.notice);
    EXPECT_NE(second.notice->find("sa version précédente a été reprise"), std::string::npos) << *second.notice;
    EXPECT_EQ(second.keeper->hand_out(), (Texts{"liens changés", "scènes mises de côté"}));
    ASSERT_TRUE(second.keeper->keep_unseen());
    Start third(dir.path(), {});
    EXPECT_FALSE(third.notice);
    EXPECT_TRUE(third.keeper->hand_out().empty()) << "given once";
  }
}

// A file of 100,000 warnings held the start for minutes (each looked for in the list) and would
// have filled the window: the newest are kept, after one warning that says older ones went, and
// the file holds no more than those.
TEST(StartupWarningsKeeper, AHugeFileKeepsTheNewestAndSaysOlderOnesWent) {
  TempDir dir;
  const fs::path file = dir / std::string(kStartupWarningsFileName);
  std::string text = R"({"warnings": [)";
  constexpr int kEntries = 100000;
  for (int i = 0; i < kEntries; ++i) {
    // Each twice: the second time is no new warning.
    text += fmt::format("{}\"message {}\", \"message {}\"", i == 0 ? "" : ", ", i, i);
  }
  text += "]}";
  testing::write_file(file, text);

  Texts newest;
  for (int i = kEntries - static_cast<int>(kKeptStartupWarningsMax) + 1; i < kEntries; ++i) {
    newest.push_back(fmt::format("message {}", i));
  }
  Texts expected{std::string(kOlderStartupWarningsDropped)};
  expected.insert(expected.end(), newest.begin(), newest.end());
  {
    Start start(dir.path(), {});
    EXPECT_FALSE(start.notice);
    EXPECT_EQ(start.collected->snapshot(), expected);
  }
  // Unseen again, with two more: still the newest, the older ones said gone once.
  { Start again(dir.path(), {"liens changés", "message 99999"}); }
  Start last(dir.path(), {});
  Texts now = last.keeper->hand_out();
  ASSERT_EQ(now.size(), kKeptStartupWarningsMax);
  EXPECT_EQ(now.front(), kOlderStartupWarningsDropped);
  EXPECT_EQ(std::count(now.begin(), now.end(), std::string(kOlderStartupWarningsDropped)), 1);
  EXPECT_EQ(now[1], newest[1]) << "the oldest went";
  EXPECT_EQ(now.back(), "liens changés");
}

// A kept file that could not be removed once its warnings were given showed them again at every
// start. It is emptied in place where its folder takes no change; where it cannot be written
// either, a mark beside it says they were given. A later version of the file is given.
TEST(StartupWarningsKeeper, AFileThatCannotBeRemovedGivesItsWarningsOnce) {
  struct Case {
    const char* name;
    const char* folder;
    bool file_writable;  // by the streamer's account (a child process without root)
  };
  const Case cases[] = {
      {"a folder that takes no change", "read-only", true},
      {"a file that takes no change, in a folder that takes new ones", "sticky", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.file_writable && ::geteuid() != 0) {
      std::cout << "skipped without root (a file of another user in a sticky folder): " << c.name << '\n';
      continue;
    }
    TempDir dir;
    const fs::path folder = dir / c.folder;
    const fs::path file = folder / std::string(kStartupWarningsFileName);
    fs::create_directories(folder);
    testing::write_file(file, R"({"warnings": ["liens changés"]})");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
      // The file is the streamer's where it may be written, another user's where not.
      if (c.file_writable) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
      }
    }
    fs::permissions(folder, c.file_writable ? fs::perms::owner_read | fs::perms::owner_exec
                                            : fs::perms::all | fs::perms::sticky_bit);

    // Given once: the page takes it and the keeper lets it go.
    EXPECT_EXIT(as_streamer([&] {
                  Start start(folder, {});
                  return start.keeper->hand_out() == Texts{"liens changés"} && start.keeper->keep_unseen();
                }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(file)) << "it could not be removed";
    EXPECT_EQ(read_file(file).find("liens changés") == std::string::npos, c.file_writable) << "emptied";
    EXPECT_EQ(fs::exists(file.string() + std::string(kStartupWarningsShownSuffix)), !c.file_writable);
    for (int start = 0; start < 2; ++start) {
      EXPECT_EXIT(as_streamer([&] { return Start(folder, {}).keeper->hand_out().empty(); }),
                  ::testing::ExitedWithCode(0), "")
          << "not again, start " << start;
    }

    // The file changed since (its rights given back and a start wrote it): what it holds is given.
    fs::permissions(folder, fs::perms::all);
    testing::write_file(file, R"({"warnings": ["jour illisible"]})");
    EXPECT_EXIT(as_streamer([&] { return Start(folder, {}).keeper->hand_out() == Texts{"jour illisible"}; }),
                ::testing::ExitedWithCode(0), "");
  }
}

// A file no change reaches, as `chattr +i` makes it, while it lives: why it cannot be made so here
// (without root, or on a file system without the flag), if it cannot.
class Immutable {
 public:
  explicit Immutable(const fs::path& file) : file_(file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      refused_ = std::strerror(errno);
    } else {
      flags |= FS_IMMUTABLE_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) refused_ = std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable() {
    if (refused_) return;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  [[nodiscard]] const std::optional<std::string>& refused() const { return refused_; }

 private:
  fs::path file_;
  std::optional<std::string> refused_;
};

// A kept file both immutable and in a folder that takes no change could be neither removed,
// emptied nor marked beside it: its warnings came at every start. The mark goes to the user's
// folder outside the data folder (the configuration folder), and they come once; a later version
// of the file is given.
TEST(StartupWarningsKeeper, AnImmutableFileInAReadOnlyFolderGivesItsWarningsOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file immutable (chattr +i) needs root";
  TempDir dir;
  const fs::path folder = dir / "read-only";
  const fs::path elsewhere = dir / "config";
  const fs::path file = folder / std::string(kStartupWarningsFileName);
  fs::create_directories(folder);
  fs::create_directories(elsewhere);
  testing::write_file(file, R"({"warnings": ["liens changés"]})");
  for (const fs::path& own : {dir.path(), folder, elsewhere}) ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
  std::optional<Immutable> immutable(file);
  if (immutable->refused()) GTEST_SKIP() << "no immutable file here: " << *immutable->refused();
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EXIT(as_streamer([&] {
                Start start(folder, {}, elsewhere);
                return start.keeper->hand_out() == Texts{"liens changés"} && start.keeper->keep_unseen();
              }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(file), R"({"warnings": ["liens changés"]})") << "nothing reaches it";
  EXPECT_FALSE(fs::exists(file.string() + std::string(kStartupWarningsShownSuffix)));
  EXPECT_TRUE(fs::exists(elsewhere / std::string(kStartupWarningsShownElsewhereName)));
  for (int start = 0; start < 2; ++start) {
    EXPECT_EXIT(as_streamer([&] { return Start(folder, {}, elsewhere).keeper->hand_out().empty(); }),
                ::testing::ExitedWithCode(0), "")
        << "not again, start " << start;
  }

  // Released and written again by a start: what it holds is given, and the stale mark goes.
  immutable.reset();
  fs::permissions(folder, fs::perms::all);
  testing::write_file(file, R"({"warnings": ["jour illisible"]})");
  EXPECT_EXIT(as_streamer([&] { return Start(folder, {}, elsewhere).keeper->hand_out() == Texts{"jour illisible"}; }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(elsewhere / std::string(kStartupWarningsShownElsewhereName)));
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
  // The backup holds the warnings in force: one given since its version was saved never comes back.
  static bool holds_last_change(const Store& loaded, Store& changed) {
    return loaded.collected->snapshot() == changed.collected->snapshot();
  }
  static void change_and_save(Store& store) {
    store.collected->with([](Texts& list) { list.push_back("encore " + std::to_string(list.size())); });
    (void)store.keeper->keep_unseen();
  }
};

}  // namespace store_contract_test
}  // namespace trovalen

TROVALEN_STORE_FILE_CONTRACT(StartupWarnings, trovalen::store_contract_test::StartupWarningsFile);
