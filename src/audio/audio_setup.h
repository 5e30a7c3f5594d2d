// The start-up of sounds and media: the libraries, the audio state, the player thread on the
// chosen output with the stored mute switch, the commands, and the player's stop at exit.
#pragma once

#include "audio/audio_state.h"
#include "audio/media_commands.h"
#include "audio/media_library.h"
#include "audio/sound_commands.h"
#include "audio/sound_library.h"
#include "net/http_client.h"
#include "presets/scene_commands.h"

#include <memory>
#include <string_view>

namespace trovalen {
class SettingsStore;
struct StartupContext;
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::audio {

// The module's handles, kept in the application state.
struct AudioModule {
  std::shared_ptr<SoundLibrary> sounds;
  std::shared_ptr<MediaLibrary> media;
  std::shared_ptr<AudioState> state;
  std::shared_ptr<AudioPlayer> player;  // none: the thread could not start
  // The overlays' side of the users of a sound, filled by the overlay settings once they exist.
  std::shared_ptr<OverlaySoundUsersSlot> overlay_sound_users = std::make_shared<OverlaySoundUsersSlot>();
  // The same for the users of a media.
  std::shared_ptr<MediaOverlayUsersSlot> overlay_media_users = std::make_shared<MediaOverlayUsersSlot>();
};

// The test override of how the sound search reaches its site (net::HttpClientOptions).
inline constexpr std::string_view kSoundSearchService = "sound_search";

struct AudioSetupOptions {
  std::shared_ptr<AudioBackend> backend;             // none: SDL
  std::optional<net::HttpClientOptions> myinstants;  // none: the shipped MyInstants client
};

[[nodiscard]] std::shared_ptr<AudioModule> setup_audio(StartupContext& ctx, std::shared_ptr<SettingsStore> settings,
                                                       std::shared_ptr<presets::SceneStore> scenes,
                                                       presets::SendReloadRules send_reload_rules,
                                                       AudioSetupOptions options = {});

}  // namespace trovalen::audio
