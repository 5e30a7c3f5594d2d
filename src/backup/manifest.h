// The backup root's layout and the manifest that makes a folder a backup: its format, its
// reading, the validity rule of a backup folder and the listing of valid backups.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovalen::backup {

inline constexpr std::string_view kMediaFolder = "medias";
inline constexpr std::string_view kFilesFolder = "files";
inline constexpr std::string_view kManifestName = "manifest.json";
inline constexpr std::string_view kStagingPrefix = ".partial-";
inline constexpr std::string_view kTempPrefix = ".tmp-";

struct ManifestEntry {
  std::string path;  // the stored name: relative to the data folder, "/" between components
  std::uint64_t size = 0;
  std::string sha256;
  bool media = false;  // true: medias/<sha256>; false: files/<path> in the backup folder
  // The file's own relative path when `path` had to differ from it (a twin of another file's
  // name); empty otherwise. Written as "original_path" only when set.
  std::string original_path;

  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

// A file of the data folder that a backup does not hold, and why (a French text).
struct LeftOutFile {
  std::string path;
  std::string reason;

  friend bool operator==(const LeftOutFile&, const LeftOutFile&) = default;
};

struct Manifest {
  std::uint32_t format = 1;
  std::string app_version;
  std::int64_t created_ms = 0;
  std::string reason;
  std::vector<ManifestEntry> files;  // by path in byte order
  std::uint64_t total_bytes = 0;
  std::vector<LeftOutFile> left_out;  // written as "left_out" only when a file was left out
};

// The manifest's text: indented JSON, members in their order, no final line break.
[[nodiscard]] std::string manifest_text(const Manifest& manifest);

// What reading a backup folder's manifest gave.
struct ManifestRead {
  enum class Kind {
    missing,     // there is no manifest.json
    unreadable,  // it exists but cannot be read (locked, a folder, a placeholder)
    unparsable,
    parsed,
  };
  Kind kind = Kind::missing;
  Manifest manifest;  // when parsed
};
[[nodiscard]] ManifestRead read_manifest(const std::filesystem::path& folder);

// What the listing gives of a valid backup.
struct ListedBackup {
  std::string name;
  std::string app_version;
  std::string reason;
  std::int64_t created_ms = 0;
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
};

// Sizes of the files that validation looked at, kept for one backup run so that the media
// shared by many backups are looked at once. Counts the metadata queries made.
class SizeCache {
 public:
  // The size of a regular file (links not followed); nothing for anything else or an error.
  std::optional<std::uint64_t> size_of(const std::filesystem::path& path);
  // The same for the media store's file named `sha256`, looked at once per cache.
  std::optional<std::uint64_t> media_size(const std::filesystem::path& media_folder, std::string_view sha256);
  std::uint64_t queries() const { return queries_; }

 private:
  // Looked up by the manifest's own text, without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, std::optional<std::uint64_t>, TextHash, std::equal_to<>> media_sizes_;
  std::uint64_t queries_ = 0;
};

// Whether a name may be a backup folder: 1 to 120 bytes of ASCII letters, digits, "-", "." and
// "_", not beginning with "." and not "medias".
[[nodiscard]] bool is_backup_folder_name(std::string_view name);

// Whether the folder `root/name`, whose manifest was read, is a valid backup: every entry well
// formed, no path twice (ASCII case ignored), each content present with its recorded size.
[[nodiscard]] bool manifest_is_valid(const std::filesystem::path& root, const std::filesystem::path& folder,
                                     const Manifest& manifest, SizeCache& sizes);

// The listing's summary of a folder under the root whose manifest was read, when it is a valid
// backup (its name, its manifest and every content checked).
[[nodiscard]] std::optional<ListedBackup> listed_if_valid(const std::filesystem::path& root, const std::string& name,
                                                          const ManifestRead& read, SizeCache& sizes);

// Orders backups newest first; equal times by name, the greater first.
void sort_newest_first(std::vector<ListedBackup>& listed);

// The valid backups under the root, newest first (equal times: greater name first). Nothing when
// the root cannot be listed.
[[nodiscard]] std::vector<ListedBackup> list_valid_backups(const std::filesystem::path& root, SizeCache& sizes);
[[nodiscard]] std::vector<ListedBackup> list_valid_backups(const std::filesystem::path& root);

// Whether the root holds at least one valid backup; tries the folders in descending name order
// (the newest first, for dated names) and stops at the first valid one.
[[nodiscard]] bool has_valid_backup(const std::filesystem::path& root, SizeCache& sizes);

// Whether a relative path may name a manifest entry: 1 to 400 bytes, no leading "/", no "\\" or
// ":", no empty, "." or ".." component.
[[nodiscard]] bool is_manifest_path(std::string_view path);

// Whether a text is 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_sha256_name(std::string_view text);

}  // namespace trovalen::backup
