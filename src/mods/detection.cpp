#include "mods/detection.h"

#include "base/text.h"
#include "catalog/paths.h"
#include "mods/steam.h"

#include <system_error>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(path, ec);
}

std::optional<fs::path> registry_folder(const RegistryReader& registry, Hive hive, const std::string& key) {
  if (auto location = clean_registry_text(registry.read_string(hive, key, "InstallLocation"))) {
    return fs::path(*location);
  }
  if (auto command = registry.read_string(hive, key, "UninstallString")) return folder_from_uninstall_string(*command);
  return std::nullopt;
}

}  // namespace

std::string_view name_of(InstallSource source) {
  switch (source) {
    case InstallSource::steam: return "steam";
    case InstallSource::registry: return "registry";
    case InstallSource::folder: return "folder";
  }
  return "folder";
}

std::optional<fs::path> join_game_relative_path(const fs::path& base, std::string_view relative) {
  if (!catalog::is_safe_relative_path(relative)) return std::nullopt;
  fs::path joined = base;
  std::string_view rest = trim_white_space(relative);
  while (!rest.empty()) {
    const auto cut = rest.find_first_of("/\\");
    const std::string_view piece = trim_white_space(rest.substr(0, cut));
    if (!piece.empty() && piece != ".") joined /= std::string(piece);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return joined;
}

std::vector<fs::path> registry_candidates(const catalog::GameCatalog& game, const RegistryReader& registry) {
  std::vector<fs::path> found;
  for (const std::string& name : uninstall_key_names(game.installer_app_id, game.uninstall_registry_key)) {
    if (!is_valid_key_name(name)) continue;
    for (const UninstallRoot& root : kUninstallRoots) {
      auto folder = registry_folder(registry, root.hive, std::string(root.path) + "\\" + name);
      // A stale entry (the folder deleted, the entry left behind) must not hide a live one under
      // the next root.
      if (folder && is_folder(*folder)) {
        found.push_back(std::move(*folder));
        break;
      }
    }
  }
  return found;
}

GameInstall find_game_folder(const catalog::GameCatalog& game, const DetectionSources& sources,
                             const std::optional<fs::path>& chosen_folder) {
  std::vector<std::pair<fs::path, InstallSource>> candidates;
  if (game.own_game && chosen_folder) candidates.emplace_back(*chosen_folder, InstallSource::folder);
  if (game.steam_app_id) {
    if (const auto steam = steam_install_path(sources.registry, sources.steam_home_roots)) {
      if (auto folder = find_in_steam_libraries(steam_library_folders(*steam), *game.steam_app_id)) {
        candidates.emplace_back(std::move(*folder), InstallSource::steam);
      }
    }
  }
  for (fs::path& folder : registry_candidates(game, sources.registry)) {
    candidates.emplace_back(std::move(folder), InstallSource::registry);
  }
  std::erase_if(candidates, [](const auto& c) { return !is_folder(c.first) || is_link(c.first); });
  if (candidates.empty()) return {};
  if (game.install_check_path) {
    for (const auto& [folder, source] : candidates) {
      const auto check = join_game_relative_path(folder, *game.install_check_path);
      std::error_code ec;
      if (check && fs::exists(*check, ec)) return {folder, true, source};
    }
    return {candidates.front().first, false, candidates.front().second};
  }
  return {candidates.front().first, true, candidates.front().second};
}

}  // namespace trovalen::mods
