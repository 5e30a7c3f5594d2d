#include "screens/import.h"

#include "audio/media_library.h"
#include "audio/sound_duration.h"
#include "base/files.h"
#include "base/media_files.h"
#include "base/text.h"
#include "commands/named_file.h"
#include "screens/editing.h"
#include "screens/store.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

namespace trovalen::screens {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWebmHeadBytes = 1'048'576;
// A sound's length may need its last page (Ogg) or its whole size (MP3 without a header that
// tells): sounds up to this size are read whole, longer ones play for the default length.
constexpr std::size_t kMaxMeasuredSoundBytes = 52'428'800;

std::string extension_of(const fs::path& file) {
  const std::string extension = file.extension().string();
  return extension.empty() ? std::string() : extension.substr(1);
}

MediaKind kind_of(MediaClass media_class) {
  switch (media_class) {
    case MediaClass::picture: return MediaKind::image;
    case MediaClass::video: return MediaKind::video;
    case MediaClass::sound: return MediaKind::audio;
  }
  return MediaKind::image;
}

}  // namespace

std::optional<std::uint64_t> stored_media_duration_ms(const fs::path& file) {
  const std::string extension = extension_of(file);
  if (extension == "mp4") {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return audio::mp4_file_duration_ms(in);
  }
  if (extension == "webm") {
    auto head = files::read_file_prefix(file, kWebmHeadBytes);
    return head ? audio::webm_duration_ms(*head) : std::nullopt;
  }
  if (std::optional<SoundFormat> format = sound_format_of(extension)) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxMeasuredSoundBytes) return std::nullopt;
    auto bytes = files::read_file(file);
    return bytes ? audio::sound_duration_ms(*bytes, *format) : std::nullopt;
  }
  return std::nullopt;
}

std::expected<AddedFiles, std::string> add_files_to_screen(ScreensStore& store, std::string_view screen_id,
                                                           const std::vector<std::string>& paths) {
  if (!valid_screen_id(screen_id) || !store.find(screen_id)) return std::unexpected(std::string("Écran introuvable."));
  const fs::path folder = store.screen_folder(screen_id);

  AddedFiles out;
  std::vector<Item> added;
  for (const std::string& text : paths) {
    const fs::path source(text);
    const std::string shown = utf8_lossy(source.filename().string());
    auto file = commands::open_named_file(source);
    if (!file) {
      out.refused.push_back(std::move(file.error()));
      continue;
    }
    std::expected<ImportedMedia, MediaImportError> imported = import_screen_media(folder, *file);
    if (!imported) {
      out.refused.push_back(fmt::format("{} : {}", shown, imported.error().text));
      continue;
    }
    Item item;
    item.id = new_screen_id();
    item.name = sanitize_text(shown, kMaxItemName);
    item.file = imported->file_name;
    item.kind = kind_of(imported->media_class);
    item.bytes = imported->size;
    item.duration_ms = stored_media_duration_ms(folder / imported->file_name);
    item.enabled = true;
    added.push_back(std::move(item));
  }

  std::expected<std::vector<Screen>, std::string> committed =
      store.modify([&](std::vector<Screen>& list) -> std::expected<void, std::string> {
        auto screen = std::find_if(list.begin(), list.end(), [&](const Screen& s) { return s.id == screen_id; });
        if (screen == list.end()) return std::unexpected(std::string("Écran introuvable."));
        if (screen->items.size() + added.size() > kMaxItems) return std::unexpected(too_many_items_text());
        screen->items.insert(screen->items.end(), added.begin(), added.end());
        return {};
      });
  if (!committed) {
    for (const Item& item : added) {
      std::error_code ignored;
      fs::remove(folder / item.file, ignored);
    }
    return std::unexpected(std::move(committed.error()));
  }
  out.screens = std::move(*committed);
  return out;
}

}  // namespace trovalen::screens
