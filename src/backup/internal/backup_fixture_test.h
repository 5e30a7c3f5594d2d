// What the backup tests share: a data folder, a backup root and a context over them, with a
// clock the tests move by hand.
#pragma once

#include "backup/backup_run.h"
#include "backup/backup_state.h"
#include "base/clock.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::backup {
namespace fs = std::filesystem;
}

namespace trovalen::backup::testing_support {

// 2025-03-01 14:05:09.000 UTC.
inline constexpr std::uint64_t kStartMs = 1'740'837'909'000;

// Sets the process's time zone for the test's lifetime.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

struct BackupFixture {
  trovalen::testing::TempDir dir;
  ScopedTimeZone utc{"UTC"};
  fs::path data = dir / "data";
  fs::path root = dir / "Documents" / "Trovalen ZEZA" / "Sauvegardes";
  fs::path fallback = dir / "Local" / "Trovalen ZEZA" / "Sauvegardes";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStartMs);
  std::shared_ptr<BackupContext> context;

  explicit BackupFixture(std::string version = "1.0.94") {
    fs::create_directories(data);
    context = make_context(std::move(version));
  }

  std::shared_ptr<BackupContext> make_context(std::string version, BackupState state = {}) {
    return std::make_shared<BackupContext>(data, BackupRoots{root, fallback}, std::move(version), clock,
                                           std::move(state));
  }

  void write(std::string_view rel, std::string_view bytes) const {
    fs::path path = data / rel;
    fs::create_directories(path.parent_path());
    trovalen::testing::write_file(path, bytes);
  }

  BackupOutcome run(std::string_view reason = kReasonAutomatic, bool forced = false) const {
    return run_backup(*context, reason, forced);
  }

  // The created backup of an outcome (a failed expectation otherwise).
  static ListedBackup created(const BackupOutcome& outcome) {
    if (const auto* failed = std::get_if<BackupFailed>(&outcome)) ADD_FAILURE() << failed->message;
    EXPECT_TRUE(std::holds_alternative<ListedBackup>(outcome));
    if (const auto* listed = std::get_if<ListedBackup>(&outcome)) return *listed;
    return {};
  }

  ListedBackup run_created(std::string_view reason = kReasonAutomatic, bool forced = false) const {
    return created(run(reason, forced));
  }

  // Every file under a folder, with its bytes, concatenated (to look for a text anywhere).
  static std::string all_bytes_under(const fs::path& folder) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) out += trovalen::testing::read_file(entry.path());
    }
    return out;
  }

  // Names directly under a folder that begin with `prefix`.
  static std::vector<std::string> names_under(const fs::path& folder, std::string_view prefix = {}) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace trovalen::backup::testing_support
