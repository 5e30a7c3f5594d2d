// The interface every speech engine implements, the sound one synthesis gives, and the set of
// engines the application holds: the online slot, the local (Windows) slot and the further
// engines found by their kind.
#pragma once

#include "tts/voice_ids.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tts {

// One complete sound file.
struct SynthAudio {
  std::optional<std::uint64_t> duration_ms;  // when the engine knows it
  std::string bytes;
  std::string format;  // "wav", else MP3
};

// A sound, or a French sentence that names the engine ("Voix Windows : délai dépassé.").
using SynthResult = std::expected<SynthAudio, std::string>;
using VoicesResult = std::expected<std::vector<VoiceInfo>, std::string>;

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
  [[nodiscard]] virtual EngineKind kind() const = 0;
  // The text spoken by the voice `rest` (the id without its engine and colon), at `rate` percent
  // of the normal speed and `pitch` percent higher or lower; each engine decides whether it
  // honours them.
  virtual boost::asio::awaitable<SynthResult> synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                         std::int16_t pitch) = 0;
  // The engine's voices; `refresh` is passed through and read by no engine.
  virtual boost::asio::awaitable<VoicesResult> voices(bool refresh) = 0;
  // The voice of that rest when the engine knows it without asking anyone.
  [[nodiscard]] virtual std::optional<VoiceInfo> voice_info(std::string_view rest) const = 0;
  // Whether the engine can take a synthesis now.
  [[nodiscard]] virtual bool available() const = 0;
};

struct EngineSet {
  std::shared_ptr<SpeechEngine> google;              // the online voice, or a local engine in its place
  std::shared_ptr<SpeechEngine> windows;             // the local voices
  std::vector<std::shared_ptr<SpeechEngine>> extra;  // further engines, found by their kind
};

// The engine of a voice kind: the online slot for google, the local slot for windows, else the
// first further engine of that kind; none when there is none.
[[nodiscard]] std::shared_ptr<SpeechEngine> engine_for(const EngineSet& engines, EngineKind kind);

// Appends a further engine.
void register_engine(EngineSet& engines, std::shared_ptr<SpeechEngine> engine);

}  // namespace trovalen::tts
