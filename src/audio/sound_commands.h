// The interface's commands on sounds: the sound library (list, import, rename, data address,
// users, deletion), playback (status, mute, test, preview) and the audio output (list, choice,
// test tone).
#pragma once

#include "audio/audio_state.h"
#include "audio/sound_library.h"
#include "base/locked.h"
#include "presets/scene_commands.h"

#include <boost/json/value.hpp>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class SettingsStore;
class UiEvents;
namespace commands {
class CommandTable;
}
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::audio {

// One place of an overlay's settings that plays a sound.
struct OverlaySoundUse {
  std::string overlay_id;
  std::string overlay;
  std::string alert;  // the French label of the place ("Cadeau", "Roue : rotation", …)
  friend bool operator==(const OverlaySoundUse&, const OverlaySoundUse&) = default;
};

// The overlays' side of a sound's users; the overlay settings provide it.
class OverlaySoundUsers {
 public:
  virtual ~OverlaySoundUsers() = default;
  [[nodiscard]] virtual std::vector<OverlaySoundUse> find(std::string_view file) = 0;
  // Empties every place that plays `file`, saves the overlays and tells the interface; whether
  // anything changed, or "Impossible d'enregistrer les overlays : …".
  [[nodiscard]] virtual std::expected<bool, std::string> clear_sound(std::string_view file) = 0;
};
using OverlaySoundUsersSlot = Locked<std::shared_ptr<OverlaySoundUsers>>;

struct SoundCommandDeps {
  std::shared_ptr<SoundLibrary> library;
  std::shared_ptr<AudioState> audio;
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<presets::SceneStore> scenes;           // none: no rule uses a sound
  presets::SendReloadRules send_reload_rules;            // empty: no live task
  std::shared_ptr<OverlaySoundUsersSlot> overlay_users;  // empty slot: no overlay uses a sound
};

// Sends `sounds_changed` with the whole library (listed on the blocking pool).
boost::asio::awaitable<void> emit_sounds_changed(UiEvents* ui, std::shared_ptr<SoundLibrary> library,
                                                 boost::asio::any_io_executor blocking);

// "data:<mime>;base64,<content>".
[[nodiscard]] std::string data_url(std::string_view mime_type, std::string_view bytes);

void register_sound_commands(commands::CommandTable& table, SoundCommandDeps deps);

}  // namespace trovalen::audio
