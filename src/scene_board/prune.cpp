#include "scene_board/prune.h"

#include "base/text.h"
#include "board_settings/board_settings.h"

#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace trovalen::scene_board {

namespace fs = std::filesystem;
namespace bj = boost::json;

namespace {

// The picture a stored case names, in either of its forms (by name, or third by position).
const bj::string* case_image(const bj::value& card) {
  if (const bj::object* fields = card.if_object()) {
    const bj::value* image = fields->if_contains("image");
    return image ? image->if_string() : nullptr;
  }
  if (const bj::array* fields = card.if_array(); fields && fields->size() > 2) return (*fields)[2].if_string();
  return nullptr;
}

// The pictures each board key's cases name, over every board that carries the key: two boards
// that share a key share its folder, and a file either names stays.
std::map<std::string, std::set<std::string>, std::less<>> named_pictures(const presets::PresetsFile& scenes) {
  std::map<std::string, std::set<std::string>, std::less<>> named;
  for (const presets::Preset& scene : scenes.presets) {
    if (!scene.overlay) continue;
    const std::string_view key = scene.overlay->key();
    if (!boards::is_short_id(key)) continue;
    std::set<std::string>& names = named[std::string(key)];
    if (const bj::object* items = scene.overlay->items()) {
      for (const auto& item : *items) {
        if (const bj::string* image = case_image(item.value())) names.emplace(*image);
      }
    }
  }
  return named;
}

std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return out;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    out.push_back(it->path());
  }
  return out;
}

}  // namespace

void prune_scene_images(const fs::path& images_dir, const presets::PresetsFile& scenes) {
  std::error_code error;
  if (!fs::is_directory(images_dir, error)) return;
  const auto named = named_pictures(scenes);
  for (const fs::path& entry : entries_of(images_dir)) {
    const std::string name = utf8_lossy(entry.filename().string());
    if (!boards::is_short_id(name)) continue;
    auto board = named.find(name);
    if (board == named.end()) {
      fs::remove_all(entry, error);
      continue;
    }
    if (fs::is_symlink(entry, error) || !fs::is_directory(entry, error)) continue;
    for (const fs::path& file : entries_of(entry)) {
      if (board->second.contains(utf8_lossy(file.filename().string()))) continue;
      fs::remove(file, error);
    }
  }
}

}  // namespace trovalen::scene_board
