#include "base/files.h"

#include <utility>

namespace trovalen::files {

namespace fs = std::filesystem;

FileError FileError::from_code(std::error_code code) {
  FileErrorKind kind = FileErrorKind::other;
  if (code == std::errc::no_such_file_or_directory) {
    kind = FileErrorKind::not_found;
  } else if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    kind = FileErrorKind::access_denied;
  }
  return FileError{kind, code.message(), code};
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

std::expected<void, FileError> replace_file(const fs::path& target, const fs::path& temporary, std::string_view bytes,
                                            WriteOptions options) {
  auto staged = StagedFile::write(target, temporary, bytes, options);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->commit();
}

}  // namespace trovalen::files
