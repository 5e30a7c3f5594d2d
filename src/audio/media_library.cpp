#include "audio/media_library.h"

#include "audio/library_names.h"
#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace trovalen::audio {
namespace {

namespace fs = std::filesystem;

constexpr auto media_library_log = logging::logger<"trovalen_app::overlays_v2::media">;

constexpr std::string_view kCannotCopy = "Impossible de copier le média : ";
constexpr std::string_view kTooLargeMedia = "Fichier trop volumineux (100 Mo maximum).";

std::uint64_t be(std::string_view d, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
  return v;
}

// ---- MP4 boxes ----

struct BoxHeader {
  std::uint64_t size = 0;  // whole box; 0: to the end
  std::string type;
  std::uint64_t header = 8;
};

std::optional<BoxHeader> read_box(std::istream& in, std::uint64_t at, std::uint64_t end) {
  if (at + 8 > end) return std::nullopt;
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  char raw[16];
  if (!in.read(raw, 8)) return std::nullopt;
  std::string_view v(raw, 8);
  BoxHeader box;
  box.size = be(v, 0, 4);
  box.type = std::string(v.substr(4, 4));
  if (box.size == 1) {
    if (!in.read(raw + 8, 8)) return std::nullopt;
    box.size = be(std::string_view(raw, 16), 8, 8);
    box.header = 16;
  } else if (box.size == 0) {
    box.size = end - at;
  }
  if (box.size < box.header) return std::nullopt;
  return box;
}

// ---- EBML ----

// A variable-length integer at `pos`; `keep_marker` for element ids.
std::optional<std::uint64_t> read_vint(std::string_view d, std::size_t& pos, bool keep_marker,
                                       bool* unknown = nullptr) {
  if (pos >= d.size()) return std::nullopt;
  auto first = static_cast<unsigned char>(d[pos]);
  if (first == 0) return std::nullopt;
  int length = std::countl_zero(first) + 1;
  if (pos + static_cast<std::size_t>(length) > d.size()) return std::nullopt;
  std::uint64_t value = keep_marker ? first : (first & (0xFFU >> length));
  bool all_ones = (first & (0xFFU >> length)) == (0xFFU >> length);
  for (int i = 1; i < length; ++i) {
    auto b = static_cast<unsigned char>(d[pos + static_cast<std::size_t>(i)]);
    value = value << 8 | b;
    all_ones = all_ones && b == 0xFF;
  }
  if (unknown) *unknown = all_ones;
  pos += static_cast<std::size_t>(length);
  return value;
}

// Finds the child `id` among the elements in [pos, end); its data range.
std::optional<std::pair<std::size_t, std::size_t>> find_element(std::string_view d, std::size_t pos, std::size_t end,
                                                                std::uint64_t id) {
  while (pos < end) {
    auto element = read_vint(d, pos, true);
    bool unknown = false;
    auto size = read_vint(d, pos, false, &unknown);
    if (!element || !size) return std::nullopt;
    std::size_t data_end = unknown ? end : static_cast<std::size_t>(std::min<std::uint64_t>(pos + *size, end));
    if (*element == id) return std::pair{pos, data_end};
    if (unknown) return std::nullopt;
    pos = data_end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MediaFormat> is_library_media_name(std::string_view name) {
  if (!name.starts_with("m-") || name.size() < 20 || name[18] != '.') return std::nullopt;
  for (std::size_t i = 2; i < 18; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  std::string_view ext = name.substr(19);
  for (int f = 0; f < 6; ++f) {
    if (ext == media_extension(static_cast<MediaFormat>(f))) return static_cast<MediaFormat>(f);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> mp4_file_duration_ms(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  auto length = static_cast<std::int64_t>(in.tellg());
  if (length < 0) return std::nullopt;
  auto end = static_cast<std::uint64_t>(length);
  int visited = 0;
  std::uint64_t pos = 0;
  std::uint64_t limit = end;
  bool inside_moov = false;
  while (visited++ < 4096) {
    auto box = read_box(in, pos, limit);
    if (!box) return std::nullopt;
    if (!inside_moov && box->type == "moov") {
      inside_moov = true;
      limit = std::min(end, pos + box->size);
      pos += box->header;
      continue;
    }
    if (inside_moov && box->type == "mvhd") {
      char raw[32];
      in.clear();
      in.seekg(static_cast<std::streamoff>(pos + box->header));
      if (!in.read(raw, 4)) return std::nullopt;
      bool v1 = raw[0] == 1;
      std::size_t n = v1 ? 28 : 16;
      if (!in.read(raw + 4, static_cast<std::streamsize>(n))) return std::nullopt;
      std::string_view v(raw, 4 + n);
      std::uint64_t scale = v1 ? be(v, 20, 4) : be(v, 12, 4);
      std::uint64_t duration = v1 ? be(v, 24, 8) : be(v, 16, 4);
      // A duration of 0 is what a fragmented file writes: its length is in its fragments, not here.
      if (scale == 0 || duration == 0 || (v1 && duration == UINT64_MAX) || (!v1 && duration == 0xFFFFFFFFU)) {
        return std::nullopt;
      }
      std::uint64_t product = duration > UINT64_MAX / 1000 ? UINT64_MAX : duration * 1000;
      return product / scale;
    }
    pos += box->size;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> webm_duration_ms(std::string_view d) {
  auto header = find_element(d, 0, d.size(), 0x1A45DFA3);
  if (!header) return std::nullopt;
  auto segment = find_element(d, header->second, d.size(), 0x18538067);
  if (!segment) return std::nullopt;
  auto info = find_element(d, segment->first, segment->second, 0x1549A966);
  if (!info) return std::nullopt;
  double scale = 1'000'000;
  if (auto ts = find_element(d, info->first, info->second, 0x2AD7B1)) {
    if (ts->second - ts->first > 8) return std::nullopt;
    scale = static_cast<double>(be(d, ts->first, ts->second - ts->first));
  }
  auto dur = find_element(d, info->first, info->second, 0x4489);
  if (!dur) return std::nullopt;
  double value = 0;
  std::size_t n = dur->second - dur->first;
  if (n == 4) {
    value = std::bit_cast<float>(static_cast<std::uint32_t>(be(d, dur->first, 4)));
  } else if (n == 8) {
    value = std::bit_cast<double>(be(d, dur->first, 8));
  } else {
    return std::nullopt;
  }
  double ms = std::round(value * scale / 1'000'000.0);
  // A duration of 0 is a valid (empty) video; negative, infinite and absurd ones are not.
  if (!std::isfinite(ms) || ms < 0 || ms >= 1e15) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
}

std::optional<MediaItem> library_media_item(const std::string& file, const MediaEntry& entry) {
  auto format = is_library_media_name(file);
  if (!format) return std::nullopt;
  MediaItem item;
  item.file = file;
  item.name = entry.name.empty() ? "Média " + file.substr(2, 6) : entry.name;
  item.kind = is_video(*format) ? MediaKind::video : MediaKind::image;
  item.size = entry.size;
  if (item.kind == MediaKind::video) item.duration_ms = entry.duration_ms;
  return item;
}

MediaLibrary::MediaLibrary(fs::path folder, MediaEntries entries)
    : folder_(std::move(folder)), entries_(std::move(entries)) {}

std::optional<MediaItem> MediaLibrary::find(std::string_view file) const {
  std::lock_guard lock(entries_mutex_);
  auto it = entries_.find(std::string(file));
  if (it == entries_.end()) return std::nullopt;
  return library_media_item(it->first, it->second);
}

std::vector<MediaItem> MediaLibrary::list() const {
  std::vector<MediaItem> items;
  {
    std::lock_guard lock(entries_mutex_);
    for (const auto& [file, entry] : entries_) {
      if (auto item = library_media_item(file, entry)) items.push_back(std::move(*item));
    }
  }
  sort_by_display_name(items);
  return items;
}

template <class F>
void MediaLibrary::change_and_save(F&& change) {
  std::lock_guard save(save_mutex_);
  MediaEntries copy;
  {
    std::lock_guard lock(entries_mutex_);
    change(entries_);
    copy = entries_;
  }
  if (auto saved = save_media_library(folder_ / "library.json", copy); !saved) {
    media_library_log().warn("{}{}", kMediaNotSaved, saved.error());
  }
}

void MediaLibrary::add(const std::string& file, MediaEntry entry) {
  change_and_save([&](MediaEntries& entries) { entries[file] = std::move(entry); });
}

void MediaLibrary::rename(const std::string& file, const std::string& name) {
  change_and_save([&](MediaEntries& entries) {
    if (auto it = entries.find(file); it != entries.end()) it->second.name = name;
  });
}

void MediaLibrary::remove(const std::string& file) {
  change_and_save([&](MediaEntries& entries) { entries.erase(file); });
}

// An entry of the file: its three members, an unknown duration as null.
BOOST_DESCRIBE_STRUCT(MediaEntry, (), (name, size, duration_ms))

std::expected<void, std::string> save_media_library(const fs::path& path, const MediaEntries& entries) {
  auto saved = jsonfile::save_json_file(path, json::to_pretty_json(entries));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

namespace {

// The index of an index file's text (entries that are no object are skipped); an error when the
// text is no JSON object or repeats a key.
std::expected<MediaEntries, std::string> parse_media_index(std::string_view text) {
  auto parsed = json::parse_strict(text, json::ParseOptions{.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet attendu"));
  MediaEntries index;
  for (const auto& member : parsed->as_object()) {
    const auto* value = member.value().if_object();
    if (!value) continue;
    MediaEntry entry;
    if (const auto* name = value->if_contains("name"); name && name->is_string()) entry.name = name->as_string();
    if (const auto* size = value->if_contains("size"); size && size->is_number()) {
      entry.size = size->to_number<std::uint64_t>();
    }
    if (const auto* ms = value->if_contains("duration_ms"); ms && ms->is_number()) {
      entry.duration_ms = ms->to_number<std::uint64_t>();
    }
    index[std::string(member.key())] = std::move(entry);
  }
  return index;
}

// The folder's valid files with their entries of `index`; leftover copies deleted.
MediaEntries entries_of_folder(const fs::path& folder, const MediaEntries& index) {
  MediaEntries entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    std::error_code status_error;
    fs::file_status status = fs::symlink_status(it->path(), status_error);
    if (status_error) continue;
    if (name.starts_with(".tmp-")) {
      if (!fs::is_directory(status) && !fs::is_symlink(status)) {
        std::error_code removed;
        fs::remove(it->path(), removed);
        if (removed) media_library_log().warn("copie de média inachevée non supprimée : {}", removed.message());
      }
      continue;
    }
    if (!fs::is_regular_file(status) || !is_library_media_name(name)) continue;
    MediaEntry entry;
    if (auto found = index.find(name); found != index.end()) entry = found->second;
    std::error_code size_error;
    entry.size = static_cast<std::uint64_t>(fs::file_size(it->path(), size_error));
    entries[name] = std::move(entry);
  }
  return entries;
}

}  // namespace

MediaEntries load_media_entries(const fs::path& folder) {
  MediaEntries index;
  if (auto text = files::read_file(folder / "library.json"))
    index = parse_media_index(without_byte_order_mark(*text)).value_or(MediaEntries{});
  return entries_of_folder(folder, index);
}

MediaLibraryLoad load_media_library(const fs::path& folder) {
  const fs::path path = folder / "library.json";
  MediaEntries index;
  const jsonfile::LoadOptions options{
      .label = {.feature = "Médias", .shown_name = (folder.filename() / "library.json").generic_string()}};
  auto outcome = jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto read = parse_media_index(text);
    if (!read) return std::unexpected(std::move(read.error()));
    index = std::move(*read);
    return {};
  });
  if (!outcome.loaded) index.clear();
  MediaLibraryLoad result{entries_of_folder(folder, index), std::move(outcome.notice)};
  // The damaged file was set aside: the index taken from the backup must reach the file now.
  if (outcome.from_backup) {
    if (auto saved = save_media_library(path, result.entries); !saved)
      media_library_log().warn("{}{}", kMediaNotSaved, saved.error());
  }
  return result;
}

std::expected<MediaItem, std::string> copy_into_library(const files::NamedFile& source, MediaFormat format,
                                                        const fs::path& folder, std::string_view source_name) {
  std::error_code ec;
  files::make_folders(folder, ec);
  if (ec) return std::unexpected(std::string(kCannotCopy) + files::cause_text(ec));
  std::string id = new_uuid_hex();
  std::string file = "m-" + id.substr(0, 16) + "." + std::string(media_extension(format));
  fs::path temporary = folder / (".tmp-" + id);
  auto fail = [&](std::string text) -> std::expected<MediaItem, std::string> {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(std::move(text));
  };
  std::uint64_t copied = 0;
  {
    auto out = files::FileWriter::create(temporary);
    if (!out) return fail(std::string(kCannotCopy) + out.error().detail);
    std::optional<files::FileError> write_error;
    auto read = source.read_pieces(65'536, [&](std::string_view piece) {
      copied += piece.size();
      if (copied > kMaxMediaBytes) return false;
      if (auto written = out->append(piece); !written) {
        write_error = std::move(written.error());
        return false;
      }
      return true;
    });
    if (!read) return fail(std::string(kCannotCopy) + read.error().detail);
    if (write_error) return fail(std::string(kCannotCopy) + write_error->detail);
    if (copied > kMaxMediaBytes) return fail(std::string(kTooLargeMedia));
    if (auto finished = out->finish(); !finished) return fail(std::string(kCannotCopy) + finished.error().detail);
  }
  if (auto renamed = files::rename_durably(temporary, folder / file); !renamed) {
    return fail(std::string(kCannotCopy) + renamed.error().detail);
  }

  MediaEntry entry;
  entry.size = copied;
  if (format == MediaFormat::mp4) {
    std::ifstream stored(folder / file, std::ios::binary);
    if (stored) entry.duration_ms = mp4_file_duration_ms(stored);
  } else if (is_video(format)) {
    if (auto head = files::read_file_prefix(folder / file, 1'048'576)) entry.duration_ms = webm_duration_ms(*head);
  }
  entry.name = clean_library_name(utf8_lossy(file_stem_of(source_name))).value_or("Média");
  auto item = library_media_item(file, entry);
  return *item;
}

}  // namespace trovalen::audio
