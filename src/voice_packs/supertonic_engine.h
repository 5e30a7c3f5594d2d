// The Supertonic voices: ten voices of the model of the voice pack `supertonic-3`, read only once
// the user accepted its terms of use. Each request is checked (voice, pack, terms, text), then the
// model runs on the pool for blocking work, one request at a time, within a time limit counted
// from the moment the request holds the model; the WAV it gives is shifted by the pitch setting.
#pragma once

#include "tts/blocking.h"
#include "tts/engine.h"
#include "voice_packs/manifest.h"
#include "voice_packs/supertonic_model.h"

#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::voice_packs {

// The model's speed for a rate in percent: the rate kept within 50 to 200, times 1.05, over 100.
[[nodiscard]] float supertonic_speed(std::uint16_t rate);

class SupertonicEngine final : public tts::SpeechEngine {
 public:
  SupertonicEngine(std::shared_ptr<SupertonicBackend> backend, std::shared_ptr<PackTable> table,
                   std::shared_ptr<const std::atomic<bool>> terms, boost::asio::any_io_executor pool,
                   std::chrono::milliseconds time_limit = std::chrono::seconds(30));

  [[nodiscard]] tts::EngineKind kind() const override { return tts::EngineKind::supertonic; }
  boost::asio::awaitable<tts::SynthResult> synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                      std::int16_t pitch) override;
  boost::asio::awaitable<tts::VoicesResult> voices(bool refresh) override;
  [[nodiscard]] std::optional<tts::VoiceInfo> voice_info(std::string_view rest) const override;
  // The pack installed and no request still running past its limit.
  [[nodiscard]] bool available() const override;

  // Requests still running past their time limit.
  [[nodiscard]] std::uint64_t blocked() const { return blocked_->load(); }

 private:
  std::shared_ptr<SupertonicBackend> backend_;
  std::shared_ptr<PackTable> table_;
  std::shared_ptr<const std::atomic<bool>> terms_;
  boost::asio::any_io_executor pool_;
  std::chrono::milliseconds time_limit_;
  std::shared_ptr<tts::BlockedCount> blocked_ = std::make_shared<tts::BlockedCount>(0);
};

}  // namespace trovalen::voice_packs
