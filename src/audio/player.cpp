#include "audio/player.h"

#include "base/logging.h"
#include "base/text.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::audio {
namespace {

constexpr auto player_log = logging::logger<"trovalen_app::audio">;

using Clock = std::chrono::steady_clock;

struct PlayCommand {
  std::uint8_t channel = 0;
  PlayRequest request;
};
struct StopCommand {
  std::uint8_t channel = 0;
};
struct TestCommand {};
struct DeviceCommand {
  std::optional<std::string> device;
};
using AudioCommand = std::variant<PlayCommand, StopCommand, TestCommand, DeviceCommand>;

// The label of a sound in logs and warnings.
std::string sound_label(const SoundSource& source) {
  if (std::holds_alternative<BytesSource>(source)) return "synthèse vocale";
  const auto& path = std::get<FileSource>(source).path;
  std::string text = path.string();
  std::size_t slash = text.find_last_of("/\\");
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return name;
}

struct Playing {
  std::uint64_t id = 0;
  std::shared_ptr<Sink> sink;
  std::shared_ptr<Mixer> mixer;  // the output it plays on
  bool orphaned = false;         // its output was closed: it counts as finished
  bool done() const { return orphaned || sink->finished(); }
};

}  // namespace

boost::json::value to_json(const std::vector<OutputDevice>& devices) {
  boost::json::array out;
  for (const OutputDevice& device : devices) {
    boost::json::object item;
    item.emplace("id", device.id);
    item.emplace("name", device.name);
    item.emplace("default", device.is_default);
    out.push_back(std::move(item));
  }
  return out;
}

std::expected<std::vector<OutputDevice>, std::string> list_output_devices(AudioBackend& backend) {
  auto held = backend.hold();
  std::optional<std::string> default_name = backend.default_device_name();
  auto devices = backend.devices();
  if (!devices) return std::unexpected("Impossible de lister les sorties audio : " + devices.error());
  std::vector<OutputDevice> out;
  for (BackendDevice& device : *devices) {
    if (!device.name) continue;
    OutputDevice entry;
    entry.id = *device.name;
    entry.name = device.description.value_or("Sortie audio");
    entry.is_default = default_name && *default_name == entry.id;
    out.push_back(std::move(entry));
  }
  std::stable_sort(out.begin(), out.end(), [](const OutputDevice& a, const OutputDevice& b) {
    if (a.is_default != b.is_default) return a.is_default;
    return to_lower_unicode(a.name) < to_lower_unicode(b.name);
  });
  out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id == b.id; }), out.end());
  return out;
}

class PlayerCore {
 public:
  PlayerCore(PlayerOptions options, PlayerHooks hooks) : options_(std::move(options)), hooks_(std::move(hooks)) {
    if (!options_.now) options_.now = [] { return Clock::now(); };
    configured_device_ = options_.configured_device;
  }
  ~PlayerCore() { shutdown(); }

  void start() {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "trovalen-audio");
      run();
    });
  }

  bool post(AudioCommand command) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(command));
    }
    wake_.notify_one();
    return true;
  }

  void post_or_log(AudioCommand command) {
    if (!post(std::move(command))) player_log().warn("lecteur audio arrêté : son ignoré");
  }

  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // the last handle went on the player thread itself
      } else {
        thread_.join();
      }
    }
  }

  AudioBackend& backend() { return *options_.backend; }

 private:
  // ---- the thread ----
  void run() {
    while (true) {
      std::optional<AudioCommand> command;
      {
        std::unique_lock lock(mutex_);
        auto ready = [&] { return closed_ || !queue_.empty(); };
        if (busy()) {
          wake_.wait_for(lock, std::chrono::milliseconds(25), ready);
        } else if (output_ && idle_since_) {
          auto deadline = *idle_since_ + options_.idle_close;
          auto left = deadline - options_.now();
          if (left > Clock::duration::zero()) wake_.wait_for(lock, left, ready);
        } else {
          wake_.wait(lock, ready);
        }
        if (!queue_.empty()) {
          command = std::move(queue_.front());
          queue_.pop_front();
        } else if (closed_) {
          break;
        }
      }
      if (command) handle(std::move(*command));
      housekeeping();
    }
    effects_.clear();
    speech_.reset();
    preview_.reset();
    close_output();
  }

  bool busy() const { return !effects_.empty() || speech_ || preview_; }

  void handle(AudioCommand command) {
    std::visit(
        [this](auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, PlayCommand>) {
            play(c.channel, std::move(c.request));
          } else if constexpr (std::is_same_v<T, StopCommand>) {
            stop(c.channel);
          } else if constexpr (std::is_same_v<T, TestCommand>) {
            test();
          } else {
            set_device(std::move(c.device));
          }
        },
        command);
  }

  std::optional<Playing>& slot(std::uint8_t channel) { return channel == kPreview ? preview_ : speech_; }

  void silence(Playing& playing) {
    if (playing.mixer) playing.mixer->remove(playing.sink.get());
  }

  void play(std::uint8_t channel, PlayRequest request) {
    if (channel != kEffects) {
      if (auto& held = slot(channel)) {
        silence(*held);
        held.reset();
      }
    }
    std::optional<SoundLoadError> error;
    auto source = decode_sound(request, cache_);
    if (!source) {
      error = source.error();
    } else {
      auto mixer = ensure_output();
      if (!mixer) {
        error = SoundLoadError{SoundLoadError::Kind::output, mixer.error()};
      } else {
        float volume = static_cast<float>(std::min<unsigned>(request.volume, 100)) / 100.0F;
        auto sink = std::make_shared<Sink>(std::move(*source), volume);
        (*mixer)->add(sink);
        no_output_warned_ = false;
        Playing playing{request.id, std::move(sink), *mixer};
        if (channel == kEffects) {
          while (effects_.size() >= kMaxEffects) {
            silence(effects_.front());
            effects_.pop_front();
          }
          effects_.push_back(std::move(playing));
        } else {
          slot(channel) = std::move(playing);
        }
        return;
      }
    }
    std::string label = sound_label(request.source);
    player_log().warn("son non joué ({}) : {}", label, error->debug());
    if (error->kind == SoundLoadError::Kind::decode) {
      if (const auto* file = std::get_if<FileSource>(&request.source)) {
        if (warned_paths_.insert(path_cache_key(file->path)).second) {
          warn("Impossible de lire ce son (format non reconnu) : " + label + ".");
        }
      }
    } else if (error->kind == SoundLoadError::Kind::output && !no_output_warned_) {
      no_output_warned_ = true;
      warn(std::string(kNoOutputWarning));
    }
    finished(channel, request.id);
  }

  void stop(std::uint8_t channel) {
    if (channel == kEffects) {
      for (Playing& playing : effects_) silence(playing);
      effects_.clear();
    } else if (auto& held = slot(channel)) {
      silence(*held);
      held.reset();
    }
  }

  void test() {
    if (preview_) {
      silence(*preview_);
      preview_.reset();
    }
    auto mixer = ensure_output();
    if (!mixer) {
      player_log().warn("tonalité de test non jouée : {}",
                        SoundLoadError{SoundLoadError::Kind::output, mixer.error()}.debug());
      warn(std::string(kNoOutputWarning));
      finished(kPreview, 0);
      return;
    }
    auto sink = std::make_shared<Sink>(test_tone(300), 1.0F);
    (*mixer)->add(sink);
    no_output_warned_ = false;
    preview_ = Playing{0, std::move(sink), *mixer};
  }

  void set_device(std::optional<std::string> device) {
    if (device != configured_device_) {
      close_output();
      configured_device_ = std::move(device);
    }
    fallback_warned_ = false;
  }

  std::expected<std::shared_ptr<Mixer>, std::string> ensure_output() {
    if (output_) {
      std::optional<std::string> failure = output_->stream->failure();
      if (!stream_failed_->load() && !failure) return output_->mixer;
      if (failure) player_log().warn("sortie audio : {}", *failure);
      player_log().warn("sortie audio en erreur : réouverture");
      close_output();
    }
    AudioBackend& backend = *options_.backend;
    auto held = backend.hold();  // one start of the library for the look-ups and the open
    std::optional<std::string> device;
    if (configured_device_) {
      auto devices = backend.devices();
      if (devices) {
        auto it = std::find_if(devices->begin(), devices->end(),
                               [&](const BackendDevice& d) { return d.name && *d.name == *configured_device_; });
        if (it != devices->end()) {
          fallback_warned_ = false;
          device = *it->name;
        } else if (!fallback_warned_) {
          fallback_warned_ = true;
          player_log().warn("sortie audio choisie introuvable ({}) : sortie par défaut", *configured_device_);
          warn(std::string(kFallbackWarning));
        }
      }
    }
    if (!device && !backend.has_default_device()) return std::unexpected(std::string("aucune sortie audio"));
    auto failed = std::make_shared<std::atomic<bool>>(false);
    auto opened = backend.open(device, [failed](std::string text) {
      player_log().warn("sortie audio : {}", text);
      failed->store(true);
    });
    if (!opened) return std::unexpected(opened.error());
    stream_failed_ = failed;
    output_ = std::move(*opened);
    idle_since_.reset();
    player_log().debug("sortie audio ouverte : {}", device.value_or("sortie par défaut"));
    return output_->mixer;
  }

  // Closes the output; what played on it is reported as finished at the next housekeeping.
  void close_output() {
    if (!output_) return;
    for (Playing& playing : effects_) playing.orphaned = true;
    if (speech_) speech_->orphaned = true;
    if (preview_) preview_->orphaned = true;
    output_.reset();
    idle_since_.reset();
  }

  void housekeeping() {
    std::vector<std::pair<std::uint8_t, std::uint64_t>> ended;
    for (auto it = effects_.begin(); it != effects_.end();) {
      if (it->done()) {
        ended.emplace_back(kEffects, it->id);
        it = effects_.erase(it);
      } else {
        ++it;
      }
    }
    for (std::uint8_t channel : {kSpeech, kPreview}) {
      auto& held = slot(channel);
      if (held && held->done()) {
        ended.emplace_back(channel, held->id);
        held.reset();
      }
    }
    // The quiet while starts when the last sound ended, before anyone hears that it did: a
    // listener that acts on the end (and moves the clock) finds it already counting.
    track_quiet_while();
    for (const auto& [channel, id] : ended) finished(channel, id);
  }

  void track_quiet_while() {
    if (!output_) return;
    if (!busy()) {
      auto now = options_.now();
      if (!idle_since_) {
        idle_since_ = now;
      } else if (now - *idle_since_ >= options_.idle_close) {
        player_log().debug("sortie audio fermée après {} s sans son", options_.idle_close.count());
        close_output();
      }
    } else {
      idle_since_.reset();
    }
  }

  void finished(std::uint8_t channel, std::uint64_t id) {
    if (hooks_.on_playback_finished) hooks_.on_playback_finished(channel, id);
  }

  void warn(std::string text) {
    player_log().warn("{}", text);
    if (hooks_.warn) hooks_.warn(std::move(text));
  }

  PlayerOptions options_;
  PlayerHooks hooks_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<AudioCommand> queue_;
  bool closed_ = false;

  // Owned by the player thread.
  std::deque<Playing> effects_;
  std::optional<Playing> speech_;
  std::optional<Playing> preview_;
  SoundByteCache cache_;
  std::set<std::string> warned_paths_;
  bool no_output_warned_ = false;
  std::optional<OpenOutput> output_;
  std::optional<Clock::time_point> idle_since_;
  std::shared_ptr<std::atomic<bool>> stream_failed_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::string> configured_device_;
  bool fallback_warned_ = false;

  friend std::expected<std::shared_ptr<AudioPlayer>, std::string> spawn_audio_thread(PlayerOptions, PlayerHooks);
};

void AudioPlayer::play(std::uint8_t channel, PlayRequest request) {
  core_->post_or_log(PlayCommand{channel, std::move(request)});
}
void AudioPlayer::stop(std::uint8_t channel) { core_->post_or_log(StopCommand{channel}); }
void AudioPlayer::test_output() { core_->post_or_log(TestCommand{}); }
std::expected<std::vector<OutputDevice>, std::string> AudioPlayer::output_devices() {
  return list_output_devices(core_->backend());
}
void AudioPlayer::set_output_device(std::optional<std::string> device) {
  core_->post_or_log(DeviceCommand{std::move(device)});
}
void AudioPlayer::shutdown() { core_->shutdown(); }

std::expected<std::shared_ptr<AudioPlayer>, std::string> spawn_audio_thread(PlayerOptions options, PlayerHooks hooks) {
  if (!options.backend) options.backend = make_sdl_backend();
  auto core = std::make_shared<PlayerCore>(std::move(options), std::move(hooks));
  try {
    core->start();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return std::make_shared<AudioPlayer>(std::move(core));
}

}  // namespace trovalen::audio
