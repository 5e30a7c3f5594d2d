// The data folder as the start takes it, before anything is opened in it: made the user's own, and
// held by one program at a time.
//
// The single-instance channel finds a running program only from a start of the same environment
// (its runtime folder, else its temporary folder); a start from elsewhere (sudo -u, a cron job, an
// ssh session, a terminal kept after its session) would run a second program on the same stores.
// The data folder itself tells whether a program runs on it: the one that runs holds a lock on its
// file `trovalen.lock` for its whole life, which the system lets go when the process ends, however it
// ends (a kill, a crash), so that a program that ended never holds the next start back. The file
// names the running program's process and channel, so that a start from elsewhere can hand over to
// it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace trovalen::platform {

// The lock file's name in the data folder: never a store, never backed up.
inline constexpr std::string_view kDataFolderLockName = "trovalen.lock";

// What the start found of the data folder's access rights, and what it did about them.
struct DataFolderAccess {
  bool made = false;  // the start made it, the user's alone (0700)
  // Another account could write in it: any of them could have changed or replaced what it holds.
  bool open_to_writes = false;
  bool writable_by_all = false;  // ... every account (else the accounts of its group)
  std::string group;             // the name of its group (its number when it has none)
  // Other accounts could read it or go through it (the rights an earlier version left under a
  // umask of 022: every store readable by every account).
  bool open_to_reads = false;
  bool closed = false;            // found open, and its group's and the others' rights taken away
  std::optional<unsigned> owner;  // the account that owns it, when it is not the user's
  std::string owner_name;         // that account's name (its number when it has none)
  std::error_code close_error;    // why it could not be closed, when it could not
};

// Makes `folder` (and every folder missing on its way) the user's alone (0700); when it is there
// and other accounts can reach it, takes their rights away if it is the user's, and their write
// rights on what it holds of the user's too. A folder that cannot be made or
// looked at is left for the start's own check (its rights, a disk gone).
[[nodiscard]] DataFolderAccess secure_data_folder(const std::filesystem::path& folder);

// What the program that holds a data folder wrote in its lock file.
struct DataFolderHolder {
  std::int64_t process = 0;  // its process number; 0 when unknown
  std::string channel;       // the address of its single-instance channel; empty when unknown
};

// The lock of the data folder, held while the object lives (or until release()).
class DataFolderLock {
 public:
  enum class State {
    taken,        // this start holds it now
    held,         // a program holds it: `holder` says which, as far as its file tells
    unavailable,  // no lock could be had (`error`): a file system without locks, a folder where
                  // the lock file cannot be made (a read-only one without it); the start goes on
  };

  // Takes the lock of `folder` without waiting, then writes `self` in its file; a lock file that is
  // not the user's own regular file (another account's, a link, a folder) is replaced first.
  [[nodiscard]] static DataFolderLock take(const std::filesystem::path& folder, const DataFolderHolder& self);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] const DataFolderHolder& holder() const { return holder_; }
  [[nodiscard]] std::error_code error() const { return error_; }

  // Lets the lock go (once everything is saved, so that a restart can take it at once).
  void release();

 private:
  DataFolderLock() = default;

  State state_ = State::unavailable;
  DataFolderHolder holder_;
  std::error_code error_;
  int descriptor_ = -1;
};

}  // namespace trovalen::platform
