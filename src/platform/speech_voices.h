// The speech voices installed on this computer: their list and the synthesis of a plain text into
// a WAV file. Windows has its system synthesizer; on Linux the voices are those of the espeak-ng
// program, run as a separate process for every call (never linked). Both operations block.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::platform {

enum class VoiceGender { female, male, unknown };

// One installed voice.
struct SystemVoice {
  std::string id;    // what `synthesize` takes back
  std::string name;  // the name shown to the user
  std::string lang;  // a BCP-47 language tag ("fr-FR"), empty when unknown
  VoiceGender gender = VoiceGender::unknown;
  friend bool operator==(const SystemVoice&, const SystemVoice&) = default;
};

enum class SpeechFailureKind {
  unsupported,      // this system has no voices to offer (the program is missing)
  list_failed,      // the voice list could not be read
  voice_not_found,  // no installed voice has this id (compared exactly)
  synthesis_failed,
  too_large,  // the sound would pass the size cap
  timed_out,  // the synthesis ran past its time limit and was stopped
};

struct SpeechFailure {
  SpeechFailureKind kind = SpeechFailureKind::synthesis_failed;
  std::string detail;  // the system's own text, for the log
};

class SpeechVoices {
 public:
  virtual ~SpeechVoices() = default;
  // Every installed voice, sorted by language then name (bytes, stable).
  [[nodiscard]] virtual std::expected<std::vector<SystemVoice>, SpeechFailure> list_voices() = 0;
  // The text spoken as plain text (never markup or phoneme codes) by the voice `voice_id`, at
  // `rate` percent of the normal speed (50 to 200) and `pitch` percent higher or lower (-50 to
  // 50): a complete WAV file.
  [[nodiscard]] virtual std::expected<std::string, SpeechFailure> synthesize(std::string_view voice_id,
                                                                             std::string_view text, std::uint16_t rate,
                                                                             std::int16_t pitch) = 0;
};

struct SpeechVoicesOptions {
  std::filesystem::path program = "espeak-ng";   // the speech program (Linux)
  std::chrono::milliseconds time_limit{15'000};  // a run of the program past it is killed
  std::size_t max_sound_bytes = 16 * 1024 * 1024;
};

// The voices of this system.
[[nodiscard]] std::shared_ptr<SpeechVoices> system_speech_voices(SpeechVoicesOptions options = {});

// The espeak-ng listing ("espeak-ng --voices") read as voices, and espeak's language codes as
// BCP-47 tags ("en-gb-x-rp" gives "en-GB-x-rp"); exposed for tests.
[[nodiscard]] std::vector<SystemVoice> parse_espeak_voice_list(std::string_view listing);
[[nodiscard]] std::string espeak_language_tag(std::string_view code);

}  // namespace trovalen::platform
