// Whole-file operations over the operating system's files: read a file, write one, replace one
// atomically (a temporary beside it, flushed, renamed over it, then the folder flushed so the
// rename itself survives a power cut), and set one aside under a new name. Errors are values
// that say what went wrong and carry the system's text; callers word them for the user.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace trovalen::files {

// What kind of failure a file operation met.
enum class FileErrorKind {
  not_found,      // the file, or a folder on its path, does not exist
  access_denied,  // the system refused the access
  other,
};

// A failed file operation.
struct FileError {
  FileErrorKind kind = FileErrorKind::other;
  std::string detail;    // the system's text ("No such file or directory")
  std::error_code code;  // the system's code, for callers that hand it on

  // The error of a system code, its kind and text filled in.
  [[nodiscard]] static FileError from_code(std::error_code code);
};

// Whether the bytes are forced to disk before the operation counts as done.
enum class Durability {
  synced,  // flushed to disk (and, for a replace, the folder's entry too)
  cached,  // left to the system's cache: a power cut may lose them
};

// Who may read a file the program creates.
enum class FileAccess {
  standard,    // read and write for everyone, less the process's umask
  owner_only,  // read and write for the owner only, whatever the umask
};

struct WriteOptions {
  Durability durability = Durability::synced;
  FileAccess access = FileAccess::standard;
};

// The whole content of a file.
[[nodiscard]] std::expected<std::string, FileError> read_file(const std::filesystem::path& path);

// The first `max_bytes` bytes of a file (all of it when it is shorter); never reads further.
[[nodiscard]] std::expected<std::string, FileError> read_file_prefix(const std::filesystem::path& path,
                                                                     std::size_t max_bytes);

// Creates or truncates `path` and writes `bytes` to it. A failure can leave a partial file.
[[nodiscard]] std::expected<void, FileError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                                        WriteOptions options = {});

// A file written under a temporary name beside its target, put in its place by commit(). The
// temporary is removed when the staged file goes uncommitted or its commit fails, so the target
// holds either its previous content or the new one, never a part of it.
class StagedFile {
 public:
  // Writes `bytes` to `temporary` (a name in the target's folder) with the options' durability.
  // On failure nothing is left under the temporary name.
  [[nodiscard]] static std::expected<StagedFile, FileError> write(std::filesystem::path target,
                                                                  std::filesystem::path temporary,
                                                                  std::string_view bytes, WriteOptions options = {});

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Renames the temporary over the target; with synced durability the folder is flushed next,
  // so the rename itself survives a power cut (a folder the system cannot flush does not fail
  // the commit: the new content is in place either way). Commits once.
  [[nodiscard]] std::expected<void, FileError> commit();

  [[nodiscard]] const std::filesystem::path& target() const { return target_; }
  [[nodiscard]] const std::filesystem::path& temporary() const { return temporary_; }

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temporary, Durability durability);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  Durability durability_ = Durability::synced;
  bool pending_ = false;  // the temporary exists and is this object's to remove
};

// StagedFile::write then commit: `target` ends with `bytes` or keeps its previous content.
[[nodiscard]] std::expected<void, FileError> replace_file(const std::filesystem::path& target,
                                                          const std::filesystem::path& temporary,
                                                          std::string_view bytes, WriteOptions options = {});

// Renames `path` to `new_file_name` in the same folder, replacing a file of that name; the new
// path.
[[nodiscard]] std::expected<std::filesystem::path, FileError> set_file_aside(
    const std::filesystem::path& path, const std::filesystem::path& new_file_name);

}  // namespace trovalen::files
