#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace trovalen::files {
namespace {

namespace fs = std::filesystem;

FileError last_error() { return FileError::from_code({errno, std::system_category()}); }

// Closes the descriptor when the scope ends, whatever the path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now; the close's own failure (a delayed write error) is the caller's to report.
  [[nodiscard]] bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The entry of a renamed file lives in its folder; flushing the folder makes the rename survive
// a power cut. Some file systems cannot flush a folder; the rename has happened all the same.
void sync_folder_of(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace

std::expected<std::string, FileError> read_file(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  std::string out;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

std::expected<std::string, FileError> read_file_prefix(const fs::path& path, std::size_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  std::string out;
  std::array<char, 65536> buffer;
  while (out.size() < max_bytes) {
    const ssize_t got = ::read(fd.get(), buffer.data(), std::min(buffer.size(), max_bytes - out.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

std::expected<void, FileError> write_file(const fs::path& path, std::string_view bytes, WriteOptions options) {
  const mode_t mode = options.access == FileAccess::owner_only ? S_IRUSR | S_IWUSR : 0666;
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(last_error());
  // A file that already existed keeps its mode through open(): a private file is made so here.
  if (options.access == FileAccess::owner_only && ::fchmod(fd.get(), mode) != 0) {
    return std::unexpected(last_error());
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (options.durability == Durability::synced && ::fsync(fd.get()) != 0) return std::unexpected(last_error());
  if (!fd.close()) return std::unexpected(last_error());
  return {};
}

std::expected<void, FileError> StagedFile::commit() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    FileError error = last_error();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    pending_ = false;
    return std::unexpected(std::move(error));
  }
  pending_ = false;
  if (durability_ == Durability::synced) sync_folder_of(target_);
  return {};
}

std::expected<fs::path, FileError> set_file_aside(const fs::path& path, const fs::path& new_file_name) {
  fs::path moved = path.parent_path() / new_file_name;
  if (::rename(path.c_str(), moved.c_str()) != 0) return std::unexpected(last_error());
  return moved;
}

}  // namespace trovalen::files
