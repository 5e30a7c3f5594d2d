// Which ids name game packs: the fixed table (the maker's own games and the two data packs) and
// the collaborators' games registered from their catalogue; the form of a collaborator game id and
// the ids no collaborator game may take.
#pragma once

#include "game_packs/data_pack.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace trovalen::game_packs {

// The maker's own games installed as game packs. The interface holds the same list
// (ui/components/games/launch.js, GAME_PACKS): it is filled when the built-in catalogues ship.
inline constexpr std::array<std::string_view, 0> kOwnGamePackIds = {};

// The collaborators' catalogue, whose folder is the catalogue refresh's.
inline constexpr std::string_view kCataloguePackId = "catalogue";
// Why the game-pack install leaves that pack to the creations editor's background removal.
inline constexpr std::string_view kCutoutPackInstallElsewhere =
    "s'installe depuis l'éditeur de créations (« Supprimer l'arrière-plan »)";

// One of the fixed game-pack ids (exact comparison).
[[nodiscard]] bool is_fixed_pack_id(std::string_view id);

// The form of a collaborator game id: 2 to 32 bytes of a-z, 0-9 and "-", beginning with a letter.
[[nodiscard]] bool is_collab_game_id(std::string_view id);

// An id no collaborator game may take: a built-in game's, a fixed game-pack id, "overlay",
// "minecraft", "fs25", or one beginning with "custom-".
[[nodiscard]] bool is_reserved_collab_id(std::string_view id, std::span<const std::string> builtin_ids);

}  // namespace trovalen::game_packs
