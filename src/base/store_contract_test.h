// The contract every store file keeps, as a typed test suite that a store's tests instantiate
// with one line at file scope (outside any namespace):
//
//   TROVALEN_STORE_FILE_CONTRACT(Settings, trovalen::SettingsStoreFile);
//
// where SettingsStoreFile tells the suite how to reach the store:
//
//   struct SettingsStoreFile {
//     using Store = ...;                                    // what load() gives: any type
//     static std::filesystem::path file_name();             // the store file, relative to the folder
//     static std::string sample_text();                     // a file that reads to other than the defaults
//     static Store load(const std::filesystem::path& folder);  // a store over the folder, loaded
//     static bool holds_defaults(const Store& store);
//     static bool holds_sample(const Store& store);          // holds what sample_text() gives
//     static void change_and_save(Store& store);             // a change saved through the store's save
//   };
//
// A store whose changes are final (a secret replaced must never come back) also says whether a
// store loaded holds the version in force after a change, which its backup holds in place of the
// version replaced:
//   static bool holds_last_change(const Store& loaded, Store& changed);
//
// The contract:
// - a missing file gives the defaults and nothing is set aside;
// - a byte-order mark before the text is skipped;
// - a damaged file is set aside as "<name>.bak-<unix seconds>" (with "-2"... when that name holds
//   a file already) with its bytes, and the store holds
//   the defaults;
// - when the damaged file has a "<name>.bak" that reads, the backup's content is taken back and
//   written back at once (the next start reads it from the file itself);
// - a file that exists but fails to read (an I/O error, not a parse error) is never written over:
//   its bytes survive the load and a save, set aside, or in place when it cannot be set aside;
// - so is a file that another program put in place after the load and whose rights refuse reading
//   it (a save sets it aside first), and one whose rights were taken away after this process read
//   or saved it (its size and time unchanged): it is set aside, never kept as the backup, and once
//   the store is cut the next start takes back the backup it can read;
// - a damaged file whose backup cannot be read or does not read either gives the defaults, with a
//   French log line naming the backup, whose bytes stay (in place or set aside);
// - a folder in the file's place after the load stays with what it holds through a save (in place,
//   or set aside whole), and once it is moved away the next save writes a file that reads.
//
// A store that does not keep a part of the contract yet says so, so the suite names the
// difference instead of hiding it (the part is skipped with that text):
//   static constexpr std::string_view kKnownDifference_UnreadFileLeftInPlace = "why";
//   static constexpr std::string_view kKnownDifference_BackupNotWrittenBack = "why";
#pragma once

#include "base/files.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

template <class Traits>
class StoreFileContract : public ::testing::Test {
 protected:
  using Store = typename Traits::Store;

  std::filesystem::path path() const { return root_ / Traits::file_name(); }
  std::filesystem::path folder() const { return path().parent_path(); }
  std::string name() const { return path().filename().string(); }

  // The files "<name>.bak-<seconds>" of the store's folder.
  std::vector<std::filesystem::path> set_aside_files() const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    const std::regex pattern(std::regex_replace(name(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                             R"(\.bak-[0-9]+(-[0-9]+)?)");
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
      if (std::regex_match(entry.path().filename().string(), pattern)) found.push_back(entry.path());
    }
    return found;
  }

  // Whether some file of the folder, the store file or one set aside, holds `bytes`.
  bool kept_somewhere(const std::string& bytes) const {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path(), ec) && read_file(path()) == bytes) return true;
    for (const auto& aside : set_aside_files()) {
      if (std::filesystem::is_regular_file(aside, ec) && read_file(aside) == bytes) return true;
    }
    return false;
  }

  static std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  TempDir dir_;
  // The folder given to the store (a case of a table takes a folder of its own under dir_).
  std::filesystem::path root_ = dir_.path();
};

TYPED_TEST_SUITE_P(StoreFileContract);

TYPED_TEST_P(StoreFileContract, AMissingFileGivesTheDefaults) {
  std::filesystem::create_directories(this->folder());
  auto store = TypeParam::load(this->dir_.path());
  EXPECT_TRUE(TypeParam::holds_defaults(store));
  EXPECT_TRUE(this->set_aside_files().empty());
}

// Editors that write a byte-order mark before the text made the store unreadable.
TYPED_TEST_P(StoreFileContract, AByteOrderMarkBeforeTheTextIsSkipped) {
  write_file(this->path(), "\xEF\xBB\xBF" + TypeParam::sample_text());
  auto store = TypeParam::load(this->dir_.path());
  EXPECT_TRUE(TypeParam::holds_sample(store));
  EXPECT_TRUE(this->set_aside_files().empty());
}

TYPED_TEST_P(StoreFileContract, ADamagedFileIsSetAsideWithItsBytes) {
  const std::string damaged = "{ damaged";
  write_file(this->path(), damaged);
  const auto before = this->unix_seconds();
  auto store = TypeParam::load(this->dir_.path());
  const auto after = this->unix_seconds();

  EXPECT_TRUE(TypeParam::holds_defaults(store));
  const auto aside = this->set_aside_files();
  ASSERT_EQ(aside.size(), 1u) << "one file named " << this->name() << ".bak-<unix seconds>";
  EXPECT_EQ(read_file(aside[0]), damaged);
  const long long seconds = std::stoll(aside[0].filename().string().substr(this->name().size() + 5));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_FALSE(std::filesystem::exists(this->path()) && read_file(this->path()) == damaged);
}

TYPED_TEST_P(StoreFileContract, ABackupThatReadsIsTakenBackAndWrittenBack) {
  const std::string damaged = "{ damaged";
  write_file(this->path(), damaged);
  write_file(this->folder() / (this->name() + ".bak"), TypeParam::sample_text());

  {
    auto store = TypeParam::load(this->dir_.path());
    EXPECT_TRUE(TypeParam::holds_sample(store));
  }
  const auto aside = this->set_aside_files();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), damaged);

  if constexpr (requires { TypeParam::kKnownDifference_BackupNotWrittenBack; }) {
    GTEST_SKIP() << "known difference: " << TypeParam::kKnownDifference_BackupNotWrittenBack;
  }
  // The next start finds the content in the store file itself.
  ASSERT_TRUE(std::filesystem::exists(this->path())) << "written back at once";
  std::filesystem::remove(this->folder() / (this->name() + ".bak"));
  for (const auto& file : aside) std::filesystem::remove(file);
  auto again = TypeParam::load(this->dir_.path());
  EXPECT_TRUE(TypeParam::holds_sample(again));
  EXPECT_TRUE(this->set_aside_files().empty());
}

TYPED_TEST_P(StoreFileContract, AFileThatFailsToReadIsSetAsideNotWrittenOver) {
  const std::string original = TypeParam::sample_text();
  write_file(this->path(), original);
  {
    files::ReadFailureForTesting failing(this->path());
    auto store = TypeParam::load(this->dir_.path());
    EXPECT_FALSE(TypeParam::holds_sample(store));
    EXPECT_TRUE(this->kept_somewhere(original)) << "after the load";
    TypeParam::change_and_save(store);
    EXPECT_TRUE(this->kept_somewhere(original)) << "after a save";
  }
}

TYPED_TEST_P(StoreFileContract, AFileThatFailsToReadAndCannotBeSetAsideIsNeverWrittenOver) {
  if constexpr (requires { TypeParam::kKnownDifference_UnreadFileLeftInPlace; }) {
    GTEST_SKIP() << "known difference: " << TypeParam::kKnownDifference_UnreadFileLeftInPlace;
  }
  const std::string original = TypeParam::sample_text();
  write_file(this->path(), original);
  // Every name the set-aside could pick during the test is a folder that is not empty.
  const auto now = this->unix_seconds();
  for (auto s = now - 2; s <= now + 120; ++s) {
    std::filesystem::create_directories(this->folder() / fmt::format("{}.bak-{}", this->name(), s) / "occupied");
  }
  files::ReadFailureForTesting failing(this->path());
  auto store = TypeParam::load(this->dir_.path());
  EXPECT_EQ(read_file(this->path()), original) << "after the load";
  TypeParam::change_and_save(store);
  EXPECT_EQ(read_file(this->path()), original) << "after a save";
}

// A save used to replace a file it could not read without a trace.
TYPED_TEST_P(StoreFileContract, AFileThatASaveCannotReadIsSetAsideFirst) {
  write_file(this->path(), TypeParam::sample_text());
  auto store = TypeParam::load(this->dir_.path());
  ASSERT_TRUE(TypeParam::holds_sample(store));
  // Another program puts its own version in place, with rights that refuse reading it.
  const std::string theirs = TypeParam::sample_text() + "\n\n";
  write_file(this->path(), theirs);
  {
    files::ReadFailureForTesting refused(this->path(), std::make_error_code(std::errc::permission_denied));
    TypeParam::change_and_save(store);
  }
  EXPECT_TRUE(this->kept_somewhere(theirs));
}

// A file whose rights were taken away after this process read or saved it (a chmod keeps its size
// and time) was linked as the backup unseen: nothing set aside, a backup nobody could read, and once
// the store was cut the next start gave the defaults instead of the previous version.
TYPED_TEST_P(StoreFileContract, AFileMadeUnreadableAfterItWasReadOrSavedIsSetAsideNotKeptAsTheBackup) {
  for (const bool saved_first : {false, true}) {
    SCOPED_TRACE(saved_first ? "after a save" : "after a load");
    this->root_ = this->dir_ / (saved_first ? "saved" : "loaded");
    write_file(this->path(), TypeParam::sample_text());
    auto store = TypeParam::load(this->root_);
    ASSERT_TRUE(TypeParam::holds_sample(store));
    if (saved_first) TypeParam::change_and_save(store);
    const std::string before = read_file(this->path());
    {
      // chmod 000 as a normal user meets it (root reads whatever the rights say).
      files::ReadFailureForTesting refused(this->path(), std::make_error_code(std::errc::permission_denied));
      TypeParam::change_and_save(store);
    }
    EXPECT_TRUE(this->kept_somewhere(before)) << "its bytes are kept";
    const std::filesystem::path backup = this->folder() / (this->name() + ".bak");
    std::error_code ec;
    for (const auto& aside : this->set_aside_files()) {
      EXPECT_FALSE(std::filesystem::equivalent(aside, backup, ec)) << "the file that could not be read is the backup";
    }

    // The store cut: the next start takes back the version kept before it; for a store whose
    // changes are final, the version in force, never one it replaced.
    if (!std::filesystem::exists(backup)) continue;
    write_file(this->path(), "{ cut");
    auto again = TypeParam::load(this->root_);
    if constexpr (requires { TypeParam::holds_last_change(again, store); }) {
      EXPECT_TRUE(TypeParam::holds_last_change(again, store)) << "the version in force is taken back";
    } else {
      EXPECT_TRUE(TypeParam::holds_sample(again)) << "the previous version is taken back";
    }
  }
}

// The start took nothing back from a backup it could not read or take, and said nothing of it.
TYPED_TEST_P(StoreFileContract, ABackupTheStartCannotTakeBackIsNamedAndKept) {
  struct Case {
    const char* name;
    std::string backup;  // its bytes
    bool refused;        // its rights refuse reading it
  };
  const Case cases[] = {
      {"its rights refuse reading it", TypeParam::sample_text(), true},
      {"it is damaged too", "{ damaged too", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->root_ = this->dir_ / (c.refused ? "refused" : "damaged");
    write_file(this->path(), "{ damaged");
    const std::filesystem::path backup = this->folder() / (this->name() + ".bak");
    write_file(backup, c.backup);
    LogCapture logs;
    {
      std::optional<files::ReadFailureForTesting> refused;
      if (c.refused) refused.emplace(backup, std::make_error_code(std::errc::permission_denied));
      auto store = TypeParam::load(this->root_);
      EXPECT_TRUE(TypeParam::holds_defaults(store));
    }
    std::vector<std::string> named;
    for (const auto& line : logs.lines()) {
      if (line.level == spdlog::level::warn && line.message.starts_with("La copie de secours ") &&
          line.message.find(this->name() + ".bak ") != std::string::npos) {
        named.push_back(line.message);
      }
    }
    EXPECT_EQ(named.size(), 1u) << "one French line names the backup";
    std::error_code ec;
    bool kept = std::filesystem::is_regular_file(backup, ec) && read_file(backup) == c.backup;
    for (const auto& aside : this->set_aside_files()) kept = kept || read_file(aside) == c.backup;
    EXPECT_TRUE(kept) << "the backup's bytes are kept";
  }
}

// A folder in the file's place answered « Is a directory »; it must never be emptied or removed.
TYPED_TEST_P(StoreFileContract, AFolderInTheFilesPlaceIsKeptWithWhatItHolds) {
  write_file(this->path(), TypeParam::sample_text());
  auto store = TypeParam::load(this->dir_.path());
  ASSERT_TRUE(TypeParam::holds_sample(store));
  std::filesystem::remove(this->path());
  write_file(this->path() / "notes.txt", "à moi");
  TypeParam::change_and_save(store);
  // In place, or set aside whole by a store that reads its file again before it saves.
  std::vector<std::filesystem::path> folders{this->path()};
  for (const auto& aside : this->set_aside_files()) folders.push_back(aside);
  EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [](const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "notes.txt", ec) && read_file(folder / "notes.txt") == "à moi";
  })) << "the folder is kept with what it holds";

  // Moved away by its owner: the next save leaves it alone, and what it writes reads.
  const bool in_place = std::filesystem::is_directory(this->path());
  if (in_place) std::filesystem::rename(this->path(), this->folder() / "moved away");
  TypeParam::change_and_save(store);
  if (in_place) {
    EXPECT_EQ(read_file(this->folder() / "moved away" / "notes.txt"), "à moi");
  }
  const auto set_aside = this->set_aside_files().size();
  (void)TypeParam::load(this->dir_.path());
  EXPECT_EQ(this->set_aside_files().size(), set_aside) << "the file written reads";
}

REGISTER_TYPED_TEST_SUITE_P(StoreFileContract, AMissingFileGivesTheDefaults, AByteOrderMarkBeforeTheTextIsSkipped,
                            ADamagedFileIsSetAsideWithItsBytes, ABackupThatReadsIsTakenBackAndWrittenBack,
                            AFileThatFailsToReadIsSetAsideNotWrittenOver,
                            AFileThatFailsToReadAndCannotBeSetAsideIsNeverWrittenOver,
                            AFileThatASaveCannotReadIsSetAsideFirst,
                            AFileMadeUnreadableAfterItWasReadOrSavedIsSetAsideNotKeptAsTheBackup,
                            ABackupTheStartCannotTakeBackIsNamedAndKept, AFolderInTheFilesPlaceIsKeptWithWhatItHolds);

}  // namespace trovalen::testing

// Runs the contract for one store; `name` names the instantiation in the test list.
#define TROVALEN_STORE_FILE_CONTRACT(name, traits)                 \
  namespace trovalen::testing {                                    \
  INSTANTIATE_TYPED_TEST_SUITE_P(name, StoreFileContract, traits); \
  }
