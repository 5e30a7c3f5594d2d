// The collaborators' games of the installed catalogue: each entry of its index checked on its own
// (download address, id, author, version, card, catalogue entry) and turned into a catalogue entry
// marked as a game pack, the refused ones logged and left out. Each load replaces the registered
// collaborators' ids and download manifests.
#pragma once

#include "catalog/records.h"
#include "game_packs/installer.h"

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace trovalen::game_packs {

// The largest card image.
inline constexpr std::uint64_t kCardMaxBytes = 409'600;

// The accepted games in index order; `taken` ids and reserved ids (`builtin_ids`, the fixed
// game-pack ids...) are refused. An index that does not read gives nothing and leaves `tables` as
// they were.
[[nodiscard]] std::vector<catalog::GameCatalog> load_collab_games(const std::filesystem::path& catalogue_folder,
                                                                  const std::set<std::string, std::less<>>& taken,
                                                                  std::span<const std::string> builtin_ids,
                                                                  CollabTables& tables);

}  // namespace trovalen::game_packs
