// For tests only: the overlays state with a real sound player over a library folder whose files
// cannot be measured (their length is unknown) and an audio output that records what it plays.
#pragma once

#include "audio/audio_state.h"
#include "audio/player.h"
#include "audio/sound_library.h"
#include "overlay_live/overlays_state_fake_for_test.h"
#include "overlay_live/trigger_sounds.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::overlay_live {

// The audio output as the overlays see it: records what it is asked to play.
class TsRecordingOutput final : public audio::AudioOutput {
 public:
  void play(std::uint8_t channel, audio::PlayRequest request) override {
    std::lock_guard lock(mutex_);
    played_.push_back({channel, std::get<audio::FileSource>(request.source).path.filename().string(), request.id,
                       request.start_ms, request.end_ms, request.volume});
  }
  void stop(std::uint8_t) override {}
  void test_output() override {}
  std::expected<std::vector<audio::OutputDevice>, std::string> output_devices() override { return {}; }
  void set_output_device(std::optional<std::string>) override {}

  struct Played {
    std::uint8_t channel = 0;
    std::string file;
    std::uint64_t id = 0;
    std::uint64_t start_ms = 0;
    std::optional<std::uint64_t> end_ms;
    std::uint8_t volume = 0;
  };
  std::vector<Played> played() const {
    std::lock_guard lock(mutex_);
    return played_;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& p : played()) names.push_back(p.file);
    return names;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Played> played_;
};

inline std::string ts_name(char digit, std::string_view ext = ".wav") {
  return "s-" + std::string(16, digit) + std::string(ext);
}

// The overlays state with a sound player over a library folder whose files cannot be measured
// (their length is unknown) and a recording output.
struct TsFixture : TickFixture {
  explicit TsFixture(std::size_t max_pending = kDefaultMaxPendingSounds, overlay_store::InstanceList overlays = {})
      : TickFixture(std::move(overlays)) {
    for (char digit : std::string("123456789a")) {
      std::ofstream(dir.path() / ts_name(digit)) << "not a sound";
    }
    audio->install_output(output);
    library = std::make_shared<audio::SoundLibrary>(dir.path(), audio::SoundNames{});
    player = std::make_shared<TriggerSoundPlayer>(state, TriggerSoundDeps{audio, library, std::nullopt, max_pending});
    state->sound_player = player;
    audio->install_trigger_queue(player);
  }

  std::uint64_t id_of(std::size_t played) const { return output->played().at(played).id; }

  std::shared_ptr<audio::AudioState> audio =
      std::make_shared<audio::AudioState>([clock = clock] { return clock->now_ms(); });
  std::shared_ptr<TsRecordingOutput> output = std::make_shared<TsRecordingOutput>();
  std::shared_ptr<audio::SoundLibrary> library;
  std::shared_ptr<TriggerSoundPlayer> player;
};

inline RuleSound ts_sound(char digit) { return RuleSound{ts_name(digit), 0, std::nullopt, 80}; }

}  // namespace trovalen::overlay_live
