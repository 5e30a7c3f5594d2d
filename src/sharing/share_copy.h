// A creation as it leaves this PC (the share copy, its pictures measured and packed into the
// document) and as a shared one arrives (prepared for this PC's scene).
#pragma once

#include "creation_kit/records.h"
#include "creations/store.h"
#include "sharing/limits_table.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::sharing {

inline constexpr std::uint64_t kMaxSharedImageBytes = limits::kMaxSharePictureBytes;
inline constexpr std::uint32_t kMaxSharedImageSide = limits::kMaxSharePictureSide;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The width and height that a PNG, GIF, JPEG or WebP header gives; nothing for another file.
[[nodiscard]] std::optional<ImageSize> image_dimensions(std::string_view bytes);

// Over 2 MiB, or a readable size over 4096 on a side.
[[nodiscard]] bool over_share_limits(std::string_view bytes);

// The clone without its links and game, its WIN elements and its grids' cases.
[[nodiscard]] creations::Creation prepare_share_copy(creations::Creation creation);

// A shared creation made ready for this PC: links, game and WIN elements gone, every grid showing
// `scene` with no cases of its own.
[[nodiscard]] creations::Creation prepare_shared_creation(creations::Creation creation, std::string_view scene);

// The pictures of the copy that are over the limits, in list order.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> share_oversized(
    const creations::CreationsStore& store, std::string_view key, const std::vector<creations::Element>& elements);

// The `images` object of a document: each picture unchanged when within the limits, else its
// acceptable replacement from `smaller` (standard base64), else the French refusal naming it.
[[nodiscard]] std::expected<boost::json::object, std::string> pack_share_images(
    const creations::CreationsStore& store, std::string_view key, const std::vector<creations::Element>& elements,
    const std::map<std::string, std::string>& smaller);

// The same pictures written as the text of that object at the end of `out` (a document's text
// being built), each read, encoded and dropped in turn: a publish holds its pictures once, as
// text. On a refusal `out` holds a part of the object.
[[nodiscard]] std::expected<void, std::string> append_share_images(std::string& out,
                                                                   const creations::CreationsStore& store,
                                                                   std::string_view key,
                                                                   const std::vector<creations::Element>& elements,
                                                                   const std::map<std::string, std::string>& smaller);

// Whether the bytes begin as a picture of the format the name's extension says ("png", "jpg",
// "webp"; "gif" when `gif` is allowed).
[[nodiscard]] bool bytes_match_name(std::string_view name, std::string_view bytes, bool gif = false);

// URL-safe base64 without padding, and its reading (none for any other text).
[[nodiscard]] std::string encode_base64_url(std::string_view bytes);
void append_base64_url(std::string& out, std::string_view bytes);
[[nodiscard]] std::optional<std::string> decode_base64_url(std::string_view text);

}  // namespace trovalen::sharing
