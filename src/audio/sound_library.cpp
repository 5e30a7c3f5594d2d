#include "audio/sound_library.h"

#include "audio/sound_duration.h"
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
#include <map>
#include <system_error>

namespace trovalen::audio {
namespace {

namespace fs = std::filesystem;

constexpr auto sound_library_log = logging::logger<"trovalen_app::overlays_v2::media">;

// A regular file, links not followed: a link in the library is no library sound.
bool is_plain_file(const fs::path& path, std::uint64_t* size) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  if (size) {
    std::uintmax_t length = fs::file_size(path, ec);
    *size = ec ? 0 : static_cast<std::uint64_t>(length);
  }
  return true;
}

std::string default_sound_name(std::string_view file) { return "Son " + std::string(file.substr(2, 6)); }

// The index of an index file's text; an error when the text is no JSON object, repeats a key, or
// holds an entry whose name does not read (which spoils the whole index).
std::expected<SoundNames, std::string> parse_sound_names(std::string_view text) {
  auto parsed = json::parse_strict(text, json::ParseOptions{.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet attendu"));
  SoundNames names;
  for (const auto& member : parsed->as_object()) {
    std::string key(member.key());
    if (!is_library_sound_name(key)) continue;
    const boost::json::value* meta = &member.value();
    if (meta->is_array() && meta->as_array().size() == 1) meta = &meta->as_array()[0];
    std::string display;
    if (!meta->is_object()) return std::unexpected(key + " : objet attendu");
    if (const auto* name = meta->as_object().if_contains("name")) {
      if (!name->is_string()) return std::unexpected(key + ".name : texte attendu");
      display = std::string(name->as_string());
    }
    names.emplace(std::move(key), std::move(display));
  }
  return names;
}

}  // namespace

SoundLibrary::SoundLibrary(fs::path folder, SoundNames names) : folder_(std::move(folder)), names_(std::move(names)) {}

std::optional<ResolvedSound> SoundLibrary::resolve(std::string_view name) const {
  if (!is_library_sound_name(name)) return std::nullopt;
  auto format = sound_format_of(name.substr(19));
  fs::path path = folder_ / std::string(name);
  if (!format || !is_plain_file(path, nullptr)) return std::nullopt;
  return ResolvedSound{std::move(path), *format, sound_mime_type(*format)};
}

std::optional<std::optional<std::uint64_t>> SoundLibrary::cached_duration(std::string_view name) const {
  return durations_.with([&](const auto& map) -> std::optional<std::optional<std::uint64_t>> {
    auto it = map.find(std::string(name));
    if (it == map.end()) return std::nullopt;
    return it->second;
  });
}

std::optional<std::uint64_t> SoundLibrary::duration(std::string_view name) {
  if (auto cached = cached_duration(name)) return *cached;
  auto resolved = resolve(name);
  if (!resolved) return std::nullopt;
  auto bytes = read_library_sound(resolved->path);
  if (!bytes) return std::nullopt;
  std::optional<std::uint64_t> ms = sound_duration_ms(*bytes, resolved->format);
  durations_.with([&](auto& map) { map[std::string(name)] = ms; });
  return ms;
}

std::optional<SoundItem> SoundLibrary::entry(std::string_view name) {
  auto resolved = resolve(name);
  if (!resolved) return std::nullopt;
  SoundItem item;
  item.file = std::string(name);
  is_plain_file(resolved->path, &item.size);
  item.name = names_.with([&](const SoundNames& names) {
    auto it = names.find(item.file);
    return it == names.end() ? default_sound_name(name) : it->second;
  });
  item.duration_ms = duration(name);
  return item;
}

std::vector<SoundItem> SoundLibrary::list() {
  std::vector<SoundItem> items;
  std::error_code ec;
  fs::directory_iterator it(folder_, ec);
  if (ec) return items;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_library_sound_name(name)) continue;
    if (auto item = entry(name)) items.push_back(std::move(*item));
  }
  sort_by_display_name(items);
  return items;
}

std::expected<SoundItem, std::string> SoundLibrary::import(std::string_view bytes, SoundFormat declared,
                                                           std::string_view title) {
  if (bytes.size() > kMaxSoundBytes) return std::unexpected(std::string(kTooLargeSound));
  if (sniff_sound_format(bytes) != declared) {
    return std::unexpected(fmt::format("Ce fichier n'est pas un son {} valide.", sound_extension(declared)));
  }
  std::string file = "s-" + new_uuid_hex().substr(0, 16) + "." + std::string(sound_extension(declared));
  std::error_code folder_error;
  files::make_folders(folder_, folder_error);
  if (folder_error) return std::unexpected("Impossible de copier le son : " + files::cause_text(folder_error));
  if (auto written = files::replace_file(folder_ / file, folder_ / (file + ".tmp"), bytes); !written) {
    return std::unexpected("Impossible de copier le son : " + written.error().detail);
  }
  std::string display = clean_library_name(title).value_or("son");
  names_.with([&](SoundNames& names) {
    SoundNames copy = names;
    copy[file] = display;
    if (auto saved = save_sound_library(folder_, copy); !saved) {
      sound_library_log().warn("{}{}", kCannotSaveSounds, saved.error());
      return;
    }
    names = std::move(copy);
  });
  std::optional<std::uint64_t> ms = sound_duration_ms(bytes, declared);
  durations_.with([&](auto& map) { map[file] = ms; });
  return SoundItem{file, display, ms, bytes.size()};
}

std::expected<void, std::string> SoundLibrary::rename(const std::string& name, const std::string& display) {
  return names_.with([&](SoundNames& names) -> std::expected<void, std::string> {
    SoundNames copy = names;
    copy[name] = display;
    if (auto saved = save_sound_library(folder_, copy); !saved) {
      return std::unexpected(std::string(kCannotSaveSounds) + saved.error());
    }
    names = std::move(copy);
    return {};
  });
}

void SoundLibrary::forget(const std::string& name) {
  durations_.with([&](auto& map) { map.erase(name); });
  names_.with([&](SoundNames& names) {
    names.erase(name);
    if (auto saved = save_sound_library(folder_, names); !saved)
      sound_library_log().warn("{}{}", kCannotSaveSounds, saved.error());
  });
}

SoundNames load_sound_names(const fs::path& folder) {
  auto text = files::read_file(folder / "library.json");
  if (!text) return {};
  return parse_sound_names(without_byte_order_mark(*text)).value_or(SoundNames{});
}

SoundLibraryLoad load_sound_library(const fs::path& folder) {
  SoundLibraryLoad result;
  const jsonfile::LoadOptions options{
      .label = {.feature = "Sons", .shown_name = (folder.filename() / "library.json").generic_string()}};
  auto outcome = jsonfile::load_store(folder / "library.json", options,
                                      [&](std::string_view text) -> std::expected<void, std::string> {
                                        auto names = parse_sound_names(text);
                                        if (!names) return std::unexpected(std::move(names.error()));
                                        result.names = std::move(*names);
                                        return {};
                                      });
  if (!outcome.loaded) result.names.clear();
  result.notice = std::move(outcome.notice);
  // The damaged file was set aside: the index taken from the backup must reach the file now.
  if (outcome.from_backup) {
    if (auto saved = save_sound_library(folder, result.names); !saved) {
      sound_library_log().warn("{}{}", kCannotSaveSounds, saved.error());
    }
  }
  return result;
}

namespace {
// A sound's entry in "library.json": its display name.
struct SoundEntry {
  std::string name;
};
BOOST_DESCRIBE_STRUCT(SoundEntry, (), (name))
}  // namespace

std::expected<void, std::string> save_sound_library(const fs::path& folder, const SoundNames& names) {
  std::map<std::string, SoundEntry> entries;
  for (const auto& [file, display] : names) entries.emplace_hint(entries.end(), file, SoundEntry{display});
  auto saved = jsonfile::save_json_file(folder / "library.json", json::to_pretty_json(entries));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

std::expected<std::string, std::string> read_library_sound(const fs::path& path) {
  auto bytes = files::read_file_prefix(path, kMaxSoundBytes + 1);
  if (!bytes) return std::unexpected("Impossible de lire le son : " + bytes.error().detail);
  if (bytes->size() > kMaxSoundBytes) return std::unexpected(std::string(kTooLargeSound));
  return std::move(*bytes);
}

std::expected<std::string, std::string> read_at_most(std::istream& in, std::size_t limit) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - bytes.size())));
    if (in.bad()) return std::unexpected(files::cause_text(std::error_code(EIO, std::generic_category())));
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.gcount() == 0 || in.eof()) break;
  }
  return bytes;
}

}  // namespace trovalen::audio
