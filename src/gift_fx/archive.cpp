#include "gift_fx/archive.h"

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

#include <boost/json.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace trovalen::gift_fx {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndOfDirectoryBytes = 22;
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kMaxNameBytes = 240;
constexpr std::uint32_t kLinkBits = 0120000;

std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16(bytes, at)) | (static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16);
}

// One entry of the central directory, as the scan needs it (nothing is decompressed).
struct ZipEntryInfo {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_bytes = 0;
  std::uint64_t uncompressed_bytes = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t local_offset = 0;

  [[nodiscard]] bool is_link() const { return ((external_attributes >> 16) & kLinkBits) == kLinkBits; }
};

// The central directory of an archive in memory; nothing when it cannot be read (no end record,
// several disks, a directory outside the bytes, entries that do not add up).
std::optional<std::vector<ZipEntryInfo>> read_directory(std::string_view zip) {
  if (zip.size() < kEndOfDirectoryBytes) return std::nullopt;
  const std::size_t lowest =
      zip.size() > kEndOfDirectoryBytes + 0xffff ? zip.size() - kEndOfDirectoryBytes - 0xffff : 0;
  std::optional<std::size_t> end;
  for (std::size_t at = zip.size() - kEndOfDirectoryBytes + 1; at-- > lowest;) {
    if (u32(zip, at) == kEndOfDirectory && at + kEndOfDirectoryBytes + u16(zip, at + 20) == zip.size()) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  const std::size_t e = *end;
  if (u16(zip, e + 4) != 0 || u16(zip, e + 6) != 0) return std::nullopt;  // several disks
  const std::uint16_t on_disk = u16(zip, e + 8);
  const std::uint16_t total = u16(zip, e + 10);
  const std::uint64_t size = u32(zip, e + 12);
  const std::uint64_t offset = u32(zip, e + 16);
  if (on_disk != total || offset + size > e) return std::nullopt;
  std::vector<ZipEntryInfo> entries;
  std::size_t at = offset;
  const std::size_t stop = offset + size;
  for (std::uint32_t i = 0; i < total; ++i) {
    if (at + kDirectoryEntryBytes > stop || u32(zip, at) != kDirectoryEntry) return std::nullopt;
    ZipEntryInfo entry;
    entry.flags = u16(zip, at + 8);
    entry.method = u16(zip, at + 10);
    entry.crc = u32(zip, at + 16);
    entry.compressed_bytes = u32(zip, at + 20);
    entry.uncompressed_bytes = u32(zip, at + 24);
    const std::size_t name_bytes = u16(zip, at + 28);
    const std::size_t extra_bytes = u16(zip, at + 30);
    const std::size_t comment_bytes = u16(zip, at + 32);
    entry.external_attributes = u32(zip, at + 38);
    entry.local_offset = u32(zip, at + 42);
    const std::size_t next = at + kDirectoryEntryBytes + name_bytes + extra_bytes + comment_bytes;
    if (next > stop) return std::nullopt;
    entry.name = std::string(zip.substr(at + kDirectoryEntryBytes, name_bytes));
    entries.push_back(std::move(entry));
    at = next;
  }
  return entries;
}

// Where the entry's data begins, when its local header lies whole inside the archive.
std::optional<std::size_t> data_offset(std::string_view zip, const ZipEntryInfo& entry) {
  const std::uint64_t at = entry.local_offset;
  if (at + kLocalHeaderBytes > zip.size() || u32(zip, at) != kLocalHeader) return std::nullopt;
  const std::uint64_t data = at + kLocalHeaderBytes + u16(zip, at + 26) + u16(zip, at + 28);
  if (data > zip.size()) return std::nullopt;
  return static_cast<std::size_t>(data);
}

bool name_allowed(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/') return false;
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// An entry opened for reading: its compressed bytes inside the archive.
struct OpenedEntry {
  const ZipEntryInfo* info = nullptr;
  std::string_view data;
};

std::optional<OpenedEntry> open_entry(std::string_view zip, const ZipEntryInfo& entry) {
  if ((entry.flags & 1) != 0 || (entry.method != 0 && entry.method != 8)) return std::nullopt;
  const auto data = data_offset(zip, entry);
  if (!data || *data + entry.compressed_bytes > zip.size()) return std::nullopt;
  return OpenedEntry{&entry, zip.substr(*data, entry.compressed_bytes)};
}

// The entry's decompressed bytes, at most `limit`; its CRC-32 checked once read to its end.
std::expected<std::string, std::string> read_entry_limited(const OpenedEntry& entry, std::uint64_t limit) {
  const std::string unreadable = "archive : entrée illisible";
  const std::string too_large = "archive : fichier trop volumineux";
  std::string out;
  if (entry.info->method == 0) {
    if (entry.data.size() > limit) return std::unexpected(too_large);
    out.assign(entry.data);
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::unexpected(unreadable);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
    stream.avail_in = static_cast<uInt>(entry.data.size());
    std::array<char, 64 * 1024> piece{};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      stream.next_out = reinterpret_cast<Bytef*>(piece.data());
      stream.avail_out = static_cast<uInt>(piece.size());
      status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        inflateEnd(&stream);
        return std::unexpected(unreadable);  // damaged data, or cut short (Z_BUF_ERROR)
      }
      const std::size_t produced = piece.size() - stream.avail_out;
      if (out.size() + produced > limit) {
        inflateEnd(&stream);
        return std::unexpected(too_large);
      }
      out.append(piece.data(), produced);
    }
    inflateEnd(&stream);
  }
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (crc != entry.info->crc || out.size() != entry.info->uncompressed_bytes) return std::unexpected(unreadable);
  return out;
}

bool is_ascii_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::array<std::uint32_t, 4>> config_rect(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_array() || value->as_array().size() != 4) return std::nullopt;
  std::array<std::uint32_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto number = config_u32(value->as_array()[i]);
    if (!number) return std::nullopt;
    out[i] = *number;
  }
  return out;
}

bool rect_fits(const std::array<std::uint32_t, 4>& r, std::uint32_t video_w, std::uint32_t video_h) {
  if (r[2] < 1 || r[2] > 4096 || r[3] < 1 || r[3] > 4096) return false;
  return std::uint64_t{r[0]} + r[2] <= video_w && std::uint64_t{r[1]} + r[3] <= video_h;
}

bool overlap(const std::array<std::uint32_t, 4>& a, const std::array<std::uint32_t, 4>& b) {
  return std::uint64_t{b[0]} < std::uint64_t{a[0]} + a[2] && std::uint64_t{a[0]} < std::uint64_t{b[0]} + b[2] &&
         std::uint64_t{a[1]} < std::uint64_t{b[1]} + b[3] && std::uint64_t{b[1]} < std::uint64_t{a[1]} + a[3];
}

bool path_allowed(std::string_view path) {
  if (path.empty() || path.size() > 100 || path.front() == '.' || !ascii_iends_with(path, ".mp4")) return false;
  return std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

}  // namespace

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::optional<std::uint32_t> config_u32(const boost::json::value& value) {
  constexpr double kLimit = 4294967296.0;
  if (value.is_uint64()) {
    if (value.get_uint64() < 4294967296ULL) return static_cast<std::uint32_t>(value.get_uint64());
    return std::nullopt;
  }
  if (value.is_int64()) {
    const auto v = value.get_int64();
    if (v >= 0 && v < 4294967296LL) return static_cast<std::uint32_t>(v);
    return std::nullopt;
  }
  if (value.is_double()) {
    const double v = value.get_double();
    if (std::isfinite(v) && v >= 0 && v < kLimit && std::floor(v) == v) return static_cast<std::uint32_t>(v);
    return std::nullopt;
  }
  if (value.is_string()) {
    std::string_view text = trim_white_space(std::string_view(value.get_string()));
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!is_ascii_digits(text)) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : text) {
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
      if (number >= 4294967296ULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
  }
  return std::nullopt;
}

std::expected<VapConfig, std::string> parse_effect_config(std::string_view bytes) {
  auto parsed = json::parse_strict(bytes);
  if (!parsed) return std::unexpected(std::string("config.json illisible"));
  const boost::json::object* orientation = nullptr;
  if (const auto* root = parsed->if_object()) {
    for (std::string_view key : {"portrait", "landscape", "info"}) {
      const auto* member = root->if_contains(key);
      if (member != nullptr && member->is_object()) {
        orientation = &member->get_object();
        break;
      }
    }
  }
  if (orientation == nullptr) return std::unexpected(std::string("config.json : aucune orientation"));
  const auto& o = *orientation;
  auto number = [&](std::string_view key) -> std::optional<std::uint32_t> {
    const auto* value = o.if_contains(key);
    return value == nullptr ? std::nullopt : config_u32(*value);
  };
  VapConfig config;
  const auto video_w = number("videoW");
  if (!video_w) return std::unexpected(std::string("config.json : videoW invalide"));
  const auto video_h = number("videoH");
  if (!video_h) return std::unexpected(std::string("config.json : videoH invalide"));
  const auto rgb = config_rect(o, "rgbFrame");
  if (!rgb) return std::unexpected(std::string("config.json : rgbFrame invalide"));
  const auto alpha = config_rect(o, "aFrame");
  if (!alpha) return std::unexpected(std::string("config.json : aFrame invalide"));
  config.video_w = *video_w;
  config.video_h = *video_h;
  config.rgb = *rgb;
  config.alpha = *alpha;
  config.w = number("w").value_or((*rgb)[2]);
  config.h = number("h").value_or((*rgb)[3]);
  const auto* path = o.if_contains("path");
  config.path = path != nullptr && path->is_string() ? std::string(path->get_string()) : std::string("output.mp4");
  if (!path_allowed(config.path)) return std::unexpected(std::string("config.json : path invalide"));
  for (std::uint32_t size : {config.video_w, config.video_h, config.w, config.h}) {
    if (size < 1 || size > 4096) return std::unexpected(std::string("config.json : taille invalide"));
  }
  if (!rect_fits(config.rgb, config.video_w, config.video_h) ||
      !rect_fits(config.alpha, config.video_w, config.video_h) || overlap(config.rgb, config.alpha)) {
    return std::unexpected(std::string("config.json : cadre invalide"));
  }
  config.frames = std::min(number("f").value_or(0), kMaxFrames);
  if (const auto* audio = o.if_contains("has_audio")) {
    if (const auto n = config_u32(*audio)) {
      config.has_audio = *n != 0;
    } else if (audio->is_bool()) {
      config.has_audio = audio->get_bool();
    }
  }
  return config;
}

std::expected<VerifiedEffect, std::string> verify_effect_archive(std::string_view archive,
                                                                 const std::optional<std::string>& expected_md5) {
  if (expected_md5 && !ascii_iequals(md5_hex(archive), *expected_md5)) {
    return std::unexpected(std::string("archive corrompue (MD5 différent)"));
  }
  const auto entries = read_directory(archive);
  if (!entries) return std::unexpected(std::string("archive illisible"));
  if (entries->size() > kMaxArchiveEntries) return std::unexpected(std::string("archive : trop de fichiers"));
  std::optional<std::size_t> config_index;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& entry = (*entries)[i];
    if (!data_offset(archive, entry)) return std::unexpected(std::string("archive : entrée illisible"));
    if (!name_allowed(entry.name)) return std::unexpected(std::string("archive : chemin interdit"));
    if (entry.name == "config.json" && !entry.is_link()) config_index = i;
  }
  if (!config_index) return std::unexpected(std::string("archive : config.json absent"));
  const auto& config_entry = (*entries)[*config_index];
  const auto opened_config = open_entry(archive, config_entry);
  if (!opened_config) return std::unexpected(std::string("archive : config.json illisible"));
  if (config_entry.uncompressed_bytes > kMaxConfigBytes) {
    return std::unexpected(std::string("archive : config.json trop volumineux"));
  }
  auto config_bytes = read_entry_limited(*opened_config, kMaxConfigBytes);
  if (!config_bytes) return std::unexpected(std::move(config_bytes.error()));
  auto config = parse_effect_config(*config_bytes);
  if (!config) return std::unexpected(std::move(config.error()));

  const ZipEntryInfo* video_entry = nullptr;
  for (const auto& entry : *entries) {
    if (entry.name == config->path) {
      video_entry = &entry;
      break;
    }
  }
  const std::string absent = "archive : vidéo absente";
  if (video_entry == nullptr || video_entry->is_link()) return std::unexpected(absent);
  const auto opened_video = open_entry(archive, *video_entry);
  if (!opened_video) return std::unexpected(absent);
  if (video_entry->uncompressed_bytes > kMaxVideoBytes) {
    return std::unexpected(std::string("archive : vidéo trop volumineuse"));
  }
  auto video = read_entry_limited(*opened_video, kMaxVideoBytes);
  if (!video) return std::unexpected(std::move(video.error()));
  if (video->size() < 12 || std::string_view(*video).substr(4, 4) != "ftyp") {
    return std::unexpected(std::string("archive : la vidéo n'est pas un MP4"));
  }
  return VerifiedEffect{.config = std::move(*config), .video = std::move(*video)};
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  static thread_local boost::uuids::random_generator uuids;
  const std::string temporary = utf8_lossy(path.filename().string()) + "." + boost::uuids::to_string(uuids()) + ".tmp";
  auto written = files::replace_file(path, path.parent_path() / temporary, bytes);
  if (!written) return std::unexpected(written.error().detail);
  return {};
}

std::expected<void, std::string> store_verified_effect(const std::filesystem::path& folder, std::uint64_t id,
                                                       const VapConfig& config, std::string_view video,
                                                       const std::optional<std::string>& expected_md5) {
  if (id == 0) return std::unexpected(std::string("identifiant nul"));
  std::error_code error;
  files::make_folders(folder, error);
  if (error) return std::unexpected(files::cause_text(error));
  std::filesystem::remove(folder / fmt::format("{}.json", id), error);
  if (auto written = write_file_atomic(folder / fmt::format("{}.mp4", id), video); !written) return written;
  boost::json::object record;
  record["video_w"] = config.video_w;
  record["video_h"] = config.video_h;
  record["w"] = config.w;
  record["h"] = config.h;
  record["rgb"] = boost::json::array(config.rgb.begin(), config.rgb.end());
  record["alpha"] = boost::json::array(config.alpha.begin(), config.alpha.end());
  record["frames"] = config.frames;
  record["has_audio"] = config.has_audio;
  record["video_bytes"] = static_cast<std::uint64_t>(video.size());
  if (expected_md5) record["zip_md5"] = ascii_lower(*expected_md5);
  return write_file_atomic(folder / fmt::format("{}.json", id), json::to_compact(record));
}

}  // namespace trovalen::gift_fx
