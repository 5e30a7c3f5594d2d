#include "base/files.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trovalen::files {

namespace fs = std::filesystem;

namespace {

// The reads, or writes, that tests make fail. The count keeps the file operations of a program
// without any cheap.
struct TestFailures {
  struct Entry {
    fs::path path;
    std::error_code code;
    // Set: the failure holds only while this file (its device and number) is at the path.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> file;
  };
  std::atomic<int> count = 0;
  std::mutex mutex;
  std::vector<Entry> entries;

  void add(const fs::path& path, std::error_code code,
           std::optional<std::pair<std::uint64_t, std::uint64_t>> file = std::nullopt) {
    std::lock_guard lock(mutex);
    entries.push_back({path, code, file});
    ++count;
  }
  void remove(const fs::path& path) {
    std::lock_guard lock(mutex);
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.path == path; });
    if (found != entries.end()) entries.erase(found);
    --count;
  }
};

TestFailures& read_failures() {
  static TestFailures failures;
  return failures;
}

TestFailures& write_failures() {
  static TestFailures failures;
  return failures;
}

TestFailures& write_throws() {
  static TestFailures failures;
  return failures;
}

TestFailures& change_failures() {
  static TestFailures failures;
  return failures;
}

fs::path key_of(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal();
}

// Whether `path` is `folder` itself or lies somewhere under it.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // A folder written with a final separator ends in an empty element, which any path matches.
  return folder_end == folder.end() || (std::next(folder_end) == folder.end() && folder_end->empty());
}

}  // namespace

ReadFailureForTesting::ReadFailureForTesting(fs::path path, std::error_code code)
    : ReadFailureForTesting(std::move(path), code, ReadFailureHolds::at_the_path) {}

ReadFailureForTesting::ReadFailureForTesting(fs::path path, std::error_code code, ReadFailureHolds holds)
    : path_(key_of(path)) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> file;
  if (holds == ReadFailureHolds::for_the_file_there) {
    auto identity = file_identity(path_);
    // No file there: nothing can fail to read, and a file put there later reads.
    file = identity ? std::pair(identity->device, identity->file) : std::pair<std::uint64_t, std::uint64_t>(0, 0);
  }
  read_failures().add(path_, code, file);
}

ReadFailureForTesting::~ReadFailureForTesting() { read_failures().remove(path_); }

WriteFailureForTesting::WriteFailureForTesting(fs::path path, std::error_code code) : path_(key_of(path)) {
  write_failures().add(path_, code);
}

WriteFailureForTesting::~WriteFailureForTesting() { write_failures().remove(path_); }

WriteThrowForTesting::WriteThrowForTesting(fs::path path) : path_(key_of(path)) { write_throws().add(path_, {}); }

WriteThrowForTesting::~WriteThrowForTesting() { write_throws().remove(path_); }

ChangeFailureForTesting::ChangeFailureForTesting(fs::path path, std::error_code code) : path_(key_of(path)) {
  change_failures().add(path_, code);
}

ChangeFailureForTesting::~ChangeFailureForTesting() { change_failures().remove(path_); }

namespace {

// The NamedFileOpenedForTesting hook; the flag keeps the openings of a program without one cheap.
struct OpenedHook {
  std::atomic<bool> set = false;
  std::mutex mutex;
  std::function<void(const fs::path&)> opened;
};

OpenedHook& opened_hook() {
  static OpenedHook hook;
  return hook;
}

}  // namespace

NamedFileOpenedForTesting::NamedFileOpenedForTesting(std::function<void(const fs::path&)> opened) {
  OpenedHook& hook = opened_hook();
  std::lock_guard lock(hook.mutex);
  hook.opened = std::move(opened);
  hook.set = true;
}

NamedFileOpenedForTesting::~NamedFileOpenedForTesting() {
  OpenedHook& hook = opened_hook();
  std::lock_guard lock(hook.mutex);
  hook.set = false;
  hook.opened = nullptr;
}

namespace detail {
namespace {
// The failure the first entry that `matches` the path (in its key form) sets, if any; cheap while
// no test set one.
template <class Matches>
std::optional<FileError> failure_for(TestFailures& failures, const fs::path& path, Matches matches) {
  if (failures.count.load(std::memory_order_relaxed) == 0) return std::nullopt;
  const fs::path key = key_of(path);
  std::lock_guard lock(failures.mutex);
  for (const auto& entry : failures.entries) {
    if (!matches(key, entry.path)) continue;
    if (entry.file) {
      auto identity = file_identity(key);
      if (!identity || std::pair(identity->device, identity->file) != *entry.file) continue;
    }
    return FileError::from_code(entry.code);
  }
  return std::nullopt;
}
}  // namespace

std::optional<FileError> read_failure_for(const fs::path& path) {
  return failure_for(read_failures(), path,
                     [](const fs::path& key, const fs::path& failing) { return key == failing; });
}

// A write fails anywhere under the folder set, as on a full or read-only disk.
std::optional<FileError> write_failure_for(const fs::path& path) {
  if (failure_for(write_throws(), path, is_within))
    throw std::runtime_error("écriture interrompue par une erreur inattendue (test)");
  if (auto failure = failure_for(write_failures(), path, is_within)) return failure;
  return change_failure_for(path);
}

std::optional<FileError> change_failure_for(const fs::path& path) {
  return failure_for(change_failures(), path, [](const fs::path& key, const fs::path& held) { return key == held; });
}

void named_file_opened(const fs::path& path) {
  OpenedHook& hook = opened_hook();
  if (!hook.set.load()) return;
  std::function<void(const fs::path&)> opened;
  {
    std::lock_guard lock(hook.mutex);
    opened = hook.opened;
  }
  if (opened) opened(path);
}
}  // namespace detail

std::optional<std::uint64_t> regular_file_size(const fs::path& path) {
  auto status = entry_status(path);
  if (!status || status->kind != EntryKind::regular) return std::nullopt;
  return status->size_bytes;
}

std::string cause_text(std::error_code code) {
  if (code == std::errc::no_such_file_or_directory) return "fichier ou dossier introuvable";
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) return "accès refusé";
  if (code == std::errc::filename_too_long) return "nom trop long";
  if (code == std::errc::no_space_on_device) return "plus de place sur le disque";
  if (code == std::errc::read_only_file_system) return "disque en lecture seule";
  if (code == std::errc::io_error) return "erreur de lecture ou d'écriture du disque";
  // A folder made by hand where a store file belongs, or a file where a folder of its path
  // belongs: the streamer reads which of the two is in the way.
  if (code == std::errc::is_a_directory) return "un dossier occupe la place du fichier";
  if (code == std::errc::not_a_directory) return "un fichier occupe la place d'un dossier du chemin";
  if (code == std::errc::file_exists) return "le nom est déjà pris";
  return code.message();
}

FileError FileError::from_code(std::error_code code) {
  FileErrorKind kind = FileErrorKind::other;
  if (code == std::errc::no_such_file_or_directory) {
    kind = FileErrorKind::not_found;
  } else if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    kind = FileErrorKind::access_denied;
  }
  return FileError{kind, cause_text(code), code};
}

StagedFile::StagedFile(fs::path target, fs::path temporary, Durability durability)
    : target_(std::move(target)), temporary_(std::move(temporary)), durability_(durability), pending_(true) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      durability_(other.durability_),
      pending_(std::exchange(other.pending_, false)) {}

StagedFile::~StagedFile() {
  if (pending_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

std::expected<StagedFile, FileError> StagedFile::write(fs::path target, fs::path temporary, std::string_view bytes,
                                                       WriteOptions options) {
  if (auto written = write_file(temporary, bytes, options); !written) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(std::move(written.error()));
  }
  return StagedFile(std::move(target), std::move(temporary), options.durability);
}

std::expected<StagedFile, FileError> StagedFile::write_pieces(
    fs::path target, fs::path temporary, const std::function<std::expected<void, FileError>(FileWriter&)>& write,
    WriteOptions options) {
  std::error_code ignored;
  // Only a file is replaced: anything else under the name fails the write, as write_file would.
  if (auto status = entry_status(temporary);
      status && (status->kind == EntryKind::regular || status->kind == EntryKind::link)) {
    fs::remove(temporary, ignored);
  }
  auto writer = FileWriter::create(temporary, options);
  if (!writer) return std::unexpected(std::move(writer.error()));
  auto written = write(*writer);
  if (written) written = writer->finish();
  if (!written) {
    fs::remove(temporary, ignored);
    return std::unexpected(std::move(written.error()));
  }
  return StagedFile(std::move(target), std::move(temporary), options.durability);
}

std::expected<void, FileError> replace_file(const fs::path& target, const fs::path& temporary, std::string_view bytes,
                                            WriteOptions options) {
  auto staged = StagedFile::write(target, temporary, bytes, options);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->commit();
}

}  // namespace trovalen::files
