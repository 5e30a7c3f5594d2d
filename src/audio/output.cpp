#include "audio/output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trovalen::audio {
namespace {

constexpr std::size_t kDecodeFrames = 1024;

class ToneSource final : public DecodedSource {
 public:
  explicit ToneSource(std::uint64_t ms) : total_(ms * 48) {}
  int sample_rate() const override { return 48000; }
  int channels() const override { return 1; }
  std::size_t read(float* out, std::size_t frames) override {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, total_ - done_));
    for (std::size_t i = 0; i < n; ++i) {
      double t = static_cast<double>(done_ + i) / 48000.0;
      out[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 880.0 * t));
    }
    done_ += n;
    return n;
  }

 private:
  std::uint64_t total_;
  std::uint64_t done_ = 0;
};

}  // namespace

std::unique_ptr<DecodedSource> test_tone(std::uint64_t ms) { return std::make_unique<ToneSource>(ms); }

Sink::Sink(std::unique_ptr<DecodedSource> source, float volume) : source_(std::move(source)), volume_(volume) {}

Sink::~Sink() {
  if (stream_) SDL_FreeAudioStream(stream_);
}

void Sink::mix_into(float* out, std::size_t frames, int rate, int channels) {
  if (finished()) return;
  if (!stream_ || stream_rate_ != rate || stream_channels_ != channels) {
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(source_->channels()), source_->sample_rate(),
                                 AUDIO_F32SYS, static_cast<Uint8>(channels), rate);
    stream_rate_ = rate;
    stream_channels_ = channels;
    if (!stream_) {
      finished_.store(true, std::memory_order_release);
      return;
    }
  }
  const std::size_t want_bytes = frames * static_cast<std::size_t>(channels) * sizeof(float);
  decode_buffer_.resize(kDecodeFrames * static_cast<std::size_t>(source_->channels()));
  while (!source_done_ && static_cast<std::size_t>(SDL_AudioStreamAvailable(stream_)) < want_bytes) {
    std::size_t n = source_->read(decode_buffer_.data(), kDecodeFrames);
    if (n == 0) {
      source_done_ = true;
      SDL_AudioStreamFlush(stream_);
      break;
    }
    SDL_AudioStreamPut(stream_, decode_buffer_.data(),
                       static_cast<int>(n * static_cast<std::size_t>(source_->channels()) * sizeof(float)));
  }
  mix_buffer_.resize(frames * static_cast<std::size_t>(channels));
  int got = SDL_AudioStreamGet(stream_, mix_buffer_.data(), static_cast<int>(want_bytes));
  std::size_t samples = got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0;
  for (std::size_t i = 0; i < samples; ++i) out[i] += mix_buffer_[i] * volume_;
  if (source_done_ && SDL_AudioStreamAvailable(stream_) == 0) finished_.store(true, std::memory_order_release);
}

void Mixer::add(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void Mixer::remove(const Sink* sink) {
  std::shared_ptr<Sink> gone;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto& s) { return s.get() == sink; });
  if (it == sinks_.end()) return;
  gone = std::move(*it);
  sinks_.erase(it);
}

void Mixer::render(float* out, std::size_t frames) {
  std::fill(out, out + frames * static_cast<std::size_t>(channels_), 0.0F);
  std::lock_guard lock(mutex_);
  for (const auto& sink : sinks_) sink->mix_into(out, frames, rate_, channels_);
  std::erase_if(sinks_, [](const auto& s) { return s->finished(); });
  for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels_); ++i)
    out[i] = std::clamp(out[i], -1.0F, 1.0F);
}

namespace {

class SdlStream;

// SDL's audio subsystem, held only while something needs it: a call that lists the outputs, or
// an open stream. Initialised at start-up, SDL's device-polling thread would wake ten times a
// second for the program's whole life; an idle program must not wake at all. SDL counts the
// initialisations, so the holds of several callers nest.
class SdlBackend final : public AudioBackend, public std::enable_shared_from_this<SdlBackend> {
 public:
  std::expected<std::vector<BackendDevice>, std::string> devices() override {
    std::lock_guard lock(mutex_);
    AudioHold hold;
    if (!hold) return std::unexpected(hold.error());
    int count = SDL_GetNumAudioDevices(0);
    if (count < 0) return std::unexpected(std::string(SDL_GetError()));
    std::vector<BackendDevice> out;
    for (int i = 0; i < count; ++i) {
      BackendDevice device;
      if (const char* name = SDL_GetAudioDeviceName(i, 0)) {
        device.name = name;
        device.description = name;
      }
      out.push_back(std::move(device));
    }
    return out;
  }

  std::optional<std::string> default_device_name() override {
    std::lock_guard lock(mutex_);
    AudioHold hold;
    if (!hold) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0 || !name) return std::nullopt;
    std::string out(name);
    SDL_free(name);
    return out;
  }

  bool has_default_device() override {
    std::lock_guard lock(mutex_);
    AudioHold hold;
    return hold && SDL_GetNumAudioDevices(0) != 0;
  }

  std::shared_ptr<void> hold() override {
    std::lock_guard lock(mutex_);
    auto held = std::make_shared<AudioHold>();
    if (!*held) return nullptr;
    // Released under the lock like every other SDL call.
    return std::shared_ptr<void>(held.get(), [held](void*) mutable {
      std::lock_guard release_lock(mutex_);
      held.reset();
    });
  }

  std::expected<OpenOutput, std::string> open(const std::optional<std::string>& device,
                                              std::function<void(std::string)> on_error) override;

 private:
  friend class SdlStream;

  // One initialisation of SDL's audio subsystem, quit when it goes; made and dropped under the lock.
  class AudioHold {
   public:
    AudioHold() : held_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      if (!held_) error_ = SDL_GetError();
    }
    ~AudioHold() {
      if (held_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioHold(const AudioHold&) = delete;
    AudioHold& operator=(const AudioHold&) = delete;
    explicit operator bool() const { return held_; }
    [[nodiscard]] const std::string& error() const { return error_; }

   private:
    bool held_;
    std::string error_;
  };

  // SDL's audio state is global to the process: every backend (one per player, and a process can
  // hold several) takes the same lock around its SDL calls.
  static inline std::mutex mutex_;
};

class SdlStream final : public OutputStream {
 public:
  SdlStream(std::shared_ptr<SdlBackend> backend, std::shared_ptr<Mixer> mixer)
      : backend_(std::move(backend)), mixer_(std::move(mixer)) {}
  ~SdlStream() override {
    if (device_ == 0 && !hold_) return;  // never opened (the open's failures drop their hold first)
    std::lock_guard lock(SdlBackend::mutex_);
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    hold_.reset();
  }

  std::optional<std::string> failure() const override {
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return std::string("périphérique audio retiré");
    return std::nullopt;
  }

  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlStream*>(user);
    std::size_t frames = static_cast<std::size_t>(len) / sizeof(float) / static_cast<std::size_t>(self->channels_);
    self->mixer_->render(reinterpret_cast<float*>(stream), frames);
  }

  std::shared_ptr<SdlBackend> backend_;
  std::optional<SdlBackend::AudioHold> hold_;  // SDL's audio stays up while the stream is open
  std::shared_ptr<Mixer> mixer_;
  SDL_AudioDeviceID device_ = 0;
  int channels_ = 2;
};

std::expected<OpenOutput, std::string> SdlBackend::open(const std::optional<std::string>& device,
                                                        std::function<void(std::string)>) {
  std::lock_guard lock(mutex_);
  // The mixer's format is known only once the device is open: build the stream first, then
  // give it the mixer before the device starts pulling.
  auto stream = std::make_unique<SdlStream>(shared_from_this(), nullptr);
  if (!stream->hold_.emplace()) {
    std::string error = stream->hold_->error();
    stream->hold_.reset();
    return std::unexpected(std::move(error));
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlStream::callback;
  want.userdata = stream.get();
  SDL_AudioSpec got{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(device ? device->c_str() : nullptr, 0, &want, &got,
                                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    std::string error = SDL_GetError();
    stream->hold_.reset();
    return std::unexpected(std::move(error));
  }
  stream->device_ = id;
  stream->channels_ = got.channels;
  stream->mixer_ = std::make_shared<Mixer>(got.freq, got.channels);
  auto mixer = stream->mixer_;
  SDL_PauseAudioDevice(id, 0);
  return OpenOutput{std::move(stream), std::move(mixer)};
}

}  // namespace

std::shared_ptr<AudioBackend> make_sdl_backend() { return std::make_shared<SdlBackend>(); }

}  // namespace trovalen::audio
