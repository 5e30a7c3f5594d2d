// The commands of the streamer's statistics key: whether one is stored, and storing a new one
// (or none) in the secret store, after which every Valorant overlay fetches again with it.
#pragma once

#include "overlay_store/valorant_key.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace trovalen {
namespace commands {
class CommandTable;
}
namespace platform {
class SecretStore;
}
namespace overlay_live {
struct OverlaysState;
}
}  // namespace trovalen

namespace trovalen::valorant {

class StatsCache;

// The refusal of a text that does not have the form of a key.
inline constexpr std::string_view kKeyFormText = "Cette clé ne ressemble pas à une clé Korvadel (KRVD-…).";

struct KeyCommandDeps {
  std::shared_ptr<overlay_store::ValorantKey> key;
  std::shared_ptr<platform::SecretStore> secrets;  // none: a key cannot be stored
  std::shared_ptr<StatsCache> cache;
  std::shared_ptr<overlay_live::OverlaysState> overlays;  // told of a new key
  std::filesystem::path data_folder;                      // where an older version left the key
};

// valorant_key_status and valorant_key_set.
void register_valorant_key_commands(commands::CommandTable& table, KeyCommandDeps deps);

}  // namespace trovalen::valorant
