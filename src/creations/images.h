// A creation's pictures on disk: the lookup that turns a key and a picture name into a file to
// send, the import of a picture (from a file the streamer picked or from PNG data made in the
// interface) into the creation's folder, and the copies of pictures between creations.
#pragma once

#include "creations/store.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::creations {

inline constexpr std::uint64_t kMaxPictureBytes = 20'971'520;
inline constexpr std::size_t kMaxCopiedPictures = 20;

inline constexpr std::string_view kNotAPicture = "Ce fichier n'est pas une image (PNG, JPG, WebP ou GIF).";

// A picture of a creation: its file and content type. The file is not looked at.
struct CreationImage {
  std::filesystem::path path;
  std::string content_type;
};

// The file of `name` for the creation `key`, when the creation exists, names the picture in its
// elements or keeps it, and the name is a creation picture name; nothing otherwise.
[[nodiscard]] std::optional<CreationImage> read_creation_image(const CreationsStore& store, std::string_view key,
                                                               std::string_view name);

// Copies a picture file into the creation's folder under a new name, kept readable for it; the
// name, or the French refusal (the file is judged first, as every file an argument names, and
// copied through the same opening of it).
[[nodiscard]] std::expected<std::string, std::string> add_creation_image(CreationsStore& store, std::string_view key,
                                                                         const std::filesystem::path& source);

// The same from PNG bytes held in memory (nothing goes through a shared temporary folder).
[[nodiscard]] std::expected<std::string, std::string> add_creation_png(CreationsStore& store, std::string_view key,
                                                                       std::string_view png);

// The same from picture bytes of any creation format, `extension` ("png", "jpg", "gif", "webp")
// naming what they must be: a shared creation's pictures arrive this way.
[[nodiscard]] std::expected<std::string, std::string> add_creation_image_bytes(CreationsStore& store,
                                                                               std::string_view key,
                                                                               std::string_view bytes,
                                                                               std::string_view extension);

// `png` as canonical standard Base64 of a PNG file (white space at the ends allowed); the bytes,
// or "Image invalide." / "Image invalide (PNG attendu).".
[[nodiscard]] std::expected<std::string, std::string> decode_png_data(std::string_view png);

// "data:<type>;base64,<bytes>" for a picture of a creation, or the French refusal.
[[nodiscard]] std::expected<std::string, std::string> creation_image_data_url(const CreationsStore& store,
                                                                              std::string_view key,
                                                                              std::string_view name);

// For each name, in order, the name to use in `to`: a library name as it is, a picture of `from`
// copied into `to` under a new name. Every name is checked before anything is copied.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> copy_pictures(CreationsStore& store,
                                                                                 std::string_view from,
                                                                                 std::string_view to,
                                                                                 const std::vector<std::string>& files);

// Copies the pictures `elements` name from the folder of `from` to that of `to`, same names; a
// picture missing from `from` is skipped. On a failure the folder of `to` is removed and the
// French sentence returned.
[[nodiscard]] std::expected<void, std::string> copy_creation_images(const CreationsStore& store, std::string_view from,
                                                                    std::string_view to,
                                                                    const std::vector<Element>& elements);

// Removes the picture folders of `key` (and of `win_key`), every failure ignored.
void discard_copy_images(const CreationsStore& store, std::string_view key, std::optional<std::string_view> win_key);

}  // namespace trovalen::creations
