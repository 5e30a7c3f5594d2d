#include "tts/tts_setup.h"

#include "async/runtime.h"
#include "audio/audio_state.h"
#include "base/json_mapping.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "platform/speech_voices.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "tts/chat_consumer.h"
#include "tts/speech_upkeep.h"
#include "tts/tts_commands.h"
#include "tts/tts_settings.h"
#include "tts/voice_packs.h"
#include "tts/windows_engine.h"
#include "tts/worker.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <filesystem>
#include <system_error>

namespace trovalen::tts {
namespace {

constexpr auto tts_setup_log = logging::logger<"trovalen_app">;

// Folders of older versions: the old model folder removed whole, the temporary folder emptied.
void remove_old_folders(const StartupContext& ctx) {
  std::error_code ignored;
  std::filesystem::remove_all(ctx.data_folder / "tts-tmp", ignored);
  const std::filesystem::path models = ctx.data_folder / "tts-models";
  std::error_code error;
  if (!std::filesystem::exists(models, error)) return;
  auto remove = [models] {
    std::error_code failed;
    std::filesystem::remove_all(models, failed);
    if (failed) tts_setup_log().warn("{} non supprimé : {}", models.string(), failed.message());
  };
  if (ctx.runtime) {
    boost::asio::post(ctx.runtime->blocking_pool(), remove);
  } else {
    remove();
  }
}

// The warning event's payload: the text the interface shows.
struct TtsWarning {
  std::string message;
};
BOOST_DESCRIBE_STRUCT(TtsWarning, (), (message))

}  // namespace

std::shared_ptr<TtsModule> setup_tts(StartupContext& ctx, std::shared_ptr<audio::AudioState> audio,
                                     TtsSetupOptions options) {
  auto module = std::make_shared<TtsModule>();
  UiEvents* ui = ctx.ui;
  remove_old_folders(ctx);

  boost::asio::any_io_executor pool;
  std::optional<boost::asio::any_io_executor> executor;
  if (ctx.runtime) {
    pool = ctx.runtime->blocking_pool();
    executor = ctx.runtime->executor();
  }

  // The engines, built once.
  auto terms = options.terms ? options.terms : std::make_shared<TermsFlag>(false);
  auto local_voices = options.local_voices ? options.local_voices
                                           : platform::system_speech_voices({.time_limit = options.local_time_limit});
  EngineSet engines;
  engines.windows = std::make_shared<WindowsEngine>(local_voices, pool, options.local_time_limit);
  if (auto online = OnlineEngine::create(options.online, pool)) {
    engines.google = *online;
  } else {
    tts_setup_log().error("voix {} désactivées : {}", "Google", online.error());
    engines.google = std::make_shared<WindowsEngine>(local_voices, pool, options.local_time_limit);
  }
  auto download_listener = [ui](const VoiceDownloadStatus& status) {
    if (ui) emit_or_log(*ui, "tts_voice_download", json::to_json(status));
  };
  if (options.voice_packs) {
    module->packs = options.voice_packs;
    module->packs->set_status_listener(download_listener);
  } else {
    module->packs = unavailable_voice_packs(download_listener);
  }
  if (options.offline_engines.empty()) {
    register_engine(engines, pack_voice_engine(EngineKind::supertonic, module->packs, terms));
    register_engine(engines, pack_voice_engine(EngineKind::piper, module->packs, terms));
  }
  for (auto& engine : options.offline_engines) register_engine(engines, std::move(engine));

  // The settings, then the worker over the speech lane.
  TtsSettingsLoad loaded = load_tts_settings(ctx.data_folder, terms);
  if (loaded.warning) ctx.warn(std::move(*loaded.warning));
  module->settings = loaded.settings;
  SpeechWorkerDeps deps;
  deps.audio = audio;
  deps.engines = std::move(engines);
  deps.clock = ctx.clock;
  deps.executor = executor;
  deps.warning_sink = [ui](std::string text) {
    if (!ui) return;
    emit_or_log(*ui, "tts_warning", json::to_json(TtsWarning{std::move(text)}), "trovalen_app::tts");
  };
  module->worker = std::make_shared<SpeechWorker>(std::move(deps));
  audio->speech_status.set([ui](audio::SpeechCounts counts) {
    if (ui) emit_or_log(*ui, "tts_status", tts_status_value(TtsStatus{counts.pending, counts.speaking}));
  });

  register_tts_commands(ctx.commands, TtsCommandDeps{module->settings, module->worker, module->packs});
  ctx.live->add(live_position::speech,
                chat_speech_consumer(module->settings, audio,
                                     [worker = std::weak_ptr<SpeechWorker>(module->worker)](SpeechRequest request) {
                                       if (auto w = worker.lock()) {
                                         w->submit(std::move(request.voice), std::move(request.text), request.rate,
                                                   request.pitch, request.volume);
                                       }
                                     }),
                SimulatedEvents::reach);
  if (ctx.runtime) {
    UpkeepSleep sleep = [token = ctx.token](std::chrono::milliseconds duration) {
      return async::sleep_for(token, duration);
    };
    ctx.runtime->spawn(speech_upkeep_loop(audio, options.upkeep_every, std::move(sleep), ctx.token));
  }
  return module;
}

}  // namespace trovalen::tts
