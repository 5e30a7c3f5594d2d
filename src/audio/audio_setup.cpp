#include "audio/audio_setup.h"

#include "audio/myinstants.h"
#include "base/clock.h"
#include "base/logging.h"
#include "desktop/emitters.h"
#include "desktop/hooks.h"
#include "presets/scene_store.h"
#include "settings/settings.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

namespace trovalen::audio {
namespace {

constexpr auto audio_setup_log = logging::logger<"trovalen_app">;

// After everything else has stopped: the player's sounds stop and its thread ends.
constexpr int kPlayerStopPosition = 100;

}  // namespace

std::shared_ptr<AudioModule> setup_audio(StartupContext& ctx, std::shared_ptr<SettingsStore> settings,
                                         std::shared_ptr<presets::SceneStore> scenes,
                                         presets::SendReloadRules send_reload_rules, AudioSetupOptions options) {
  auto module = std::make_shared<AudioModule>();
  std::filesystem::path folder = ctx.data_folder / kSoundFolderName;
  SoundLibraryLoad sounds = load_sound_library(folder);
  if (sounds.notice) ctx.warn(std::move(*sounds.notice));
  module->sounds = std::make_shared<SoundLibrary>(folder, std::move(sounds.names));
  std::filesystem::path media_folder = ctx.data_folder / kMediaFolderName;
  MediaLibraryLoad media = load_media_library(media_folder);
  if (media.notice) ctx.warn(std::move(*media.notice));
  module->media = std::make_shared<MediaLibrary>(media_folder, std::move(media.entries));
  std::shared_ptr<Clock> clock = ctx.clock;
  module->state = std::make_shared<AudioState>([clock] { return clock ? clock->now_ms() : 0; });

  AppSettings stored = settings ? settings->snapshot() : AppSettings{};
  PlayerOptions player_options;
  player_options.backend = std::move(options.backend);
  player_options.configured_device = stored.sound_output_device;
  PlayerHooks hooks;
  hooks.on_playback_finished = [weak = std::weak_ptr<AudioState>(module->state)](std::uint8_t channel,
                                                                                 std::uint64_t id) {
    if (auto state = weak.lock()) state->on_playback_finished(channel, id);
  };
  if (ctx.ui) {
    auto sink = desktop::warning_sink(*ctx.ui);
    hooks.warn = [sink](std::string text) { sink(text); };
    module->state->preview_ended.set(desktop::sound_preview_ended_emitter(*ctx.ui));
  }
  auto player = spawn_audio_thread(std::move(player_options), std::move(hooks));
  if (player) {
    module->player = *player;
    module->state->install_output(*player);
    ctx.exit.add_step(ExitPass::last, kPlayerStopPosition, [player = *player] { player->shutdown(); });
  } else {
    audio_setup_log().error("lecteur audio non démarré : {}", player.error());
  }
  module->state->set_sounds_muted(stored.sounds_muted);

  if (scenes) {
    scenes->set_sound_check(
        [library = module->sounds](std::string_view file) { return library->resolve(file).has_value(); });
  }

  SoundCommandDeps deps;
  deps.library = module->sounds;
  deps.audio = module->state;
  deps.settings = std::move(settings);
  deps.scenes = std::move(scenes);
  deps.send_reload_rules = std::move(send_reload_rules);
  deps.overlay_users = module->overlay_sound_users;
  register_sound_commands(ctx.commands, std::move(deps));
  register_media_commands(ctx.commands, MediaCommandDeps{module->media, module->overlay_media_users});
  register_myinstants_commands(ctx.commands,
                               MyInstantsCommandDeps{make_myinstants_fetcher(options.myinstants), module->sounds});
  return module;
}

}  // namespace trovalen::audio
