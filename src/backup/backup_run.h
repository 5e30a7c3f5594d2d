// One backup run: walk the data folder, skip when nothing changed, otherwise copy the small text
// stores (without their secrets) into a new dated folder and the other files into the shared
// media store, write the manifest, record the result in "backup.json" and thin old backups.
#pragma once

#include "backup/backup_state.h"
#include "backup/manifest.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::backup {

inline constexpr int kMaxWalkLevel = 12;
inline constexpr std::uint64_t kMaxTextFileBytes = 1'048'576;
inline constexpr std::size_t kMediaChunkBytes = 262'144;

// One file found by the walk of the data folder.
struct WalkedFile {
  std::filesystem::path path;
  std::uint64_t modified = 0;  // nanoseconds since 1970, 0 before
  std::string rel;             // relative to the data folder, "/" between components
  std::uint64_t size = 0;
  // The name the backup stores it under (assign_stored_names): `rel`, another free name for a twin,
  // or empty when a manifest cannot name the file.
  std::string stored;
};

// The files of a folder (links and junctions never followed, excluded files and top-level
// folders left out, at most kMaxWalkLevel levels deep), in listing order.
[[nodiscard]] std::vector<WalkedFile> walk_data_folder(const std::filesystem::path& folder, const std::string& prefix,
                                                       int level);

// Gives each walked file, in the given order, the name its backup stores it under: its relative
// path; nothing when a manifest cannot name it (a ":" or a "\\" in a name, a path too long);
// for a twin of an earlier file (names equal but for ASCII case, or names that are not UTF-8 and
// read the same), a free name beside it, "<stem>~<n><ext>", so that neither copy hides the other.
void assign_stored_names(std::vector<WalkedFile>& files);

// The largest JSON file whose secrets a backup removes (the document is built whole); a larger
// one that holds a secret is left out.
inline constexpr std::uint64_t kMaxScrubbedJsonBytes = 16 * 1'048'576;

// The walk's fingerprint: SHA-256 of "rel|size|modified\n" for each file in the given order.
[[nodiscard]] std::string walk_fingerprint(const std::vector<WalkedFile>& files);

// "%Y-%m-%d_%H-%M-%S" in local time, "_v", and the version's letters, digits, "-" and "." (at
// most 30; "0" when none).
[[nodiscard]] std::string backup_folder_name(std::int64_t created_ms, std::string_view version);

// Writes `bytes` to `target` through a ".tmp-<uuid>" sibling, flushed and renamed into place;
// the parent folders are created first. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                                 std::string_view bytes);

// A random version-4 UUID as 32 lower-case hexadecimal digits.
[[nodiscard]] std::string random_name();

struct BackupSkipped {};
struct BackupFailed {
  std::string message;
};
// The run stopped at exit; its staging folder is left for the next run's clean-up.
struct BackupInterrupted {};
using BackupOutcome = std::variant<BackupSkipped, BackupFailed, BackupInterrupted, ListedBackup>;

// Makes one backup, or decides that none is needed (never when forced). Blocking; runs never
// overlap (the context's run lock).
BackupOutcome run_backup(BackupContext& context, std::string_view reason, bool forced);

}  // namespace trovalen::backup
