// Sound fixtures for the audio tests: real MP3, Ogg Vorbis and WAV bytes encoded on the spot,
// and a fake output library whose streams pull the mixer as fast as the test asks.
#pragma once

#include "audio/output.h"

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::audio::testing {

// `seconds` of a 440 Hz tone encoded in `format` (SF_FORMAT_… of libsndfile).
// With `cbr_level` (0 = highest bit rate, 1 = lowest) an MP3 is encoded at a constant rate.
inline std::string encode_tone(int format, double seconds, int rate = 44100, int channels = 1,
                               std::optional<double> cbr_level = std::nullopt) {
  struct Out {
    std::string bytes;
    sf_count_t pos = 0;
  } out;
  SF_VIRTUAL_IO io{[](void* u) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Out*>(u)->bytes.size()); },
                   [](sf_count_t off, int whence, void* u) -> sf_count_t {
                     auto* o = static_cast<Out*>(u);
                     sf_count_t base = whence == SEEK_SET   ? 0
                                       : whence == SEEK_CUR ? o->pos
                                                            : static_cast<sf_count_t>(o->bytes.size());
                     o->pos = base + off;
                     return o->pos;
                   },
                   [](void* p, sf_count_t n, void* u) -> sf_count_t {
                     auto* o = static_cast<Out*>(u);
                     sf_count_t a = std::max<sf_count_t>(
                         0, std::min<sf_count_t>(n, static_cast<sf_count_t>(o->bytes.size()) - o->pos));
                     std::memcpy(p, o->bytes.data() + o->pos, static_cast<std::size_t>(a));
                     o->pos += a;
                     return a;
                   },
                   [](const void* p, sf_count_t n, void* u) -> sf_count_t {
                     auto* o = static_cast<Out*>(u);
                     if (o->pos + n > static_cast<sf_count_t>(o->bytes.size()))
                       o->bytes.resize(static_cast<std::size_t>(o->pos + n));
                     std::memcpy(o->bytes.data() + o->pos, p, static_cast<std::size_t>(n));
                     o->pos += n;
                     return n;
                   },
                   [](void* u) -> sf_count_t { return static_cast<Out*>(u)->pos; }};
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
  if (!file) return {};
  if (cbr_level) {
    int mode = SF_BITRATE_MODE_CONSTANT;
    double level = *cbr_level;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
  auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
    }
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
  return out.bytes;
}

inline std::string mp3_tone(double seconds) { return encode_tone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, seconds); }
inline std::string ogg_tone(double seconds) { return encode_tone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, seconds); }
inline std::string wav_tone(double seconds, int rate = 44100) {
  return encode_tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, seconds, rate);
}

// A fake output library: a list of devices, a default, and streams whose mixer is pulled by a
// thread of the fake, many times faster than real time.
class FakeBackend final : public AudioBackend {
 public:
  struct State {
    std::mutex mutex;
    std::vector<BackendDevice> devices;
    std::optional<std::string> default_name;
    bool has_default = true;
    std::optional<std::string> list_error;
    std::optional<std::string> open_error;
    std::vector<std::optional<std::string>> opened;  // the device of each open, in order
    int open_streams = 0;
    std::uint64_t rendered_frames = 0;
    float peak = 0;
  };

  class Stream final : public OutputStream {
   public:
    Stream(std::shared_ptr<State> state, std::shared_ptr<Mixer> mixer)
        : state_(std::move(state)), mixer_(std::move(mixer)) {
      thread_ = std::thread([this] {
        std::vector<float> buffer(2 * 4800);
        while (!stop_.load()) {
          mixer_->render(buffer.data(), 4800);
          float peak = 0;
          for (float v : buffer) peak = std::max(peak, std::abs(v));
          {
            std::lock_guard lock(state_->mutex);
            state_->rendered_frames += 4800;
            state_->peak = std::max(state_->peak, peak);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    ~Stream() override {
      stop_.store(true);
      thread_.join();
      std::lock_guard lock(state_->mutex);
      --state_->open_streams;
    }
    std::optional<std::string> failure() const override {
      if (failed_.load()) return std::string("périphérique retiré");
      return std::nullopt;
    }
    std::atomic<bool> failed_{false};

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Mixer> mixer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };

  explicit FakeBackend(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::expected<std::vector<BackendDevice>, std::string> devices() override {
    std::lock_guard lock(state_->mutex);
    if (state_->list_error) return std::unexpected(*state_->list_error);
    return state_->devices;
  }
  std::optional<std::string> default_device_name() override {
    std::lock_guard lock(state_->mutex);
    return state_->default_name;
  }
  bool has_default_device() override {
    std::lock_guard lock(state_->mutex);
    return state_->has_default;
  }
  std::expected<OpenOutput, std::string> open(const std::optional<std::string>& device,
                                              std::function<void(std::string)>) override {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->open_error) return std::unexpected(*state_->open_error);
      state_->opened.push_back(device);
      ++state_->open_streams;
    }
    auto mixer = std::make_shared<Mixer>(48000, 2);
    auto stream = std::make_unique<Stream>(state_, mixer);
    last_stream = stream.get();
    return OpenOutput{std::move(stream), mixer};
  }

  Stream* last_stream = nullptr;  // the player thread's; read by tests while nothing plays

 private:
  std::shared_ptr<State> state_;
};

}  // namespace trovalen::audio::testing
