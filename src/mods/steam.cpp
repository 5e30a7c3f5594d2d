#include "mods/steam.h"

#include "base/text.h"
#include "mods/vdf.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;

bool only_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two library paths name the same folder when these are equal.
std::string library_key(const fs::path& path) {
  std::string text = utf8_lossy(path.string());
  std::replace(text.begin(), text.end(), '/', '\\');
  while (text.ends_with('\\')) text.pop_back();
  return ascii_lower(text);
}

std::optional<VdfObject> read_vdf(const fs::path& path) {
  const auto text = read_small_text_file(path);
  if (!text) return std::nullopt;
  auto parsed = parse_vdf(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The AppState object of a library's manifest for `app_id`.
std::optional<VdfObject> app_state(const fs::path& library, std::uint32_t app_id) {
  auto root = read_vdf(library / "steamapps" / ("appmanifest_" + std::to_string(app_id) + ".acf"));
  if (!root) return std::nullopt;
  const VdfValue* state = vdf_find(*root, "AppState");
  if (state == nullptr || state->object() == nullptr) return std::nullopt;
  return *state->object();
}

}  // namespace

std::vector<fs::path> steam_home_roots(const std::optional<fs::path>& home) {
  if (!home || home->empty()) return {};
  return {*home / ".local" / "share" / "Steam", *home / ".steam" / "steam"};
}

std::optional<fs::path> steam_install_path(const RegistryReader& registry, const std::vector<fs::path>& home_roots) {
  const std::pair<Hive, std::string_view> keys[] = {
      {Hive::current_user, R"(Software\Valve\Steam)"},
      {Hive::local_machine, R"(SOFTWARE\WOW6432Node\Valve\Steam)"},
      {Hive::local_machine, R"(SOFTWARE\Valve\Steam)"},
  };
  for (const auto& [hive, key] : keys) {
    auto value =
        clean_registry_text(registry.read_string(hive, key, hive == Hive::current_user ? "SteamPath" : "InstallPath"));
    if (!value) continue;
    std::replace(value->begin(), value->end(), '/', '\\');
    return fs::path(*value);
  }
  for (const fs::path& root : home_roots) {
    std::error_code ec;
    if (fs::is_directory(root, ec)) return root;
  }
  return std::nullopt;
}

std::vector<fs::path> steam_library_folders(const fs::path& steam) {
  std::vector<fs::path> found{steam};
  for (const fs::path& relative : {fs::path("steamapps/libraryfolders.vdf"), fs::path("config/libraryfolders.vdf")}) {
    const auto root = read_vdf(steam / relative);
    if (!root) continue;
    const VdfValue* list = vdf_find(*root, "libraryfolders");
    if (list == nullptr || list->object() == nullptr) continue;
    for (const auto& [key, value] : *list->object()) {
      std::string path;
      if (const VdfObject* entry = value.object()) {
        const VdfValue* entry_path = vdf_find(*entry, "path");
        if (entry_path != nullptr && entry_path->text() != nullptr) path = *entry_path->text();
      } else if (only_digits(key)) {
        path = *value.text();
      }
      if (!path.empty()) found.emplace_back(path);
    }
  }
  std::vector<fs::path> unique;
  std::vector<std::string> keys;
  for (fs::path& path : found) {
    std::string key = library_key(path);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    unique.push_back(std::move(path));
  }
  return unique;
}

std::optional<fs::path> find_in_steam_libraries(const std::vector<fs::path>& libraries, std::uint32_t app_id) {
  for (const fs::path& library : libraries) {
    const auto state = app_state(library, app_id);
    if (!state) continue;
    const VdfValue* dir = vdf_find(*state, "installdir");
    if (dir == nullptr || dir->text() == nullptr) continue;
    const std::string_view name = trim_white_space(*dir->text());
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/:\\") != std::string_view::npos) continue;
    const fs::path folder = library / "steamapps" / "common" / std::string(name);
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> steam_game_build(const std::vector<fs::path>& libraries, std::uint32_t app_id) {
  for (const fs::path& library : libraries) {
    const auto state = app_state(library, app_id);
    if (!state) continue;
    const VdfValue* build = vdf_find(*state, "buildid");
    if (build == nullptr || build->text() == nullptr) continue;
    std::string_view text = trim_white_space(*build->text());
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !only_digits(text)) continue;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number == 0) continue;
    return number;
  }
  return std::nullopt;
}

}  // namespace trovalen::mods
