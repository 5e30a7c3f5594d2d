#include "base/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace trovalen::files {
namespace {

namespace fs = std::filesystem;

FileError last_error() { return FileError::from_code({errno, std::system_category()}); }

// The rights a new file is made with, before the umask: never writable by another account.
mode_t mode_of(FileAccess access) { return access == FileAccess::owner_only ? S_IRUSR | S_IWUSR : 0644; }

// Closes the descriptor when the scope ends, whatever the path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now; the close's own failure (a delayed write error) is the caller's to report.
  [[nodiscard]] bool close() { return ::close(std::exchange(fd_, -1)) == 0; }
  // Hands the descriptor over to another owner.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The entry of a renamed file lives in its folder; flushing the folder makes the rename survive
// a power cut. Some file systems cannot flush a folder; the rename has happened all the same.
void sync_folder(const fs::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Writes all of `bytes` to `fd`, again after an interrupted or short write.
std::expected<void, FileError> write_all(int fd, std::string_view bytes) {
  if (fd < 0) return std::unexpected(FileError::from_code(std::make_error_code(std::errc::bad_file_descriptor)));
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace

std::expected<std::string, FileError> read_file(const fs::path& path) {
  if (auto failure = detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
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

std::expected<void, FileError> check_readable(const fs::path& path) {
  if (auto failure = detail::read_failure_for(path); failure && failure->kind == FileErrorKind::access_denied)
    return std::unexpected(std::move(*failure));
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::string, FileError> read_file_prefix(const fs::path& path, std::size_t max_bytes) {
  if (auto failure = detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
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

namespace {

FileError not_regular() {
  return FileError{FileErrorKind::not_regular, "not a regular file", std::make_error_code(std::errc::invalid_argument)};
}

// The open file's size, when it is a regular file.
std::expected<std::uint64_t, FileError> regular_size(const Descriptor& fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular());
  return static_cast<std::uint64_t>(info.st_size);
}

// Appends the file's next bytes to `out` until it holds `limit` bytes or the file ends.
std::expected<void, FileError> read_up_to(const Descriptor& fd, std::size_t limit, std::string& out) {
  std::array<char, 65536> buffer;
  while (out.size() < limit) {
    const ssize_t got = ::read(fd.get(), buffer.data(), std::min(buffer.size(), limit - out.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return {};
}

// The size and the first bytes of the open file, when it is a regular file (read_regular_file_prefix).
std::expected<RegularFilePrefix, FileError> read_open_prefix(const Descriptor& fd, std::size_t max_bytes) {
  auto size = regular_size(fd);
  if (!size) return std::unexpected(std::move(size.error()));
  RegularFilePrefix out{*size, {}};
  if (out.size_bytes > max_bytes) return out;
  if (auto read = read_up_to(fd, max_bytes + 1, out.bytes); !read) return std::unexpected(std::move(read.error()));
  return out;
}

// Reads from `offset` on into `buffer`, again after an interruption; the count read (0 at the end).
std::expected<std::size_t, FileError> read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

// The first `limit` bytes of the open file (fewer when it is shorter), read from its beginning
// whatever was read before.
std::expected<std::string, FileError> read_start(int fd, std::size_t limit) {
  std::string out;
  std::array<char, 65536> buffer;
  while (out.size() < limit) {
    auto got = read_at(fd, buffer.data(), std::min(buffer.size(), limit - out.size()), out.size());
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
    out.append(buffer.data(), *got);
  }
  return out;
}

}  // namespace

// O_NOFOLLOW on the file's own name makes the system refuse a link (ELOOP), also one put there
// after a check; the folder is opened first so that the name is looked at in it alone. Without
// O_NONBLOCK, opening a FIFO would wait for a writer.
std::expected<NamedFile, FileError> NamedFile::open(const fs::path& path) {
  if (auto failure = detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
  const FileError link{FileErrorKind::link, "symbolic link",
                       std::make_error_code(std::errc::too_many_symbolic_link_levels)};
  // Resolved against the working directory, a relative path names whatever file happens to be there.
  if (path.is_relative()) {
    return std::unexpected(
        FileError{FileErrorKind::relative, "relative path", std::make_error_code(std::errc::invalid_argument)});
  }
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::unexpected(not_regular());
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Descriptor folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    const std::error_code code(errno, std::system_category());
    // A file where a folder of the path should be: no such file there.
    if (code.value() == ENOTDIR) return std::unexpected(FileError{FileErrorKind::not_found, cause_text(code), code});
    return std::unexpected(FileError::from_code(code));
  }
  Descriptor fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(errno == ELOOP ? link : last_error());
  auto size = regular_size(fd);
  if (!size) return std::unexpected(std::move(size.error()));
  NamedFile file(fd.release(), path, *size);
  detail::named_file_opened(path);
  return file;
}

std::expected<NamedFile, FileError> NamedFile::open_within(const fs::path& folder, const fs::path& path) {
  if (auto failure = detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
  const FileError outside{FileErrorKind::link, "outside its folder",
                          std::make_error_code(std::errc::too_many_symbolic_link_levels)};
  std::error_code ec;
  const fs::path within = fs::canonical(folder, ec);
  if (ec) return std::unexpected(FileError::from_code(ec));
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const std::error_code code(errno, std::system_category());
    if (code.value() == ENOTDIR) return std::unexpected(FileError{FileErrorKind::not_found, cause_text(code), code});
    return std::unexpected(FileError::from_code(code));
  }
  auto size = regular_size(fd);
  if (!size) return std::unexpected(std::move(size.error()));
  // Where the open file is, as the system names it: whatever the links on the way led to when it
  // was opened, and whatever was put in their place since.
  const fs::path opened = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd.get()), ec);
  if (ec) return std::unexpected(FileError::from_code(ec));
  auto [folder_end, file_at] = std::mismatch(within.begin(), within.end(), opened.begin(), opened.end());
  if (folder_end != within.end() || file_at == opened.end()) return std::unexpected(outside);
  NamedFile file(fd.release(), path, *size);
  detail::named_file_opened(path);
  return file;
}

NamedFile::NamedFile(NamedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      size_bytes_(other.size_bytes_) {}

NamedFile& NamedFile::operator=(NamedFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
    size_bytes_ = other.size_bytes_;
  }
  return *this;
}

NamedFile::~NamedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<std::string, FileError> NamedFile::head(std::size_t max_bytes) const {
  if (auto failure = detail::read_failure_for(path_)) return std::unexpected(std::move(*failure));
  return read_start(descriptor_, max_bytes);
}

std::expected<RegularFilePrefix, FileError> NamedFile::prefix(std::size_t max_bytes) const {
  if (auto failure = detail::read_failure_for(path_)) return std::unexpected(std::move(*failure));
  RegularFilePrefix out{size_bytes_, {}};
  if (out.size_bytes > max_bytes) return out;
  auto bytes = read_start(descriptor_, max_bytes + 1);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.bytes = std::move(*bytes);
  return out;
}

std::expected<void, FileError> NamedFile::read_pieces(std::size_t piece_bytes,
                                                      const std::function<bool(std::string_view)>& each) const {
  if (auto failure = detail::read_failure_for(path_)) return std::unexpected(std::move(*failure));
  std::string buffer(std::max<std::size_t>(piece_bytes, 1), '\0');
  for (std::uint64_t offset = 0;;) {
    auto got = read_at(descriptor_, buffer.data(), buffer.size(), offset);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0 || !each(std::string_view(buffer.data(), *got))) return {};
    offset += *got;
  }
}

std::expected<std::uint64_t, FileError> named_file_size(const fs::path& path) {
  auto file = NamedFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->size_bytes();
}

std::expected<RegularFilePrefix, FileError> read_regular_file_prefix(const fs::path& path, std::size_t max_bytes) {
  if (auto failure = detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(last_error());
  return read_open_prefix(fd, max_bytes);
}

std::expected<RegularFilePrefix, FileError> read_named_file_head(const fs::path& path, std::size_t head_bytes) {
  auto file = NamedFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  auto bytes = file->head(head_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return RegularFilePrefix{file->size_bytes(), std::move(*bytes)};
}

std::expected<RegularFilePrefix, FileError> read_named_file_prefix(const fs::path& path, std::size_t max_bytes) {
  auto file = NamedFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->prefix(max_bytes);
}

std::expected<void, FileError> read_file_pieces(const fs::path& path, std::size_t piece_bytes,
                                                const std::function<bool(std::string_view)>& each) {
  if (auto failure = detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  std::string buffer(std::max<std::size_t>(piece_bytes, 1), '\0');
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0 || !each(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return {};
  }
}

std::expected<void, FileError> write_file(const fs::path& path, std::string_view bytes, WriteOptions options) {
  if (auto failure = detail::write_failure_for(path)) return std::unexpected(std::move(*failure));
  const mode_t mode = mode_of(options.access);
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
  auto held = detail::change_failure_for(target_);
  if (held || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    FileError error = held ? std::move(*held) : last_error();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    pending_ = false;
    return std::unexpected(std::move(error));
  }
  pending_ = false;
  if (durability_ == Durability::synced) sync_folder(folder_of(target_));
  return {};
}

namespace {

// The failure a test holds for either name of a rename or a link, if any.
std::optional<FileError> held_either(const fs::path& from, const fs::path& to) {
  if (auto held = detail::change_failure_for(from)) return held;
  return detail::change_failure_for(to);
}

}  // namespace

std::expected<void, FileError> link_file(const fs::path& existing, const fs::path& new_path) {
  if (auto held = held_either(existing, new_path)) return std::unexpected(std::move(*held));
  if (::link(existing.c_str(), new_path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<fs::path, FileError> set_file_aside(const fs::path& path, const fs::path& new_file_name) {
  fs::path moved = path.parent_path() / new_file_name;
  if (auto held = held_either(path, moved)) return std::unexpected(std::move(*held));
  if (::rename(path.c_str(), moved.c_str()) != 0) return std::unexpected(last_error());
  return moved;
}

std::expected<void, FileError> remove_file(const fs::path& path) {
  if (auto held = detail::change_failure_for(path)) return std::unexpected(std::move(*held));
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  return {};
}

std::expected<void, FileError> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (auto held = held_either(from, to)) return std::unexpected(std::move(*held));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  // A file system without that flag: a second name fails when the name is taken, then the first
  // name goes.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return std::unexpected(last_error());
    // No links either: the name is looked at first (only a writer racing for it could slip in).
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
      return std::unexpected(FileError::from_code(std::make_error_code(std::errc::file_exists)));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return {};
  }
  if (::unlink(from.c_str()) != 0) {
    FileError error = last_error();
    (void)::unlink(to.c_str());
    return std::unexpected(std::move(error));
  }
  return {};
}

std::expected<void, FileError> rename_durably(const fs::path& from, const fs::path& to) {
  if (auto held = held_either(from, to)) return std::unexpected(std::move(*held));
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  const fs::path new_folder = folder_of(to);
  const fs::path old_folder = folder_of(from);
  sync_folder(new_folder);
  std::error_code ignored;
  if (!fs::equivalent(old_folder, new_folder, ignored)) sync_folder(old_folder);
  return {};
}

namespace {

EntryStatus status_of(const struct stat& info) {
  EntryStatus status;
  if (S_ISREG(info.st_mode)) {
    status.kind = EntryKind::regular;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = EntryKind::directory;
  } else if (S_ISLNK(info.st_mode)) {
    status.kind = EntryKind::link;
  }
  status.size_bytes = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (info.st_mtim.tv_sec >= 0) {
    status.modified_ns = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                         static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  }
  return status;
}

}  // namespace

std::expected<EntryStatus, FileError> entry_status(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  return status_of(info);
}

std::expected<EntryStatus, FileError> target_status(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  return status_of(info);
}

std::expected<FileWriter, FileError> FileWriter::create(const fs::path& path, WriteOptions options) {
  if (auto failure = detail::write_failure_for(path)) return std::unexpected(std::move(*failure));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_of(options.access));
  if (fd < 0) return std::unexpected(last_error());
  return FileWriter(fd, options.durability);
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), durability_(other.durability_) {}

FileWriter::~FileWriter() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, FileError> FileWriter::append(std::string_view bytes) { return write_all(descriptor_, bytes); }

std::expected<void, FileError> FileWriter::finish() {
  Descriptor fd(std::exchange(descriptor_, -1));
  if (fd.get() < 0) return std::unexpected(FileError::from_code(std::make_error_code(std::errc::bad_file_descriptor)));
  if (durability_ == Durability::synced && ::fsync(fd.get()) != 0) return std::unexpected(last_error());
  if (!fd.close()) return std::unexpected(last_error());
  return {};
}

std::expected<AppendFile, FileError> AppendFile::open(const fs::path& path) {
  if (auto failure = detail::write_failure_for(path)) return std::unexpected(std::move(*failure));
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode_of(FileAccess::standard));
  if (fd < 0) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    FileError error = last_error();
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  return AppendFile(fd, static_cast<std::uint64_t>(info.st_size));
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_bytes_(other.size_bytes_) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_bytes_ = other.size_bytes_;
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, FileError> AppendFile::append(std::string_view bytes) {
  if (auto written = write_all(descriptor_, bytes); !written) {
    // What part of it went in is taken off again: the next append follows whole ones only.
    if (descriptor_ >= 0) (void)cut(size_bytes_);
    return written;
  }
  size_bytes_ += bytes.size();
  return {};
}

std::expected<void, FileError> AppendFile::cut(std::uint64_t size_bytes) {
  if (descriptor_ < 0)
    return std::unexpected(FileError::from_code(std::make_error_code(std::errc::bad_file_descriptor)));
  if (::ftruncate(descriptor_, static_cast<off_t>(size_bytes)) != 0) return std::unexpected(last_error());
  size_bytes_ = size_bytes;
  return {};
}

std::expected<void, FileError> AppendFile::sync() {
  if (descriptor_ < 0)
    return std::unexpected(FileError::from_code(std::make_error_code(std::errc::bad_file_descriptor)));
  if (::fdatasync(descriptor_) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, FileError> check_folder_writable(const fs::path& folder, std::string_view probe_name) {
  if (auto failure = detail::write_failure_for(folder / probe_name)) return std::unexpected(std::move(*failure));
  // A file with no name in the folder: nothing of the user's can stand in its way, and nothing is
  // left behind, even by a stop half-way. Where the file system has no such files, a name of this
  // check's own (the probe's name, this process and a count: one taken by anything is passed
  // over, never removed), removed at once.
  Descriptor fd(::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600));
  std::optional<fs::path> named;
  if (fd.get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    static std::atomic<unsigned> count{0};
    for (int tries = 0; tries < 100 && fd.get() < 0; ++tries) {
      named = folder / fmt::format("{}-{}-{}", probe_name, ::getpid(), count.fetch_add(1));
      fd = Descriptor(::open(named->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd.get() < 0 && errno != EEXIST) break;
    }
  }
  if (fd.get() < 0) return std::unexpected(last_error());
  // A block's worth, so that a disk with no room left refuses it even where an empty file fits.
  const std::string block(4096, '\0');
  auto written = write_all(fd.get(), block);
  if (written && !fd.close()) written = std::unexpected(last_error());
  if (named) ::unlink(named->c_str());
  return written;
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto ns = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000ull +
                  static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return FileIdentity{static_cast<std::uint64_t>(info.st_size), ns, static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_dev)};
}

bool make_folders(const fs::path& path, std::error_code& error, FolderAccess access) {
  error.clear();
  fs::path target = path;
  while (!target.empty() && target.filename().empty() && target != target.root_path()) target = target.parent_path();
  if (target.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // The folders to make, from `target` up to the first one there.
  std::vector<fs::path> missing;
  for (fs::path at = target;; at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
      }
      break;
    }
    if (errno != ENOENT) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
    missing.push_back(at);
    if (!at.has_relative_path() || at.parent_path() == at || at.parent_path().empty()) break;
  }
  const mode_t mode = access == FolderAccess::owner_only ? S_IRWXU : 0777;
  bool made = false;
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    made = ::mkdir(folder->c_str(), mode) == 0;
    if (made) continue;
    // Made meanwhile by another thread or program: a folder there is as good.
    const int failure = errno;
    struct stat info {};
    if (failure == EEXIST && ::stat(folder->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    error = failure == EEXIST ? std::make_error_code(std::errc::not_a_directory)
                              : std::error_code(failure, std::generic_category());
    return false;
  }
  return made;
}

bool copy_file_as_own(const fs::path& from, const fs::path& to, fs::copy_options options, std::error_code& error) {
  const bool copied = fs::copy_file(from, to, options, error);
  if (copied && !error) {
    // The copy was made with the source's rights (less the umask): the new file is this user's.
    std::error_code ignored;
    fs::permissions(to, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, ignored);
  }
  return copied;
}

std::FILE* open_stream(const fs::path& path, const char* mode, FileAccess access) {
  const std::string_view how(mode);
  const bool append = how.starts_with('a');
  if (!append && !how.starts_with('w')) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), mode_of(access));
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int failure = errno;
    ::close(fd);
    errno = failure;
  }
  return stream;
}

}  // namespace trovalen::files
