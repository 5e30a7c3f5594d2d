// The Piper voices: six French voices of one model, spoken by the Piper program of the voice pack
// `piper-fr-mls`, run as a child process for each message (its command line fixed, the text on its
// standard input, a WAV file written to the temporary folder), then shifted by the pitch setting.
#pragma once

#include "tts/engine.h"
#include "voice_packs/manifest.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::voice_packs {

inline constexpr std::string_view kPiperModel = "fr_FR-mls-medium";
// The program and the model, in the pack's folder.
inline constexpr std::string_view kPiperProgram = "piper/piper";
inline constexpr std::string_view kPiperModelFile = "voices/fr_FR-mls-medium.onnx";
// The largest sound file taken: 16 MiB.
inline constexpr std::uint64_t kPiperMaxSoundBytes = 16u * 1024 * 1024;

// The speaker of a voice code "fr_FR-mls-medium#<number>" (an optional "+", leading zeros
// allowed): 5, 25, 27, 34, 62 or 84; none for anything else.
[[nodiscard]] std::optional<std::uint16_t> parse_piper_voice(std::string_view code);

// Piper's length scale for a rate in percent (50 to 200): 100 / rate, written with three
// decimals ("1.000", "0.769", "2.000").
[[nodiscard]] std::string piper_length_scale(std::uint16_t rate);

struct PiperEngineOptions {
  std::chrono::milliseconds time_limit{15'000};  // writing the text and waiting for the program
};

class PiperEngine final : public tts::SpeechEngine {
 public:
  // `manifest`: the files of the pack, whose program folder is hashed before the program first
  // runs (none: nothing is ever installed).
  PiperEngine(std::shared_ptr<PackTable> table, std::shared_ptr<const VoiceManifest> manifest,
              boost::asio::any_io_executor pool, PiperEngineOptions options = {});

  [[nodiscard]] tts::EngineKind kind() const override { return tts::EngineKind::piper; }
  boost::asio::awaitable<tts::SynthResult> synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                      std::int16_t pitch) override;
  boost::asio::awaitable<tts::VoicesResult> voices(bool refresh) override;
  [[nodiscard]] std::optional<tts::VoiceInfo> voice_info(std::string_view rest) const override;
  [[nodiscard]] bool available() const override;

 private:
  // Whether the pack's program and libraries are, byte for byte, the manifest's (checked once,
  // a success remembered); the French refusal otherwise.
  std::expected<void, std::string> check_program() const;

  std::shared_ptr<PackTable> table_;
  std::shared_ptr<const VoiceManifest> manifest_;
  boost::asio::any_io_executor pool_;
  PiperEngineOptions options_;
  mutable std::mutex program_mutex_;
  mutable bool program_checked_ = false;
};

}  // namespace trovalen::voice_packs
