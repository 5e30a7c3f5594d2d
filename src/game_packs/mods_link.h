// The one seam between the game packs and the mods, owned by the game packs: the mods' answers to
// the packs' hooks (the folder the streamer chose for a game, a new choice saved with the general
// settings, a pack's mod payload taken out of its Steam game), and the mods list that follows the
// collaborators' games the packs register.
#pragma once

#include <memory>

namespace trovalen {
class SettingsStore;
}
namespace trovalen::mods {
struct Mods;
}

namespace trovalen::game_packs {

struct GamePacks;

// Fills the packs' hooks with the mods' answers and hands the mods the collaborators' games
// registered so far, then each later change of them.
void link_mods(GamePacks& packs, const mods::Mods& mods, const std::shared_ptr<SettingsStore>& settings);

}  // namespace trovalen::game_packs
