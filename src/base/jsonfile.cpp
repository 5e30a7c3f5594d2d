#include "base/jsonfile.h"

#include "base/logging.h"
#include "base/text.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <thread>

namespace trovalen::jsonfile {
namespace {

namespace fs = std::filesystem;

constexpr auto log = logging::logger<"trovalen_app::jsonfile">;

std::error_code last_error() { return {errno, std::system_category()}; }

std::string text_of(const fs::path& path) {
#ifdef _WIN32
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return utf8_lossy(path.native());
#endif
}

fs::path sibling(const fs::path& path, std::string_view suffix) {
  return path.parent_path() / fs::path(text_of(path.filename()) + std::string(suffix));
}

// Writes the whole file and forces it to disk; the caller removes the file on failure.
std::error_code write_synced(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = last_error();
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

std::expected<std::string, std::error_code> read_whole(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      auto error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return out;
}

bool is_not_found(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// A store held open by another program (an antivirus, a sync client) fails to read for a moment;
// it is read again a few times before it counts as unreadable.
std::expected<std::string, std::error_code> read_store(const fs::path& path, const LoadOptions& options) {
  for (int attempt = 0;; ++attempt) {
    auto text = read_whole(path);
    if (text || is_not_found(text.error()) || attempt >= options.read_retries) return text;
    std::this_thread::sleep_for(options.retry_delay);
  }
}

// Two saves of one store would share the temporary names, so saves of a path are serialised.
// A fixed table of locks keyed by the path's hash: distinct stores rarely share one, and when
// they do they merely wait for each other.
std::mutex& save_lock(const fs::path& path) {
  static std::array<std::mutex, 64> locks;
  std::error_code ignored;
  fs::path key = fs::absolute(path, ignored).lexically_normal();
  return locks[std::hash<std::string>{}(key.string()) % locks.size()];
}

}  // namespace

std::expected<void, std::error_code> save_json_file(const fs::path& path, std::string_view bytes) {
  std::lock_guard guard(save_lock(path));
  std::error_code error;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error);
  }

  const fs::path temporary = sibling(path, ".tmp");
  if (auto write_error = write_synced(temporary, bytes)) {
    fs::remove(temporary, error);
    return std::unexpected(write_error);
  }

  // Keep the version being replaced, unless it is the same or no longer JSON.
  if (auto current = read_whole(path); current && *current != bytes && json::parse_strict(*current)) {
    const fs::path backup_temporary = sibling(path, ".bak.tmp");
    std::error_code backup_error = write_synced(backup_temporary, *current);
    if (!backup_error) fs::rename(backup_temporary, json_backup_path(path), backup_error);
    if (backup_error) fs::remove(backup_temporary, error);
  }

  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(error);
  }
  return {};
}

fs::path json_backup_path(const fs::path& path) { return sibling(path, ".bak"); }

SetAsideResult set_aside_unreadable_file(const fs::path& path, std::string_view reason) {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  SetAsideResult result;
  result.file_name = text_of(path.filename());
  result.new_file_name = fmt::format("{}.bak-{}", result.file_name, std::max<decltype(seconds)>(seconds, 0));
  const fs::path target = path.parent_path() / fs::path(result.new_file_name);

  std::error_code error;
  fs::rename(path, target, error);
  if (error) {
    error.clear();
    fs::copy_file(path, target, fs::copy_options::overwrite_existing, error);
  }
  result.moved = !error;
  log().warn("{} set aside ({}); moved={} as {}", text_of(path), reason, result.moved, text_of(target));
  return result;
}

std::string unreadable_file_notice(const fs::path& path, std::string_view reason) {
  SetAsideResult result = set_aside_unreadable_file(path, reason);
  if (result.moved) {
    return fmt::format("Le fichier {} était illisible : il a été mis de côté ({}) et remplacé par un fichier vide.",
                       result.file_name, result.new_file_name);
  }
  return fmt::format(
      "Le fichier {} est illisible et n'a pas pu être mis de côté : il risque d'être écrasé à la prochaine "
      "sauvegarde.",
      result.file_name);
}

namespace detail {

LoadOutcome load_store(const fs::path& path, const LoadOptions& options, const ParseText& parse) {
  std::string reason;
  if (auto text = read_store(path, options); !text) {
    if (is_not_found(text.error())) return {};
    reason = text.error().message();
  } else if (auto parsed = parse(*text); parsed) {
    return {.loaded = true};
  } else {
    reason = std::move(parsed.error());
  }

  bool from_backup = false;
  if (auto backup = read_store(json_backup_path(path), options)) from_backup = parse(*backup).has_value();

  // The damaged file is set aside whether or not the backup helps.
  std::string notice = unreadable_file_notice(path, reason);
  if (!from_backup) return {.notice = std::move(notice)};

  log().warn("{} illisible : version précédente reprise", text_of(path));
  return {.loaded = true,
          .notice = fmt::format("Le fichier {} était illisible : sa version précédente a été reprise (le fichier "
                                "abîmé est mis de côté).",
                                text_of(path.filename()))};
}

}  // namespace detail

StoreLoad<Json> load_json_value(const fs::path& path, LoadOptions options) {
  StoreLoad<Json> result;
  auto outcome = detail::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto value = json::parse_strict(text, {.reject_duplicate_keys = options.reject_duplicate_keys});
    if (!value) return std::unexpected(value.error().to_string());
    result.value = std::move(*value);
    return {};
  });
  if (!outcome.loaded) result.value.reset();
  result.notice = std::move(outcome.notice);
  return result;
}

}  // namespace trovalen::jsonfile
