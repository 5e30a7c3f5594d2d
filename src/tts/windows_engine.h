// The local voices engine: the voices installed on this computer (platform/speech_voices.h),
// listed as "windows:" ids and spoken into WAV files, each call run on the pool for blocking
// work under a time limit. The kind stays `windows` whatever the system, so that stored voice
// ids and the fall-back to a local voice read the same everywhere.
#pragma once

#include "tts/blocking.h"
#include "tts/engine.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>

namespace trovalen::platform {
class SpeechVoices;
}

namespace trovalen::tts {

class WindowsEngine final : public SpeechEngine {
 public:
  WindowsEngine(std::shared_ptr<platform::SpeechVoices> speech, boost::asio::any_io_executor pool,
                std::chrono::milliseconds time_limit = std::chrono::seconds(15));

  [[nodiscard]] EngineKind kind() const override { return EngineKind::windows; }
  boost::asio::awaitable<SynthResult> synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                 std::int16_t pitch) override;
  // The voices, or "Voix Windows : délai dépassé." after the time limit (the listing is left to
  // end on its own), "Voix Windows : liste indisponible." when it stopped without a result.
  boost::asio::awaitable<VoicesResult> voices(bool refresh) override;
  // Always none: no voice is known without asking the system.
  [[nodiscard]] std::optional<VoiceInfo> voice_info(std::string_view) const override { return std::nullopt; }
  // False while an earlier synthesis that overran its time limit still runs.
  [[nodiscard]] bool available() const override { return blocked_->load() == 0; }

  [[nodiscard]] const std::shared_ptr<BlockedCount>& blocked() const { return blocked_; }

 private:
  std::shared_ptr<platform::SpeechVoices> speech_;
  boost::asio::any_io_executor pool_;
  std::chrono::milliseconds time_limit_;
  std::shared_ptr<BlockedCount> blocked_ = std::make_shared<BlockedCount>(0);
};

}  // namespace trovalen::tts
