#include "base/files.h"
#include "platform/data_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;

std::error_code last_error(int error) { return {error, std::generic_category()}; }

// The lock file, open.
struct Opened {
  int descriptor = -1;
  bool writable = false;  // opened for writing too: its record can be written
  std::error_code error;  // when it could not be opened
};

// Causes of a refused creation or writing that still leave an existing file to read: a read-only
// folder or disk, a full one.
bool refused_writing(int error) {
  return error == EROFS || error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// Opens the lock file: for writing, made when missing; for reading only where the folder takes no
// writes and the file is there. Without waiting and without following a link, so that a FIFO or a
// link another account left in the folder's place holds nothing up and leads nowhere. What is not
// the user's own regular file is removed and the file made again, once.
Opened open_lock_file(const fs::path& path) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0;; ++attempt) {
    Opened opened;
    opened.descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
    opened.writable = opened.descriptor >= 0;
    if (opened.descriptor < 0) {
      const int error = errno;
      if (refused_writing(error)) opened.descriptor = ::open(path.c_str(), O_RDONLY | kFlags);
      if (opened.descriptor < 0) {
        // A link (ELOOP) or a socket (ENXIO) in the file's place.
        const bool foreign = error == ELOOP || error == ENXIO;
        if (foreign && attempt == 0 && ::unlink(path.c_str()) == 0) continue;
        opened.error = last_error(error);
        return opened;
      }
    }
    struct stat info {};
    if (::fstat(opened.descriptor, &info) != 0) {
      opened.error = last_error(errno);
      ::close(opened.descriptor);
      return {.error = opened.error};
    }
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) return opened;
    ::close(opened.descriptor);
    if (attempt == 0 && ::unlink(path.c_str()) == 0) continue;
    return {.error = last_error(S_ISDIR(info.st_mode) ? EISDIR : EPERM)};
  }
}

std::string record_of(const DataFolderHolder& holder) {
  return std::to_string(holder.process) + "\n" + holder.channel + "\n";
}

// The record a holder wrote: its process number on the first line, its channel after it (a path may
// hold a line break: the rest of the file, less its last one).
DataFolderHolder read_record(int descriptor) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (off_t at = 0; text.size() < 64 * 1024;) {
    const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), at);
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
    at += got;
  }
  DataFolderHolder holder;
  const std::size_t line = text.find('\n');
  if (line == std::string::npos) return holder;
  std::int64_t process = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + line, process);
  if (error == std::errc() && end == text.data() + line && process > 0) holder.process = process;
  std::string channel = text.substr(line + 1);
  if (channel.ends_with('\n')) channel.pop_back();
  holder.channel = std::move(channel);
  return holder;
}

// The name of the account `uid`, or its number when it has none.
std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

// The name of the group `gid`, or its number when it has none.
std::string group_name(gid_t gid) {
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(65536);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name &&
      *found->gr_name) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

constexpr mode_t kOthersRights = S_IRWXG | S_IRWXO;

}  // namespace

DataFolderAccess secure_data_folder(const fs::path& folder) {
  DataFolderAccess access;
  std::error_code error;
  access.made = files::make_folders(folder, error);
  if (error || access.made) return access;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & kOthersRights) == 0) {
    return access;
  }
  access.open_to_writes = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  access.writable_by_all = (info.st_mode & S_IWOTH) != 0;
  access.group = group_name(info.st_gid);
  access.open_to_reads = (info.st_mode & (S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH)) != 0;
  if (info.st_uid != ::geteuid()) {
    access.owner = info.st_uid;
    access.owner_name = user_name(info.st_uid);
    return access;
  }
  // Only the others' rights go: the user's own stay as they are (a folder the user keeps read-only
  // stays so).
  if (::chmod(folder.c_str(), info.st_mode & 07777 & ~kOthersRights) != 0) {
    access.close_error = last_error(errno);
    return access;
  }
  // A file system that keeps no rights (one mounted with fixed ones) takes the change without a
  // word: what it shows afterwards says.
  if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & kOthersRights) != 0) {
    access.close_error = std::make_error_code(std::errc::operation_not_permitted);
    return access;
  }
  access.closed = true;
  // What other accounts could reach in it, they may hold another name of (a hard link made while it
  // was open, which the closed folder does not stop): its entries take their write rights away too,
  // once. Links are not followed.
  const auto options = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(folder, options, error), end; !error && it != end; it.increment(error)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) != 0 || S_ISLNK(entry.st_mode) || entry.st_uid != ::geteuid() ||
        (entry.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
      continue;
    }
    (void)::chmod(it->path().c_str(), entry.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
  }
  return access;
}

DataFolderLock DataFolderLock::take(const fs::path& folder, const DataFolderHolder& self) {
  DataFolderLock lock;
  Opened opened = open_lock_file(folder / kDataFolderLockName);
  if (opened.descriptor < 0) {
    lock.error_ = opened.error;
    return lock;
  }
  if (::flock(opened.descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      lock.state_ = State::held;
      lock.holder_ = read_record(opened.descriptor);
    } else {
      // ENOLCK and the like: a file system that keeps no locks (some network shares).
      lock.error_ = last_error(error);
    }
    ::close(opened.descriptor);
    return lock;
  }
  lock.state_ = State::taken;
  lock.descriptor_ = opened.descriptor;
  lock.holder_ = self;
  if (opened.writable) {
    // Written whole at once, after the file was emptied: a start that finds the lock held reads
    // either nothing or the whole record (it then cannot hand over, and says so).
    const std::string record = record_of(self);
    if (::fchmod(opened.descriptor, 0600) != 0 || ::ftruncate(opened.descriptor, 0) != 0 ||
        ::pwrite(opened.descriptor, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) {
      lock.error_ = last_error(errno);
    }
  }
  return lock;
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : state_(other.state_),
      holder_(std::move(other.holder_)),
      error_(other.error_),
      descriptor_(std::exchange(other.descriptor_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    release();
    state_ = other.state_;
    holder_ = std::move(other.holder_);
    error_ = other.error_;
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() { release(); }

void DataFolderLock::release() {
  if (descriptor_ < 0) return;
  // Let go for every descriptor that shares it too (a child between its start and the program it
  // runs, which closes it).
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace trovalen::platform
