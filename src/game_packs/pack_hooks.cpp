#include "game_packs/pack_hooks.h"

#include "base/logging.h"
#include "base/text.h"
#include "catalog/paths.h"
#include "platform/folders.h"
#include "platform/processes.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto pack_hooks_log = logging::logger<"trovalen_app::mods::game_pack">;

// Whether `inner` is `outer` or lies inside it, compared as the process checks compare folders.
bool within(const fs::path& outer, const fs::path& inner) {
  const platform::ProcessInfo probe{0, std::string(), inner};
  return platform::folder_in_use(outer, std::span(&probe, 1));
}

bool overlaps(const fs::path& a, const fs::path& b) { return within(a, b) || within(b, a); }

std::vector<fs::path> expand(const catalog::GameCatalog& entry) {
  std::vector<fs::path> out;
  for (const std::string& text : entry.own_data) {
    const auto path = catalog::parse_own_data_path(text);
    if (!path) continue;
    std::optional<fs::path> base;
    switch (path->base) {
      case catalog::OwnDataBase::appdata: base = platform::roaming_data_dir(); break;
      case catalog::OwnDataBase::localappdata: base = platform::local_data_dir(); break;
      case catalog::OwnDataBase::locallow:
        pack_hooks_log().info("jeux : {} : dossier {} sans équivalent sous Linux, ignoré", entry.game, text);
        continue;
    }
    if (!base || !base->is_absolute()) continue;
    fs::path folder = *base;
    for (const std::string& part : path->parts) folder /= fs::path(part);
    out.push_back(std::move(folder));
  }
  return out;
}

}  // namespace

std::optional<catalog::GameCatalog> PackCatalogs::entry(std::string_view game) const {
  if (builtin) {
    for (const catalog::GameCatalog& entry : *builtin) {
      if (entry.game == game) return entry;
    }
  }
  if (store) return store->catalog_game_entry(game);
  return std::nullopt;
}

std::vector<catalog::GameCatalog> PackCatalogs::all() const {
  std::vector<catalog::GameCatalog> out;
  if (builtin) out = *builtin;
  if (store) {
    for (catalog::GameCatalog& entry : store->entries()) out.push_back(std::move(entry));
  }
  return out;
}

std::expected<std::string, std::string> game_pack_label(const GamePackInstaller& installer,
                                                        const PackCatalogs& catalogs, std::string_view game) {
  if (!installer.is_pack_id(game)) {
    return std::unexpected(fmt::format("Le jeu « {} » ne s'installe pas depuis Trovalen ZEZA.", text_excerpt(game)));
  }
  if (auto entry = catalogs.entry(game)) return std::move(entry->label);
  return std::string(game);
}

DataFolders game_data_folders(const PackCatalogs& catalogs, std::string_view game, const std::vector<fs::path>& kept) {
  DataFolders out;
  const auto entry = catalogs.entry(game);
  if (!entry) return out;
  std::vector<fs::path> others;
  for (const catalog::GameCatalog& other : catalogs.all()) {
    if (other.game == game) continue;
    for (fs::path& folder : expand(other)) others.push_back(std::move(folder));
  }
  for (fs::path& folder : expand(*entry)) {
    const bool refused =
        std::any_of(kept.begin(), kept.end(), [&](const fs::path& app) { return overlaps(app, folder); }) ||
        std::any_of(others.begin(), others.end(), [&](const fs::path& other) { return overlaps(other, folder); });
    (refused ? out.refused : out.folders).push_back(std::move(folder));
  }
  return out;
}

}  // namespace trovalen::game_packs
