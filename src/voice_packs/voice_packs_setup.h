// The start-up of the offline voices: the pack table over the voice folder (`voices` in the
// application's local folder), the voice-pack state and its task when this build carries the
// maker's manifest, the live watch the downloads wait on, the service the speech commands read,
// and the offline engines that speech registers. Set up before speech, which takes the service and
// the engines.
#pragma once

#include "onnx_gate/runtime_gate.h"
#include "tts/engine.h"
#include "tts/voice_packs.h"
#include "voice_packs/download.h"
#include "voice_packs/inference.h"
#include "voice_packs/manifest.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::voice_packs {

// The test override of the content server and its manifest (VoicePacksSetupOptions).
inline constexpr std::string_view kVoicePacksService = "voice_packs";

// What a test puts in place of the maker's server and packs.
struct VoicePacksSetupOptions {
  std::shared_ptr<const VoiceManifest> manifest;
  std::string base_url;  // "http://127.0.0.1:<port>/voices/"
  bool allow_loopback = false;
  VoicePackTimings timings;
  std::uint64_t zeza_rate_limit = 1'500'000;
};

struct VoicePacksModule {
  std::shared_ptr<PackTable> pack_table;  // which packs are installed (voice_pack_state), and where (pack_dir)
  std::shared_ptr<VoicePackState> state;  // none when no download can be made
  std::shared_ptr<tts::VoicePackService> service;
  std::vector<std::shared_ptr<tts::SpeechEngine>> engines;  // Supertonic, then Piper
  std::shared_ptr<std::atomic<bool>> terms;                 // the Supertonic terms accepted
  // Opens the neural-network runtime of the Supertonic pack through its gate (for the features
  // that use the runtime the pack carries).
  RuntimeOpener open_runtime;
};

// `resource_dir`: the installed program's resources, whose "voices" folder older versions filled.
[[nodiscard]] std::shared_ptr<VoicePacksModule> setup_voice_packs(
    StartupContext& ctx, const std::optional<std::filesystem::path>& resource_dir);

// The service over a pack table and, when downloads can be made, their state; without one, the
// status is `unavailable` (the build has no packs, or their download cannot start).
[[nodiscard]] std::shared_ptr<tts::VoicePackService> voice_pack_service(std::shared_ptr<PackTable> table,
                                                                        std::shared_ptr<VoicePackState> state,
                                                                        tts::VoiceDownloadStatus unavailable);

}  // namespace trovalen::voice_packs
