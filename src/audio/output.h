// The audio output side of the player: the mixer that sums the playing sounds (each a sink with
// its own volume, silenced at once by removing it) and the output library behind a small
// interface (device list, default device, open stream), so that the player can be tested over a
// fake and runs over SDL.
#pragma once

#include "audio/decode.h"

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct _SDL_AudioStream;

namespace trovalen::audio {

// One playing sound on a mixer. Finished once its source and its conversion are drained.
class Sink {
 public:
  Sink(std::unique_ptr<DecodedSource> source, float volume);
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  [[nodiscard]] bool finished() const { return finished_.load(std::memory_order_acquire); }
  // Adds up to `frames` frames of this sound at the mixer's format into `out`.
  void mix_into(float* out, std::size_t frames, int rate, int channels);

 private:
  std::unique_ptr<DecodedSource> source_;
  float volume_;
  _SDL_AudioStream* stream_ = nullptr;
  int stream_rate_ = 0;
  int stream_channels_ = 0;
  bool source_done_ = false;
  std::vector<float> decode_buffer_;
  std::vector<float> mix_buffer_;
  std::atomic<bool> finished_{false};
};

// The sounds of one open output, summed by the output's thread.
class Mixer {
 public:
  Mixer(int rate, int channels) : rate_(rate), channels_(channels) {}
  [[nodiscard]] int rate() const { return rate_; }
  [[nodiscard]] int channels() const { return channels_; }

  void add(std::shared_ptr<Sink> sink);
  // Silences the sink at once.
  void remove(const Sink* sink);
  // Fills `out` (frames × channels floats) with the sum of the playing sounds.
  void render(float* out, std::size_t frames);

 private:
  const int rate_;
  const int channels_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Sink>> sinks_;
};

// A 880 Hz sine at 48,000 samples per second, one channel, scaled by 0.25, for `ms`.
[[nodiscard]] std::unique_ptr<DecodedSource> test_tone(std::uint64_t ms);

// One output device as the output library reports it.
struct BackendDevice {
  std::optional<std::string> name;         // none: its name cannot be read
  std::optional<std::string> description;  // none: no descriptive name
};

// An open output stream; closing it is destroying it.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // The library's text when the stream stopped on its own (its device was removed).
  [[nodiscard]] virtual std::optional<std::string> failure() const { return std::nullopt; }
};

struct OpenOutput {
  std::unique_ptr<OutputStream> stream;
  std::shared_ptr<Mixer> mixer;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // The output devices in the library's order, or the library's error text.
  [[nodiscard]] virtual std::expected<std::vector<BackendDevice>, std::string> devices() = 0;
  // The default output device's name; none when there is none or it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> default_device_name() = 0;
  // Whether the system has a default output at all (its name may still be unknown).
  [[nodiscard]] virtual bool has_default_device() = 0;
  // Keeps the output library ready across several calls (a listing, then an open) so that it is
  // not started and stopped between them; released by dropping the handle. None when the library
  // needs no such hold, or could not start.
  [[nodiscard]] virtual std::shared_ptr<void> hold() { return nullptr; }
  // Opens a stream on the named device (none: the default one); `on_error` is called on the
  // library's thread when the stream fails.
  [[nodiscard]] virtual std::expected<OpenOutput, std::string> open(const std::optional<std::string>& device,
                                                                    std::function<void(std::string)> on_error) = 0;
};

// The SDL output; the driver is SDL's choice (SDL_AUDIODRIVER picks one: "dummy", "disk"). SDL's
// audio is started only while the outputs are listed or a stream is open.
[[nodiscard]] std::shared_ptr<AudioBackend> make_sdl_backend();

}  // namespace trovalen::audio
