#include "gifts/gift_files.h"

#include "base/base64.h"
#include "base/files.h"
#include "base/json_mapping.h"
#include "gifts/internal/record_reader.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <functional>
#include <system_error>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;
using json::Json;

constexpr std::array<ImageKind, 4> kAllKinds = {ImageKind::png, ImageKind::webp, ImageKind::jpeg, ImageKind::gif};

std::string fresh_uuid() { return boost::uuids::to_string(boost::uuids::random_generator()()); }

// Writes `bytes` under `folder/name` through "name.{uuid}.tmp" and a rename; a temporary file is
// never left behind (one left by a crash is removed by the next start-up). With synced
// durability the file, then the folder, are flushed to disk.
std::expected<void, std::string> write_through_temporary(const fs::path& folder, std::string_view name,
                                                         std::string_view bytes, files::Durability durability) {
  std::error_code ec;
  files::make_folders(folder, ec);
  if (ec)
    return std::unexpected(
        fmt::format("création du dossier {} impossible : {}", folder.string(), files::cause_text(ec)));
  const fs::path temporary = folder / fmt::format("{}.{}.tmp", name, fresh_uuid());
  auto staged = files::StagedFile::write(folder / std::string(name), temporary, bytes, {.durability = durability});
  if (!staged) {
    return std::unexpected(fmt::format("écriture de {} impossible : {}", temporary.string(), staged.error().detail));
  }
  if (auto committed = staged->commit(); !committed) {
    return std::unexpected(
        fmt::format("renommage de {} impossible : {}", temporary.string(), committed.error().detail));
  }
  return {};
}

using internal::FieldReader;
using internal::into;
using internal::read_record;

// The file's forms: a gift's image, effect and sound only when it has them, the list's fetch
// time only once there was one.
struct CacheGiftForm {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
  bool streakable = false;
  bool confirmed = false;
  std::optional<std::string> image_url;
  std::optional<std::string> image_file;
  std::int64_t last_seen = 0;
  std::optional<std::uint64_t> effect_id;
  bool audio = false;
};
BOOST_DESCRIBE_STRUCT(CacheGiftForm, (),
                      (id, name, diamonds, streakable, confirmed, image_url, image_file, last_seen, effect_id, audio))

struct CacheFileForm {
  std::uint32_t version = 1;
  std::optional<std::int64_t> updated_at_ms;
  std::vector<CacheGiftForm> gifts;
};
BOOST_DESCRIBE_STRUCT(CacheFileForm, (), (version, updated_at_ms, gifts))

constexpr std::string_view kCacheGiftOmitted[] = {"image_url", "image_file", "effect_id", "audio"};
constexpr std::string_view kCacheFileOmitted[] = {"updated_at_ms"};
json::RecordForm json_record_form(json::MapTag, const CacheGiftForm*) {
  return {.required = {}, .omitted_when_empty = kCacheGiftOmitted};
}
json::RecordForm json_record_form(json::MapTag, const CacheFileForm*) {
  return {.required = {}, .omitted_when_empty = kCacheFileOmitted};
}

json::Status read_cached_gift(const Json& value, CachedGift& gift) {
  const std::array<FieldReader, 10> fields = {{
      {"id", true, into(gift.id)},
      {"name", true, into(gift.name)},
      {"diamonds", true, into(gift.diamonds)},
      {"streakable", false, into(gift.streakable)},
      {"confirmed", false, into(gift.confirmed)},
      {"image_url", false, into(gift.image_url)},
      {"image_file", false, into(gift.image_file)},
      {"last_seen", false, into(gift.last_seen)},
      {"effect_id", false, into(gift.effect_id)},
      {"audio", false, into(gift.audio)},
  }};
  return read_record(value, fields);
}

json::Status read_gift_list(const Json& value, std::vector<CachedGift>& gifts) {
  const auto* array = value.if_array();
  if (!array) return std::unexpected(json::kind_mismatch("une liste", value));
  gifts.clear();
  gifts.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    CachedGift gift;
    if (auto status = read_cached_gift((*array)[i], gift); !status) {
      status.error().in_index(i);
      return status;
    }
    gifts.push_back(std::move(gift));
  }
  return {};
}

}  // namespace

std::string_view image_extension(ImageKind kind) noexcept {
  switch (kind) {
    case ImageKind::png: return "png";
    case ImageKind::webp: return "webp";
    case ImageKind::jpeg: return "jpg";
    case ImageKind::gif: return "gif";
  }
  return "png";
}

std::string_view image_mime_type(ImageKind kind) noexcept {
  switch (kind) {
    case ImageKind::png: return "image/png";
    case ImageKind::webp: return "image/webp";
    case ImageKind::jpeg: return "image/jpeg";
    case ImageKind::gif: return "image/gif";
  }
  return "image/png";
}

std::optional<ImageKind> sniff_image_kind(std::string_view bytes) noexcept {
  const std::size_t n = bytes.size();
  if (n < 3) return std::nullopt;
  if (n >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageKind::png;
  if (n >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return ImageKind::webp;
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return ImageKind::jpeg;
  if (n < 6) return std::nullopt;
  if (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") return ImageKind::gif;
  return std::nullopt;
}

std::string image_data_url(ImageKind kind, std::string_view bytes) {
  std::string out = "data:";
  out.append(image_mime_type(kind)).append(";base64,");
  append_base64(out, bytes);
  return out;
}

std::optional<std::pair<fs::path, ImageKind>> gift_image_path(const fs::path& gifts_folder, std::uint64_t gift_id,
                                                              std::string_view file_name) {
  const std::size_t dot = file_name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::array<char, 24> digits{};
  auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), gift_id);
  if (error != std::errc{}) return std::nullopt;
  if (file_name.substr(0, dot) != std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()))) {
    return std::nullopt;
  }
  const std::string_view extension = file_name.substr(dot + 1);
  for (ImageKind kind : kAllKinds) {
    if (extension == image_extension(kind)) {
      return std::pair{gifts_folder / kImagesFolderName / std::string(file_name), kind};
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> write_gift_image(const fs::path& gifts_folder, std::uint64_t gift_id,
                                                         ImageKind kind, std::string_view bytes) {
  const fs::path images = gifts_folder / kImagesFolderName;
  const std::string name = fmt::format("{}.{}", gift_id, image_extension(kind));
  if (auto written = write_through_temporary(images, name, bytes, files::Durability::cached); !written) {
    return std::unexpected(std::move(written.error()));
  }
  for (ImageKind other : kAllKinds) {
    if (other == kind) continue;
    std::error_code ignored;
    fs::remove(images / fmt::format("{}.{}", gift_id, image_extension(other)), ignored);
  }
  return name;
}

void remove_gift_image(const fs::path& gifts_folder, std::uint64_t gift_id, std::string_view file_name) {
  if (auto path = gift_image_path(gifts_folder, gift_id, file_name)) {
    std::error_code ignored;
    fs::remove(path->first, ignored);
  }
}

std::expected<CacheFile, std::string> parse_cache_file(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  CacheFile file;
  const std::array<FieldReader, 3> fields = {{
      {"version", true, into(file.version)},
      {"updated_at_ms", false, into(file.updated_at_ms)},
      {"gifts", true, [&file](const Json& value) { return read_gift_list(value, file.gifts); }},
  }};
  if (auto status = read_record(*parsed, fields); !status) return std::unexpected(status.error().to_string());
  return file;
}

std::string cache_file_text(const CacheFile& file) {
  CacheFileForm form{.version = file.version, .updated_at_ms = file.updated_at_ms, .gifts = {}};
  form.gifts.reserve(file.gifts.size());
  for (const CachedGift& gift : file.gifts) {
    form.gifts.push_back(CacheGiftForm{.id = gift.id,
                                       .name = gift.name,
                                       .diamonds = gift.diamonds,
                                       .streakable = gift.streakable,
                                       .confirmed = gift.confirmed,
                                       .image_url = gift.image_url,
                                       .image_file = gift.image_file,
                                       .last_seen = gift.last_seen,
                                       .effect_id = gift.effect_id != 0 ? std::optional(gift.effect_id) : std::nullopt,
                                       .audio = gift.audio});
  }
  return json::to_pretty_json(form);
}

std::expected<void, files::FileError> set_cache_file_aside(const fs::path& gifts_folder) {
  std::error_code ignored;
  fs::remove(gifts_folder / kSetAsideCacheFileName, ignored);
  auto moved = files::set_file_aside(gifts_folder / kCacheFileName, kSetAsideCacheFileName);
  if (!moved) return std::unexpected(std::move(moved.error()));
  return {};
}

std::expected<void, std::string> write_gift_cache_file(const fs::path& gifts_folder, std::span<const CachedGift> gifts,
                                                       std::optional<std::int64_t> updated_at_ms) {
  CacheFile file;
  file.version = 1;
  file.updated_at_ms = updated_at_ms;
  file.gifts.assign(gifts.begin(), gifts.end());
  return write_through_temporary(gifts_folder, kCacheFileName, cache_file_text(file), files::Durability::synced);
}

namespace internal {

json::Status read_record(const Json& value, std::span<const FieldReader> fields) {
  if (const auto* array = value.if_array()) {
    if (array->size() > fields.size()) {
      return std::unexpected(json::MapError{
          fmt::format("longueur invalide : {} valeurs, au plus {} attendues", array->size(), fields.size()), {}});
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= array->size()) {
        if (fields[i].required) {
          return std::unexpected(json::MapError{
              fmt::format("longueur invalide : {} valeurs, au moins {} attendues", array->size(), i + 1), {}});
        }
        continue;
      }
      if (auto status = fields[i].read((*array)[i]); !status) {
        status.error().in_index(i);
        return status;
      }
    }
    return {};
  }
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet ou une liste", value));
  for (const FieldReader& field : fields) {
    const Json* member = object->if_contains(field.name);
    if (!member) {
      if (field.required) return std::unexpected(json::MapError{"clé manquante", std::string(field.name)});
      continue;
    }
    if (auto status = field.read(*member); !status) {
      status.error().in_key(field.name);
      return status;
    }
  }
  return {};
}

}  // namespace internal

}  // namespace trovalen::gifts
