#include "base/exported_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::files {
namespace {

namespace fs = std::filesystem;

std::atomic<int> nameless_unsupported = 0;

FileError errno_error() { return FileError::from_code({errno, std::system_category()}); }

FileError refusal(FileErrorKind kind, std::string detail, std::errc code) {
  return FileError{kind, std::move(detail), std::make_error_code(code)};
}

// Closes the descriptor when the scope ends.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// What the new content keeps of the file it replaces.
struct Replaced {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

// An account's or a group's name as the system knows it, when it is a plain one; else its number.
std::string shown_name(const char* name, unsigned number) {
  const std::string_view text = name ? std::string_view(name) : std::string_view();
  const bool plain = !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
  return plain ? std::string(text) : std::to_string(number);
}

std::string user_name(uid_t user) {
  std::array<char, 4096> buffer{};
  struct passwd entry {};
  struct passwd* found = nullptr;
  (void)::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
  return shown_name(found ? found->pw_name : nullptr, user);
}

std::string group_name(gid_t group) {
  std::array<char, 4096> buffer{};
  struct group entry {};
  struct group* found = nullptr;
  (void)::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
  return shown_name(found ? found->gr_name : nullptr, group);
}

// Why the new content cannot keep the replaced file's owner or group (the system refused to give
// them to it): a file of another account would become the user's, and a file of the user's own in
// a group that is not one of theirs would lose that group, and with it what its members may do.
FileError not_kept(const struct stat& made, const Replaced& replaced) {
  const std::error_code code(EPERM, std::system_category());
  if (made.st_uid != replaced.owner) {
    return FileError{FileErrorKind::access_denied,
                     fmt::format("le fichier appartient à un autre compte (« {} ») ; réécrit, il deviendrait le tien",
                                 user_name(replaced.owner)),
                     code};
  }
  return FileError{FileErrorKind::access_denied,
                   fmt::format("le fichier appartient au groupe « {} », dont tu ne fais pas partie ; réécrit, il "
                               "perdrait ce groupe",
                               group_name(replaced.group)),
                   code};
}

// The new content, in the open file: the replaced file's owner and group first, then its rights
// less the set-user-id and set-group-id bits, then the bytes, flushed. Those bits are dropped on
// purpose: a program whose content an export replaced must not run with its owner's or group's
// rights (the system drops them on a write by an account that may not keep them anyway; one that
// may, an administrator's, drops them here all the same).
std::expected<void, FileError> fill(int fd, std::string_view bytes, const std::optional<Replaced>& replaced) {
  if (replaced) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return std::unexpected(errno_error());
    if ((made.st_uid != replaced->owner || made.st_gid != replaced->group) &&
        ::fchown(fd, replaced->owner, replaced->group) != 0) {
      if (errno == EPERM) return std::unexpected(not_kept(made, *replaced));
      return std::unexpected(errno_error());
    }
    if (::fchmod(fd, replaced->mode & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0) {
      return std::unexpected(errno_error());
    }
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error());
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) return std::unexpected(errno_error());
  return {};
}

// A name for the new content while it is not yet in place, unique among this process's writes.
std::string staging_name() {
  static std::atomic<unsigned> next = 0;
  return fmt::format(".trovalen-export-{}-{}.tmp", ::getpid(), next.fetch_add(1));
}

// Puts the staged name in the place of `name`: over the file it replaces, or as a new name (never
// over an entry made there meanwhile). The staged name is gone either way.
std::expected<void, FileError> put_in_place(int folder, const std::string& staged, const std::string& name,
                                            bool replacing) {
  const auto failed = [&] {
    FileError error = errno_error();
    (void)::unlinkat(folder, staged.c_str(), 0);
    return std::unexpected(std::move(error));
  };
  if (replacing) {
    if (::renameat(folder, staged.c_str(), folder, name.c_str()) != 0) return failed();
    return {};
  }
  if (::renameat2(folder, staged.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return failed();
  // A file system without that flag: a second name fails when the name is taken.
  if (::linkat(folder, staged.c_str(), folder, name.c_str(), 0) != 0) return failed();
  (void)::unlinkat(folder, staged.c_str(), 0);
  return {};
}

// The content written as a file with no name in the folder, then given its name: a stop half-way
// leaves nothing behind. Nothing when the file system cannot make such a file (the named way then).
std::optional<std::expected<void, FileError>> write_unnamed(int folder, const std::string& name, std::string_view bytes,
                                                            const std::optional<Replaced>& replaced) {
  if (nameless_unsupported.load() > 0) return std::nullopt;
  OpenFile fd(::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, replaced ? 0600 : 0666));
  if (fd.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return std::unexpected(errno_error());
  }
  if (auto filled = fill(fd.get(), bytes, replaced); !filled) return filled;
  const std::string self = fmt::format("/proc/self/fd/{}", fd.get());
  if (!replaced) {
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return std::expected<void, FileError>{};
    }
    if (errno == ENOENT) return std::nullopt;  // no /proc to name it through
    return std::unexpected(errno_error());
  }
  const std::string staged = staging_name();
  if (::linkat(AT_FDCWD, self.c_str(), folder, staged.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(errno_error());
  }
  return put_in_place(folder, staged, name, true);
}

// The content written under a hidden name in the folder, removed again on any failure.
std::expected<void, FileError> write_named(int folder, const std::string& name, std::string_view bytes,
                                           const std::optional<Replaced>& replaced) {
  const std::string staged = staging_name();
  OpenFile fd(
      ::openat(folder, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaced ? 0600 : 0666));
  if (fd.get() < 0) return std::unexpected(errno_error());
  auto filled = fill(fd.get(), bytes, replaced);
  if (filled && !fd.close()) filled = std::unexpected(errno_error());
  if (!filled) {
    (void)::unlinkat(folder, staged.c_str(), 0);
    return filled;
  }
  return put_in_place(folder, staged, name, replaced.has_value());
}

}  // namespace

std::expected<void, FileError> write_exported_file(const fs::path& path, std::string_view bytes) {
  // The system reads a name up to its first NUL: "/etc/passwd\0.json" would be /etc/passwd.
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(refusal(FileErrorKind::other, "caractère nul dans le nom", std::errc::invalid_argument));
  }
  // Resolved against the working directory, a relative path names wherever the program happens to run.
  if (path.is_relative()) {
    return std::unexpected(refusal(FileErrorKind::relative, "relative path", std::errc::invalid_argument));
  }
  if (auto failure = detail::write_failure_for(path)) return std::unexpected(std::move(*failure));
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(refusal(FileErrorKind::not_regular, "not a regular file", std::errc::invalid_argument));
  }
  OpenFile folder(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(errno_error());

  std::optional<Replaced> replaced;
  struct stat there {};
  if (::fstatat(folder.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(there.st_mode)) {
      return std::unexpected(refusal(FileErrorKind::link, "symbolic link", std::errc::too_many_symbolic_link_levels));
    }
    if (!S_ISREG(there.st_mode)) {
      return std::unexpected(refusal(FileErrorKind::not_regular, "not a regular file", std::errc::invalid_argument));
    }
    // Replacing the file is writing it: a file its rights keep from being written stays as it is.
    if (::faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(errno_error());
    replaced = Replaced{there.st_uid, there.st_gid, static_cast<mode_t>(there.st_mode & 07777)};
  } else if (errno != ENOENT) {
    return std::unexpected(errno_error());
  }

  auto written = write_unnamed(folder.get(), name, bytes, replaced);
  if (!written) written = write_named(folder.get(), name, bytes, replaced);
  if (!*written) return std::move(*written);
  // The new entry survives a power cut once the folder is flushed; one that cannot be flushed has
  // the new content in place all the same.
  OpenFile entries(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (entries.get() >= 0) (void)::fsync(entries.get());
  return {};
}

NamelessFilesUnsupportedForTesting::NamelessFilesUnsupportedForTesting() { ++nameless_unsupported; }

NamelessFilesUnsupportedForTesting::~NamelessFilesUnsupportedForTesting() { --nameless_unsupported; }

}  // namespace trovalen::files
