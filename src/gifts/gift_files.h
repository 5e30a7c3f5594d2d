// What the gift catalogue keeps on disk, in its gifts folder: the cache file "gifts.json" and
// the "images" folder with at most one picture per gift, "{id}.{ext}". Pictures are recognised
// by their first bytes and shown as data URLs; every file is written through a uniquely named
// temporary file and a rename.
#pragma once

#include "base/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::gifts {

// The four picture formats the catalogue accepts.
enum class ImageKind { png, webp, jpeg, gif };

// "png", "webp", "jpg", "gif".
[[nodiscard]] std::string_view image_extension(ImageKind kind) noexcept;
// "image/png", "image/webp", "image/jpeg", "image/gif".
[[nodiscard]] std::string_view image_mime_type(ImageKind kind) noexcept;

// The largest picture the catalogue downloads or adopts from disk.
inline constexpr std::uint64_t kMaxGiftImageBytes = 524'288;

// The format announced by the first bytes, if any.
[[nodiscard]] std::optional<ImageKind> sniff_image_kind(std::string_view bytes) noexcept;

// "data:<mime>;base64,<bytes in standard Base64 with padding>".
[[nodiscard]] std::string image_data_url(ImageKind kind, std::string_view bytes);

// The path of `file_name` in the images folder and the kind its extension announces, when the
// name is exactly "{id}.{ext}" for this gift; nothing otherwise.
[[nodiscard]] std::optional<std::pair<std::filesystem::path, ImageKind>> gift_image_path(
    const std::filesystem::path& gifts_folder, std::uint64_t gift_id, std::string_view file_name);

// Writes a picture as "{id}.{ext}" (replacing it) and deletes the gift's files of the other
// kinds. Blocking. The stored file name, or the error with the system's message.
[[nodiscard]] std::expected<std::string, std::string> write_gift_image(const std::filesystem::path& gifts_folder,
                                                                       std::uint64_t gift_id, ImageKind kind,
                                                                       std::string_view bytes);

// Deletes the picture when gift_image_path accepts its name; every error is ignored. Blocking.
void remove_gift_image(const std::filesystem::path& gifts_folder, std::uint64_t gift_id, std::string_view file_name);

// One gift of "gifts.json".
struct CachedGift {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
  bool streakable = false;
  bool confirmed = false;  // known from more than the built-in approximate list
  std::optional<std::string> image_url;
  std::optional<std::string> image_file;
  std::int64_t last_seen = 0;  // Unix seconds, 0 for never
  std::uint64_t effect_id = 0;
  bool audio = false;
  friend bool operator==(const CachedGift&, const CachedGift&) = default;
};

// The whole of "gifts.json".
struct CacheFile {
  std::uint32_t version = 1;
  std::optional<std::int64_t> updated_at_ms;  // the last successful fetch of the platform's list
  std::vector<CachedGift> gifts;
  friend bool operator==(const CacheFile&, const CacheFile&) = default;
};

inline constexpr std::string_view kCacheFileName = "gifts.json";
inline constexpr std::string_view kImagesFolderName = "images";
inline constexpr std::string_view kSetAsideCacheFileName = "gifts.json.bad";

// Moves an unreadable "gifts.json" to "gifts.json.bad", replacing an older one. Blocking.
[[nodiscard]] std::expected<void, files::FileError> set_cache_file_aside(const std::filesystem::path& gifts_folder);

// Reads the text of "gifts.json": objects by key (unknown keys skipped, repeated keys refused,
// missing optional keys defaulted) or arrays of the values in key order; only white space may
// follow. The version is not judged here.
[[nodiscard]] std::expected<CacheFile, std::string> parse_cache_file(std::string_view text);

// The text written to "gifts.json": two-space indentation, keys in record order, optional keys
// only when present, no final newline.
[[nodiscard]] std::string cache_file_text(const CacheFile& file);

// Writes "gifts.json" (version 1) in the gifts folder through a temporary file and a rename,
// with no backup copy. Blocking. The error carries the system's message.
[[nodiscard]] std::expected<void, std::string> write_gift_cache_file(const std::filesystem::path& gifts_folder,
                                                                     std::span<const CachedGift> gifts,
                                                                     std::optional<std::int64_t> updated_at_ms);

}  // namespace trovalen::gifts
