// Thinning old backups to the retention pattern, removing what interrupted runs left behind and
// the media that no backup names any more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace trovalen::backup {

class ManifestCache;

// The local calendar date and time of a Unix time in milliseconds, by the system's time zone.
struct LocalDateTime {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};
[[nodiscard]] std::optional<LocalDateTime> local_date_time(std::int64_t unix_ms);

struct PruneCounts {
  std::uint64_t backups_removed = 0;
  std::uint64_t staging_removed = 0;
  std::uint64_t media_removed = 0;
  bool media_cleanup_suspended = false;  // a manifest could not be read or parsed
};

// Keeps the 48 newest valid backups, the newest of each local day of the last 60 days and the
// newest of each of the last 12 calendar months, and removes the other valid backups; removes
// staging folders and media copies older than one hour; removes media files that no manifest
// names, unless a manifest could not be read or parsed. `now_ms` is the run's own time.
PruneCounts prune_backups(const std::filesystem::path& root, std::int64_t now_ms);
// The same, with the manifests kept from the previous runs (only changed ones are read again).
PruneCounts prune_backups(const std::filesystem::path& root, std::int64_t now_ms, ManifestCache& manifests);

}  // namespace trovalen::backup
