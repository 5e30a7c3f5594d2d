// The automatic backups' shared state: the context that the schedule, the forced backup and the
// application state hold, the state file "backup.json" in the data folder, and the roots.
#pragma once

#include "async/cancellation_token.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {
class Clock;
}

namespace trovalen::backup {

class ManifestCache;

inline constexpr std::string_view kStateFileName = "backup.json";

// Why a backup was made, as its manifest says.
inline constexpr std::string_view kReasonStart = "démarrage";
inline constexpr std::string_view kReasonAutomatic = "automatique";
inline constexpr std::string_view kReasonUpdate = "mise à jour";
inline constexpr std::string_view kReasonImport = "avant import TIK360";

// What the media store holds for one file of the data folder, as it was when last copied.
struct MediaIndexEntry {
  std::uint64_t size = 0;
  // Nanoseconds since 1970 (0 before); 64 bits hold them until the year 2554.
  std::uint64_t modified = 0;
  std::string sha256;

  friend bool operator==(const MediaIndexEntry&, const MediaIndexEntry&) = default;
};

// The content of "backup.json".
struct BackupState {
  std::optional<std::string> dir;  // a root set by hand; never changed by the program
  std::optional<std::string> last_fingerprint;
  std::optional<std::string> last_version;
  std::optional<std::int64_t> last_ok_ms;
  std::uint64_t last_bytes = 0;
  std::optional<std::string> last_error;
  std::map<std::string, MediaIndexEntry> index;  // by relative path, in byte order

  friend bool operator==(const BackupState&, const BackupState&) = default;
};

// The state's text: indented JSON, the seven members in their order, absent values as null.
[[nodiscard]] std::string backup_state_text(const BackupState& state);

// Reads the state's text: members optional, other keys ignored; a repeated member, a wrong type
// or a malformed index entry is an error (its message).
[[nodiscard]] std::expected<BackupState, std::string> parse_backup_state(std::string_view text);

// Where backups go when no root is set by hand: under the documents folder, unless there is
// none or it lies in a OneDrive folder (synchronising backups would fill the user's cloud
// space); then under the local application-data folder, which also serves when the first root
// cannot be created.
struct BackupRoots {
  std::filesystem::path preferred_root;
  std::filesystem::path fallback_root;
};
[[nodiscard]] BackupRoots choose_backup_roots(const std::filesystem::path& data_folder,
                                              const std::optional<std::filesystem::path>& local_folder,
                                              const std::optional<std::filesystem::path>& documents_folder);

// Shared by the schedule, the forced backup and the application state; built once.
struct BackupContext {
  std::filesystem::path data_folder;
  std::filesystem::path preferred_root;
  std::string app_version;
  std::filesystem::path fallback_root;
  std::shared_ptr<const Clock> clock;  // dates each backup

  std::mutex state_mutex;
  BackupState state;  // guarded by state_mutex; never held across file work

  // Held for a whole run so that runs never overlap; the exit waits on it.
  std::mutex run_lock;
  // The backups' manifests as the runs last read them; used under the run lock only.
  std::shared_ptr<ManifestCache> manifests;

  // Cancelled at exit: a run stops between two files and leaves its staging folder behind.
  async::CancellationToken stop;
  // Asked between files; by default whether `stop` is cancelled.
  std::function<bool()> should_stop;

  BackupContext(std::filesystem::path data_folder, BackupRoots roots, std::string app_version,
                std::shared_ptr<const Clock> clock, BackupState state);

  [[nodiscard]] BackupState state_copy();
  [[nodiscard]] bool stopping() const { return should_stop ? should_stop() : stop.is_cancelled(); }
};

// Loads "backup.json" of the data folder: missing gives the defaults silently; unreadable or
// damaged, the ".bak" is taken when it parses, the file is set aside, and the notice is logged
// (never shown: the backups are not the user's business until they fail).
[[nodiscard]] BackupState load_backup_state(const std::filesystem::path& data_folder);

}  // namespace trovalen::backup
