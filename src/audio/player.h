// The audio player: one thread, "trovalen-audio", owns the output and every playing sound; the
// rest of the application posts commands to it through `AudioOutput` without ever blocking.
// Sounds that end, or fail to start, come back as (channel, id); problems the user must know
// about come back as French sentences.
#pragma once

#include "audio/decode.h"
#include "audio/output.h"

#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::audio {

// The channels (lanes) of the player.
inline constexpr std::uint8_t kEffects = 0;
inline constexpr std::uint8_t kSpeech = 1;
inline constexpr std::uint8_t kPreview = 2;
inline constexpr std::size_t kMaxEffects = 8;

// One audio output of the system, as the settings page lists them.
struct OutputDevice {
  std::string id;
  std::string name;
  bool is_default = false;
  friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};
[[nodiscard]] boost::json::value to_json(const std::vector<OutputDevice>& devices);

inline constexpr std::string_view kNoOutputWarning =
    "Aucune sortie audio disponible : les sons ne peuvent pas être joués.";
inline constexpr std::string_view kFallbackWarning =
    "La sortie audio choisie est introuvable : les sons passent par la sortie par défaut.";

// What the rest of the application sees of the player.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void play(std::uint8_t channel, PlayRequest request) = 0;
  virtual void stop(std::uint8_t channel) = 0;
  virtual void test_output() = 0;
  // Lists the outputs on the caller's thread; "Impossible de lister les sorties audio : …".
  [[nodiscard]] virtual std::expected<std::vector<OutputDevice>, std::string> output_devices() = 0;
  virtual void set_output_device(std::optional<std::string> device) = 0;
};

// The device list of the backend: default first, then by lower-cased name (bytes), neighbours
// with the same id dropped.
[[nodiscard]] std::expected<std::vector<OutputDevice>, std::string> list_output_devices(AudioBackend& backend);

struct PlayerHooks {
  // (channel, id) of each sound that ended by itself or did not start; on the player thread.
  std::function<void(std::uint8_t, std::uint64_t)> on_playback_finished;
  // A French sentence for the user; on the player thread.
  std::function<void(std::string)> warn;
};

struct PlayerOptions {
  std::shared_ptr<AudioBackend> backend;  // none: SDL
  std::optional<std::string> configured_device;
  // The player's monotonic clock (tests move it to reach the idle limit).
  std::function<std::chrono::steady_clock::time_point()> now;
  std::chrono::seconds idle_close{1800};
};

class PlayerCore;

// The handle of the player thread. Copies share the thread; it ends when the last handle goes
// or when `shutdown` is called (which waits for it).
class AudioPlayer final : public AudioOutput {
 public:
  explicit AudioPlayer(std::shared_ptr<PlayerCore> core) : core_(std::move(core)) {}
  void play(std::uint8_t channel, PlayRequest request) override;
  void stop(std::uint8_t channel) override;
  void test_output() override;
  [[nodiscard]] std::expected<std::vector<OutputDevice>, std::string> output_devices() override;
  void set_output_device(std::optional<std::string> device) override;
  // Stops the thread: sounds stop, the output closes; waits for the thread to end. Later
  // commands are dropped with a log line.
  void shutdown();

 private:
  std::shared_ptr<PlayerCore> core_;
};

// Starts the player thread; the system's error when it cannot be created.
[[nodiscard]] std::expected<std::shared_ptr<AudioPlayer>, std::string> spawn_audio_thread(PlayerOptions options,
                                                                                          PlayerHooks hooks);

}  // namespace trovalen::audio
