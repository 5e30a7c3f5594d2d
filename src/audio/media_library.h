// The media library: the images and videos shown by media overlays, in the "media" folder under
// random library names, with their display names, sizes and video durations in "library.json".
#pragma once

#include "base/files.h"
#include "base/media_files.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::audio {

// The picture and video formats with their names and signatures (base/media_files.h).
using ::trovalen::is_video;
using ::trovalen::media_extension;
using ::trovalen::media_kind_of;
using ::trovalen::media_label;
using ::trovalen::MediaFormat;
using ::trovalen::sniff_media_format;

inline constexpr std::uint64_t kMaxMediaBytes = 104'857'600;
inline constexpr std::string_view kMediaFolderName = "media";
inline constexpr std::string_view kMediaNotSaved = "bibliothèque de médias non enregistrée : ";

// The format of a library file name ("m-" + 16 lower-case hexadecimal digits + stored extension).
[[nodiscard]] std::optional<MediaFormat> is_library_media_name(std::string_view name);

// Video durations from an open file (MP4: boxes walked through a small buffer; WebM: the
// first 1 MiB).
[[nodiscard]] std::optional<std::uint64_t> mp4_file_duration_ms(std::istream& file);
[[nodiscard]] std::optional<std::uint64_t> webm_duration_ms(std::string_view bytes);

struct MediaEntry {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> duration_ms;
  friend bool operator==(const MediaEntry&, const MediaEntry&) = default;
};
using MediaEntries = std::map<std::string, MediaEntry>;

enum class MediaKind { image, video };
BOOST_DESCRIBE_ENUM(MediaKind, image, video)

// One media as the interface sees it.
struct MediaItem {
  std::string file;
  std::string name;
  MediaKind kind = MediaKind::image;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> duration_ms;
  friend bool operator==(const MediaItem&, const MediaItem&) = default;
};
BOOST_DESCRIBE_STRUCT(MediaItem, (), (file, name, kind, size, duration_ms))
[[nodiscard]] std::optional<MediaItem> library_media_item(const std::string& file, const MediaEntry& entry);

class MediaLibrary {
 public:
  MediaLibrary(std::filesystem::path folder, MediaEntries entries);

  const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::optional<MediaItem> find(std::string_view file) const;
  [[nodiscard]] std::vector<MediaItem> list() const;
  // Insert, rename and remove change the map, then write "library.json" from a copy under the
  // save lock alone; a failed write is logged and the change stays in memory.
  void add(const std::string& file, MediaEntry entry);
  void rename(const std::string& file, const std::string& name);
  void remove(const std::string& file);

 private:
  template <class F>
  void change_and_save(F&& change);

  std::filesystem::path folder_;
  std::mutex save_mutex_;
  mutable std::mutex entries_mutex_;
  MediaEntries entries_;
};

// The library at start-up: the folder's valid files with their index entries; leftover copies
// (".tmp-…") deleted; nothing written.
[[nodiscard]] MediaEntries load_media_entries(const std::filesystem::path& folder);

// The same with the index read as every store is: a missing index leaves the files without
// entries; an unreadable one (a read error, not JSON, or no object) is set aside as
// "library.json.bak-<seconds>" and its backup taken back when it reads, then written back at once.
struct MediaLibraryLoad {
  MediaEntries entries;
  std::optional<std::string> notice;  // for the start-up warnings
};
[[nodiscard]] MediaLibraryLoad load_media_library(const std::filesystem::path& folder);
[[nodiscard]] std::expected<void, std::string> save_media_library(const std::filesystem::path& path,
                                                                  const MediaEntries& entries);

// Copies the open source file (the one the import checked) into a new library file, flushed and
// named durably; the new item (not yet in the library) or the French error. The temporary copy is
// removed after a failure.
[[nodiscard]] std::expected<MediaItem, std::string> copy_into_library(const files::NamedFile& source,
                                                                      MediaFormat format,
                                                                      const std::filesystem::path& folder,
                                                                      std::string_view source_name);

}  // namespace trovalen::audio
