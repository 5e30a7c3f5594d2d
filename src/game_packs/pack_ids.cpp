#include "game_packs/pack_ids.h"

#include <algorithm>

namespace trovalen::game_packs {

bool is_fixed_pack_id(std::string_view id) {
  return id == kCataloguePackId || id == kCutoutPackId ||
         std::find(kOwnGamePackIds.begin(), kOwnGamePackIds.end(), id) != kOwnGamePackIds.end();
}

bool is_collab_game_id(std::string_view id) {
  if (id.size() < 2 || id.size() > 32 || id[0] < 'a' || id[0] > 'z') return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool is_reserved_collab_id(std::string_view id, std::span<const std::string> builtin_ids) {
  if (is_fixed_pack_id(id) || id == "overlay" || id == "minecraft" || id == "fs25" || id.starts_with("custom-")) {
    return true;
  }
  return std::find(builtin_ids.begin(), builtin_ids.end(), id) != builtin_ids.end();
}

}  // namespace trovalen::game_packs
