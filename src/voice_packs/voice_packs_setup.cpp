#include "voice_packs/voice_packs_setup.h"

#include "async/runtime.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "voice_packs/check_run.h"
#include "voice_packs/live_watch.h"
#include "voice_packs/piper_engine.h"
#include "voice_packs/supertonic_engine.h"

#include <fmt/format.h>

namespace trovalen::voice_packs {

std::shared_ptr<VoicePacksModule> setup_voice_packs(StartupContext& ctx,
                                                    const std::optional<std::filesystem::path>& resource_dir) {
  auto module = std::make_shared<VoicePacksModule>();
  std::optional<std::filesystem::path> voices_dir;
  if (ctx.app_local_data_dir) voices_dir = *ctx.app_local_data_dir / "voices";
  module->pack_table = std::make_shared<PackTable>(voices_dir, ctx.data_folder / "tts-tmp");
  module->terms = std::make_shared<std::atomic<bool>>(false);
  auto watch = std::make_shared<ZezaWatch>();
  ctx.live->add(live_position::voice_downloads, watch, SimulatedEvents::kept_out);

  // The packs to fetch: a test's, else what this build carries (nothing by default, and nothing
  // for a start-up kept offline).
  const auto test = ctx.test_overrides.find<const VoicePacksSetupOptions>(kVoicePacksService);
  const auto& builtin = builtin_voice_packs();
  std::shared_ptr<const VoiceManifest> manifest;
  std::string content_host;
  if (test) {
    manifest = test->manifest;
  } else if (builtin && ctx.network) {
    manifest = builtin->manifest;
    content_host = builtin->content_host;
  }

  // Without any packs the page says once that this build has no offline voices, and offers no
  // retry; packs this start-up cannot fetch are a failure.
  tts::VoiceDownloadStatus unavailable;
  if (test || builtin) {
    unavailable.state = std::string(download_state::error);
    unavailable.error = std::string(tts::kOfflineVoicesUnavailable);
  } else {
    unavailable.state = std::string(tts::kVoicesNotInBuild);
  }
  if (manifest && voices_dir && ctx.runtime) {
    VoicePackConfig config = new_voice_pack_config(
        *voices_dir, resource_dir ? std::optional(*resource_dir / "voices") : std::nullopt, module->pack_table,
        [watch] { return watch->is_zeza(); }, content_host);
    if (test) {
      config.base_url = test->base_url;
      config.allow_loopback = test->allow_loopback;
      config.timings = test->timings;
      config.zeza_rate_limit = test->zeza_rate_limit;
    }
    auto state = new_voice_pack_state(std::move(config), manifest, ctx.runtime->blocking_pool());
    if (state) {
      module->state = std::move(*state);
    } else {
      // The voices stay absent; the rest of the application starts as usual.
      unavailable.state = std::string(download_state::error);
      unavailable.error = fmt::format("téléchargement des voix impossible : {}", state.error());
      ctx.warn(fmt::format("Voix hors ligne indisponibles : {}", *unavailable.error));
    }
  }
  // With nothing to run, a pack not installed is absent, not being downloaded.
  if (!module->state) module->pack_table->packs_busy.store(false);
  module->service = voice_pack_service(module->pack_table, module->state, std::move(unavailable));

  // The engines, in the order the speech worker finds them by kind.
  boost::asio::any_io_executor pool;
  if (ctx.runtime) pool = ctx.runtime->blocking_pool();
  std::optional<Sha256Digest> runtime_digest;
  if (manifest) {
    if (const auto index = manifest->find(fmt::format("{}/{}", kSupertonicPack, onnx_gate::kRuntimeLibrary))) {
      runtime_digest = manifest->files[*index].sha256;
    }
  }
  const std::filesystem::path supertonic_folder = module->pack_table->pack_dir(kSupertonicPack);
  module->open_runtime = [supertonic_folder, runtime_digest] {
    return onnx_gate::check_onnx_runtime(supertonic_folder, runtime_digest);
  };
  RuntimeCheck check_runtime =
      [runtime_digest](const std::filesystem::path& folder) -> std::expected<void, std::string> {
    const auto loaded = onnx_gate::check_onnx_runtime(folder, runtime_digest);
    if (loaded) return {};
    switch (loaded.error()) {
      case onnx_gate::GateFailure::modified:
        return std::unexpected(
            std::string("Voix Supertonic : moteur ONNX modifié, refusé (réinstallez Trovalen ZEZA)."));
      case onnx_gate::GateFailure::unloadable:
        return std::unexpected(std::string("Voix Supertonic : moteur ONNX impossible à charger."));
      case onnx_gate::GateFailure::not_in_build:
      case onnx_gate::GateFailure::missing: break;
    }
    return std::unexpected(std::string("Voix Supertonic : moteur ONNX introuvable (réinstallez Trovalen ZEZA)."));
  };
  auto holder = std::make_shared<ModelHolder>(onnx_inference_runtime(module->open_runtime), std::move(check_runtime));
  module->engines.push_back(std::make_shared<SupertonicEngine>(holder, module->pack_table, module->terms, pool));
  module->engines.push_back(std::make_shared<PiperEngine>(module->pack_table, manifest, pool));

  if (module->state) {
    ctx.after_setup([runtime = ctx.runtime, state = module->state, token = ctx.token] {
      runtime->spawn(voice_pack_task(state, token));
    });
  }
  return module;
}

}  // namespace trovalen::voice_packs
