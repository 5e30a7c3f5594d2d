#include "base/files.h"
#include "platform/folders.h"
#include "platform/secret_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;

// One secret per line: the escaped name, a tab, the escaped value. Backslash, tab, line feed and
// carriage return are escaped so that any name or value fits on one line.
using Entries = std::map<std::string, std::string, std::less<>>;

std::string error_text(int error) { return files::cause_text(std::error_code(error, std::generic_category())); }

void escape_into(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

PlatformError file_error(PlatformErrorKind kind, const fs::path& path, int error) {
  return PlatformError{kind, error_text(error), path, 0};
}

std::expected<Entries, PlatformError> read_entries(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Entries{};
    return std::unexpected(file_error(PlatformErrorKind::file_unreadable, path, errno));
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(file_error(PlatformErrorKind::file_unreadable, path, error));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);

  Entries entries;
  std::size_t line_number = 0;
  std::string_view rest(bytes);
  while (!rest.empty()) {
    ++line_number;
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    std::optional<std::string> name;
    std::optional<std::string> value;
    if (tab != std::string_view::npos) {
      name = unescape(line.substr(0, tab));
      value = unescape(line.substr(tab + 1));
    }
    if (!name || !value) {
      return std::unexpected(PlatformError{PlatformErrorKind::file_damaged, {}, path, line_number});
    }
    entries.insert_or_assign(std::move(*name), std::move(*value));
  }
  return entries;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Replaces the file with the entries: a temporary file created with mode 0600 in the same folder,
// synced, then renamed over the file, so the secrets are never readable by others, not even
// briefly, and a crash leaves either the old or the new file. No entries left: the file goes.
std::expected<void, PlatformError> write_entries(const fs::path& path, const Entries& entries) {
  auto failure = [&path](int error) {
    return std::unexpected(file_error(PlatformErrorKind::file_unwritable, path, error));
  };
  if (entries.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(errno);
    return {};
  }
  std::string bytes;
  for (const auto& [name, value] : entries) {
    escape_into(bytes, name);
    bytes += '\t';
    escape_into(bytes, value);
    bytes += '\n';
  }

  if (path.has_parent_path()) {
    std::error_code ec;
    files::make_folders(path.parent_path(), ec);
    if (ec) return failure(ec.value());
  }
  std::string temp = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // always mode 0600
  if (fd < 0) return failure(errno);
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure(error);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure(error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return failure(error);
  }
  // Make the rename itself durable; a failure here leaves a correct file, so it is not reported.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace

FileSecretStore::FileSecretStore(std::filesystem::path path) : path_(std::move(path)) {}

std::expected<std::optional<std::string>, PlatformError> FileSecretStore::get(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto entries = read_entries(path_);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto found = entries->find(name);
  if (found == entries->end()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(found->second));
}

std::expected<void, PlatformError> FileSecretStore::set(std::string_view name, std::string_view value) {
  std::lock_guard lock(mutex_);
  auto entries = read_entries(path_);
  if (!entries) return std::unexpected(std::move(entries.error()));
  entries->insert_or_assign(std::string(name), std::string(value));
  return write_entries(path_, *entries);
}

std::expected<void, PlatformError> FileSecretStore::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto entries = read_entries(path_);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto found = entries->find(name);
  if (found == entries->end()) return {};
  entries->erase(found);
  return write_entries(path_, *entries);
}

std::optional<std::filesystem::path> default_secret_file() {
  auto folder = config_dir();
  if (!folder) return std::nullopt;
  return *folder / (std::string(kAppIdentifier) + "-credentials");
}

}  // namespace trovalen::platform
