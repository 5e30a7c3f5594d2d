// The speech worker: a message the rules decided to read gets its place on the audio player's
// speech lane at once, in arrival order, then a task of its own synthesises it (at most two at a
// time, in the order they asked), with the engine of its voice and a local voice standing in when
// that engine fails, and fills its place. Also the speech warnings, each shown at most once a
// minute.
#pragma once

#include "async/semaphore.h"
#include "tts/engine.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovalen {
class Clock;
namespace audio {
class AudioState;
}
}  // namespace trovalen

namespace trovalen::tts {

// A warning shown again only after this long.
inline constexpr std::uint64_t kWarningRepeatMs = 60'000;
// The duration of a sound nothing could measure.
inline constexpr std::uint64_t kUnknownDurationMs = 30'000;

// One message on its way to its place.
struct SpeechJob {
  std::string voice;
  std::string text;
  std::uint64_t item_id = 0;
  std::uint16_t rate = 100;
  std::int16_t pitch = 0;
  std::uint8_t volume = 80;
};

struct SpeechWorkerDeps {
  std::shared_ptr<audio::AudioState> audio;
  EngineSet engines;
  std::shared_ptr<const Clock> clock;
  std::function<void(std::string)> warning_sink;         // shows a speech warning (the `tts_warning` event)
  std::optional<boost::asio::any_io_executor> executor;  // none: no task can start
};

// How the speaking steps ended.
struct SpeakOutcome {
  enum class Kind { spoken, dropped, failed };
  Kind kind = Kind::spoken;
  std::string error;  // for failed: the cause
};

class SpeechWorker : public std::enable_shared_from_this<SpeechWorker> {
 public:
  explicit SpeechWorker(SpeechWorkerDeps deps);

  // The last step of the chat path: a place now, the synthesis as a task of its own. Without a
  // runtime the message is dropped with the log line "TTS : pas de runtime, message ignoré";
  // while muted, silently.
  void submit(std::string voice, std::string text, std::uint16_t rate, std::int16_t pitch, std::uint8_t volume);

  // The speaking steps for a reserved place: a permit of the two, nothing when the place went
  // meanwhile, the synthesis with its fall-back, then the place filled (spoken) or removed
  // (failed; with the warning "Synthèse vocale impossible : {}" when `warn_failure`).
  boost::asio::awaitable<SpeakOutcome> speak(SpeechJob job, bool warn_failure);

  // The voice's own engine, else a local voice in its place (with its warning); the final error.
  boost::asio::awaitable<SynthResult> synthesize_with_fallback(std::string voice, std::string text, std::uint16_t rate,
                                                               std::int16_t pitch);

  // Logs "TTS : {}" and shows the text unless the same text was shown less than a minute ago.
  void warn(const std::string& text);

  [[nodiscard]] const EngineSet& engines() const { return deps_.engines; }
  [[nodiscard]] const std::shared_ptr<audio::AudioState>& audio() const { return deps_.audio; }
  [[nodiscard]] const async::Semaphore& limiter() const { return limiter_; }
  [[nodiscard]] std::size_t recent_warning_count_for_testing();

 private:
  [[nodiscard]] std::uint64_t now_ms() const;

  SpeechWorkerDeps deps_;
  async::Semaphore limiter_{2};
  std::mutex warnings_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> recent_warnings_;  // text, when shown
};

}  // namespace trovalen::tts
