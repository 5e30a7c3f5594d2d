#include "platform/data_folder.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

constexpr uid_t kNobody = 65534;

// One program at a time: a second lock of the folder finds it held and reads who holds it, until
// the first lets it go.
TEST(DataFolderLock, OneHolderAtATimeTheOthersReadWhoHoldsIt) {
  TempDir dir;
  DataFolderLock first = DataFolderLock::take(dir.path(), {.process = 4321, .channel = "/run/user/1000/a\nb.sock"});
  ASSERT_EQ(first.state(), DataFolderLock::State::taken);
  const fs::path file = dir / std::string(kDataFolderLockName);
  EXPECT_EQ(read_file(file), "4321\n/run/user/1000/a\nb.sock\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  DataFolderLock second = DataFolderLock::take(dir.path(), {.process = 99, .channel = "/tmp/x.sock"});
  EXPECT_EQ(second.state(), DataFolderLock::State::held);
  EXPECT_EQ(second.holder().process, 4321);
  EXPECT_EQ(second.holder().channel, "/run/user/1000/a\nb.sock") << "a line break in a path stays in it";
  EXPECT_EQ(read_file(file), "4321\n/run/user/1000/a\nb.sock\n") << "a start that finds it held writes nothing";

  first.release();
  DataFolderLock third = DataFolderLock::take(dir.path(), {.process = 99, .channel = "/tmp/x.sock"});
  EXPECT_EQ(third.state(), DataFolderLock::State::taken);
  EXPECT_EQ(read_file(file), "99\n/tmp/x.sock\n") << "the earlier record, longer, left nothing behind";
}

// What another account (or a hand) left at the lock file's name neither holds the start back nor
// leads it anywhere: a link is replaced (its target untouched), a FIFO is not waited on, another
// account's file is not taken. A folder there cannot be replaced: no lock, and the start goes on.
TEST(DataFolderLock, WhatIsNotTheUsersOwnFileAtItsNameIsReplaced) {
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir, const fs::path& file)> leave;
    DataFolderLock::State state;
    bool two_accounts = false;
  };
  const Case cases[] = {
      {"a link to a file of the user's",
       [](const TempDir& dir, const fs::path& file) {
         write_file(dir / "elsewhere", "keep");
         fs::create_symlink(dir / "elsewhere", file);
       },
       DataFolderLock::State::taken},
      {"a link to nothing", [](const TempDir& dir, const fs::path& file) { fs::create_symlink(dir / "gone", file); },
       DataFolderLock::State::taken},
      {"a FIFO", [](const TempDir&, const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0666), 0); },
       DataFolderLock::State::taken},
      {"another account's file",
       [](const TempDir&, const fs::path& file) {
         write_file(file, "1\n/tmp/theirs.sock\n");
         ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
       },
       DataFolderLock::State::taken, true},
      {"a folder", [](const TempDir&, const fs::path& file) { fs::create_directory(file); },
       DataFolderLock::State::unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.two_accounts && geteuid() != 0) continue;
    TempDir dir;
    const fs::path file = dir / std::string(kDataFolderLockName);
    c.leave(dir, file);
    DataFolderLock lock = DataFolderLock::take(dir.path(), {.process = 7, .channel = "/run/user/1/c.sock"});
    EXPECT_EQ(lock.state(), c.state) << lock.error().message();
    if (c.state != DataFolderLock::State::taken) {
      EXPECT_TRUE(lock.error()) << "it says why";
      continue;
    }
    struct stat info {};
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(file), "7\n/run/user/1/c.sock\n");
    if (fs::exists(dir / "elsewhere")) {
      EXPECT_EQ(read_file(dir / "elsewhere"), "keep");
    }
  }
}

}  // namespace
}  // namespace trovalen::platform
