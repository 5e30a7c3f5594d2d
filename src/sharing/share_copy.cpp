#include "sharing/share_copy.h"

#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "creation_kit/image_names.h"
#include "creations/images.h"
#include "sharing/share_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace trovalen::sharing {
namespace {

using creations::Creation;
using creations::Element;

std::uint32_t be16(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1]));
}
std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t le24(std::string_view b, std::size_t at) {
  return le16(b, at) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16);
}
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::optional<ImageSize> jpeg_size(std::string_view b) {
  std::size_t at = 2;
  while (at + 9 < b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    const bool frame = (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
                       (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
    if (frame) return ImageSize{be16(b, at + 7), be16(b, at + 5)};
    const std::uint32_t length = be16(b, at + 2);
    if (length <= 1) return std::nullopt;
    at += length + 2;
  }
  return std::nullopt;
}

std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::expected<std::string, std::string> read_listed_image(const creations::CreationsStore& store, std::string_view key,
                                                          const std::string& name) {
  auto image = creations::read_creation_image(store, key, name);
  if (!image) return std::unexpected(fmt::format("Image manquante : {}.", name));
  auto bytes = files::read_file(image->path);
  if (!bytes) return std::unexpected(fmt::format("Image illisible ({}) : {}", name, bytes.error().detail));
  return std::move(*bytes);
}

void strip_links(Creation& creation) {
  creation.win_of.clear();
  creation.tile_of.clear();
  creation.game.clear();
  std::erase_if(creation.elements,
                [](const Element& element) { return std::holds_alternative<creations::WinKind>(element.kind.value); });
}

}  // namespace

std::optional<ImageSize> image_dimensions(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == kPngSignature && b.size() >= 16 && b.substr(12, 4) == "IHDR") {
    if (b.size() < 24) return std::nullopt;
    return ImageSize{be32(b, 16), be32(b, 20)};
  }
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
    if (b.size() < 10) return std::nullopt;
    return ImageSize{le16(b, 6), le16(b, 8)};
  }
  if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xD8") return jpeg_size(b);
  if (b.size() >= 30 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP" && b.substr(12, 3) == "VP8") {
    switch (b[15]) {
      case 'X': return ImageSize{1 + le24(b, 24), 1 + le24(b, 27)};
      case 'L': {
        const std::uint32_t v = le32(b, 21);
        return ImageSize{(v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1};
      }
      case ' ': return ImageSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

bool over_share_limits(std::string_view bytes) {
  if (bytes.size() > kMaxSharedImageBytes) return true;
  return over_share_limits(bytes.size(), image_dimensions(bytes));
}

Creation prepare_share_copy(Creation creation) {
  strip_links(creation);
  for (Element& element : creation.elements) {
    if (auto* grid = std::get_if<creations::GridKind>(&element.kind.value)) grid->cases.clear();
  }
  return creation;
}

Creation prepare_shared_creation(Creation creation, std::string_view scene) {
  strip_links(creation);
  for (Element& element : creation.elements) {
    if (auto* grid = std::get_if<creations::GridKind>(&element.kind.value)) {
      grid->scene = std::string(scene);
      grid->cases.clear();
    }
  }
  return creation;
}

std::expected<std::vector<std::string>, std::string> share_oversized(const creations::CreationsStore& store,
                                                                     std::string_view key,
                                                                     const std::vector<Element>& elements) {
  std::vector<std::string> over;
  for (const std::string& name : creations::list_creation_images(elements)) {
    auto bytes = read_listed_image(store, key, name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (over_share_limits(*bytes)) over.push_back(name);
  }
  return over;
}

namespace {

// Hands `take(name, bytes)` each picture of the copy (each name once) as it goes into a share,
// one at a time: unchanged when within the limits, else its acceptable replacement from
// `smaller`; or the French refusal naming the first that cannot go.
template <typename Take>
std::expected<void, std::string> visit_share_images(const creations::CreationsStore& store, std::string_view key,
                                                    const std::vector<std::string>& names,
                                                    const std::map<std::string, std::string>& smaller, Take&& take) {
  for (const std::string& name : names) {
    auto bytes = read_listed_image(store, key, name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (over_share_limits(*bytes)) {
      std::optional<std::string> taken;
      if (auto it = smaller.find(name); it != smaller.end()) {
        auto decoded = decode_base64(trim_white_space(it->second));
        if (decoded && decoded->size() <= kMaxSharedImageBytes && !over_share_limits(*decoded) &&
            bytes_match_name(name, *decoded)) {
          taken = std::move(*decoded);
        }
      }
      if (!taken) {
        if (name.ends_with(".gif")) {
          return std::unexpected(
              fmt::format("GIF trop grand pour être partagé ({} px par côté et 2 Mo au plus) : réduis-le puis "
                          "remets-le dans l'overlay ({}).",
                          kMaxSharedImageSide, name));
        }
        return std::unexpected(fmt::format("Image trop grande pour être partagée et impossible à réduire : {}.", name));
      }
      *bytes = std::move(*taken);
    }
    take(name, std::string_view(*bytes));
  }
  return {};
}

}  // namespace

std::expected<boost::json::object, std::string> pack_share_images(const creations::CreationsStore& store,
                                                                  std::string_view key,
                                                                  const std::vector<Element>& elements,
                                                                  const std::map<std::string, std::string>& smaller) {
  boost::json::object images;
  auto packed = visit_share_images(
      store, key, creations::list_creation_images(elements), smaller,
      [&](const std::string& name, std::string_view bytes) { images[name] = encode_base64_url(bytes); });
  if (!packed) return std::unexpected(std::move(packed.error()));
  return images;
}

std::expected<void, std::string> append_share_images(std::string& out, const creations::CreationsStore& store,
                                                     std::string_view key, const std::vector<Element>& elements,
                                                     const std::map<std::string, std::string>& smaller) {
  const std::vector<std::string> names = creations::list_creation_images(elements);
  // Room for the whole text at once, from the files' sizes (a hint: a replacement is smaller).
  std::uint64_t expected = 2;
  for (const std::string& name : names) {
    expected += name.size() + 8;
    if (auto image = creations::read_creation_image(store, key, name)) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(image->path, error);
      if (!error) expected += (size + 2) / 3 * 4;
    }
  }
  out.reserve(out.size() + static_cast<std::size_t>(expected));
  out += '{';
  bool first = true;
  auto written = visit_share_images(store, key, names, smaller, [&](const std::string& name, std::string_view bytes) {
    if (!first) out += ',';
    first = false;
    out += json::to_compact(boost::json::value(boost::json::string_view(name)));
    out += ":\"";
    append_base64_url(out, bytes);
    out += '"';
  });
  if (!written) return written;
  out += '}';
  return {};
}

bool bytes_match_name(std::string_view name, std::string_view bytes, bool gif) {
  const std::string_view ext = extension_of(name);
  if (ext == "webp") return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
  if (ext == "png") return bytes.size() >= 8 && bytes.substr(0, 8) == kPngSignature;
  if (ext == "jpg") return bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xD8";
  if (ext == "gif" && gif)
    return bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a");
  return false;
}

void append_base64_url(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::size_t whole = bytes.size() / 3;
  const std::size_t left = bytes.size() % 3;
  const std::size_t start = out.size();
  out.resize(start + whole * 4 + (left == 0 ? 0 : left + 1));
  char* to = out.data() + start;
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < whole; ++i, from += 3, to += 4) {
    const std::uint32_t group = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
    to[0] = kAlphabet[(group >> 18) & 0x3F];
    to[1] = kAlphabet[(group >> 12) & 0x3F];
    to[2] = kAlphabet[(group >> 6) & 0x3F];
    to[3] = kAlphabet[group & 0x3F];
  }
  if (left == 0) return;
  std::uint32_t group = std::uint32_t{from[0]} << 16;
  if (left == 2) group |= std::uint32_t{from[1]} << 8;
  to[0] = kAlphabet[(group >> 18) & 0x3F];
  to[1] = kAlphabet[(group >> 12) & 0x3F];
  if (left == 2) to[2] = kAlphabet[(group >> 6) & 0x3F];
}

std::string encode_base64_url(std::string_view bytes) {
  std::string text;
  append_base64_url(text, bytes);
  return text;
}

std::optional<std::string> decode_base64_url(std::string_view text) {
  if (text.find_first_of("+/=") != std::string_view::npos) return std::nullopt;
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (standard.size() % 4 != 0) standard += '=';
  if (standard.empty()) return std::string();
  return decode_base64(standard);
}

}  // namespace trovalen::sharing
