// The backup root's layout and the manifest that makes a folder a backup: its format, its
// reading, the validity rule of a backup folder and the listing of valid backups.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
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
// The file in the backup root that keeps what the runs read of the manifests, for the next start.
inline constexpr std::string_view kManifestCacheName = ".manifests-cache";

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

// What validity and the media clean-up need of a parsed manifest: the checks that look at the
// manifest alone already made, and the contents to look for without their paths. Read once per
// manifest by a ManifestCache and kept while the manifest is unchanged.
struct ManifestSummary {
  // A media entry's content: the store's file named by the digest, of that size.
  struct MediaRef {
    std::array<std::uint8_t, 32> digest{};
    std::uint64_t size = 0;
    friend bool operator==(const MediaRef&, const MediaRef&) = default;
  };
  using MediaList = std::vector<MediaRef>;
  // A text entry's content: files/<path> in the backup folder, of that size.
  struct OwnFile {
    std::string path;
    std::uint64_t size = 0;
  };

  // Format 1, every entry's path and digest well formed, no path twice (ASCII case ignored).
  bool well_formed = false;
  std::string app_version;
  std::string reason;
  std::int64_t created_ms = 0;
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  // Shared by the summaries of backups that name the same media (most of them do).
  std::shared_ptr<const MediaList> media;
  std::vector<OwnFile> own_files;
};

// The summary of a manifest (its media list not shared with any other).
[[nodiscard]] ManifestSummary summarize_manifest(const Manifest& manifest);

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
  // Whether every content of a media list is in the store with its size; a list shared by many
  // backups is looked at once per cache.
  bool media_list_present(const std::filesystem::path& media_folder, const ManifestSummary::MediaList& list);

 private:
  std::unordered_map<const void*, bool> lists_;
  // Looked up by the manifest's own text, without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, std::optional<std::uint64_t>, TextHash, std::equal_to<>> media_sizes_;
  std::uint64_t queries_ = 0;
};

// The manifests of backup folders as last read, by folder, kept from one run to the next: a
// manifest whose size and last change are unchanged is not read again (a backup folder is never
// written after it gets its final name). Validity is still decided afresh each time from the
// contents' sizes. What is kept of a root's folders is also written to its cache file
// (kManifestCacheName), so that the first run after a start reads only the manifests that changed
// since. Not thread-safe: the runs, which never overlap, use it.
class ManifestCache {
 public:
  struct Read {
    ManifestRead::Kind kind = ManifestRead::Kind::missing;
    std::shared_ptr<const ManifestSummary> summary;  // when parsed
  };
  [[nodiscard]] Read read(const std::filesystem::path& folder);
  // Drops what is kept of the folders not named (removed, or no longer under the root).
  void keep_only(const std::vector<std::filesystem::path>& folders);
  // How many manifests were read and parsed (not taken from the cache).
  [[nodiscard]] std::uint64_t parses() const { return parses_; }

  // The runs now use `root`: the first time, what its cache file holds is taken in, each entry
  // still checked against its manifest's size and time at each read. A missing, damaged or
  // foreign file gives nothing: the manifests are read again.
  void use_root(const std::filesystem::path& root);
  // Writes what is kept of the root in use to its cache file when it changed since it was read
  // or last written; the file's error otherwise (it only costs the next start its reading).
  [[nodiscard]] std::expected<void, std::string> save();
  // How many entries the cache file gave at the last use_root.
  [[nodiscard]] std::uint64_t loaded() const { return loaded_; }

 private:
  struct Entry {
    std::uint64_t size = 0;
    std::uint64_t modified_ns = 0;
    std::shared_ptr<const ManifestSummary> summary;
  };
  std::shared_ptr<const ManifestSummary::MediaList> shared_list(ManifestSummary::MediaList list);
  void load_file(const std::filesystem::path& root);

  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::size_t, std::weak_ptr<const ManifestSummary::MediaList>> lists_;
  std::uint64_t parses_ = 0;
  std::optional<std::filesystem::path> root_;
  bool changed_ = false;  // entries taken or dropped since the cache file was read or written
  std::uint64_t loaded_ = 0;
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
[[nodiscard]] std::optional<ListedBackup> listed_if_valid(const std::filesystem::path& root, const std::string& name,
                                                          const ManifestSummary& summary, SizeCache& sizes);

// Orders backups newest first; equal times by name, the greater first.
void sort_newest_first(std::vector<ListedBackup>& listed);

// The valid backups under the root, newest first (equal times: greater name first). Nothing when
// the root cannot be listed.
[[nodiscard]] std::vector<ListedBackup> list_valid_backups(const std::filesystem::path& root, SizeCache& sizes);
[[nodiscard]] std::vector<ListedBackup> list_valid_backups(const std::filesystem::path& root);

// Whether the root holds at least one valid backup; tries the folders in descending name order
// (the newest first, for dated names) and stops at the first valid one.
[[nodiscard]] bool has_valid_backup(const std::filesystem::path& root, SizeCache& sizes);
[[nodiscard]] bool has_valid_backup(const std::filesystem::path& root, SizeCache& sizes, ManifestCache& manifests);

// Whether a relative path may name a manifest entry: 1 to 400 bytes, no leading "/", no "\\" or
// ":", no empty, "." or ".." component.
[[nodiscard]] bool is_manifest_path(std::string_view path);

// Whether a text is 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_sha256_name(std::string_view text);

}  // namespace trovalen::backup
