// What the speech tests share: an output that records what the speech lane asks it, engines whose
// syntheses a test scripts (results, failures and waits), and a gate a scripted job waits at.
#pragma once

#include "audio/audio_state.h"
#include "fakes/wait_until.h"
#include "platform/speech_voices.h"
#include "tts/engine.h"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::tts::test_fakes {

// A gate that a job waits at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    opened_cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    opened_cv.wait(lock, [&] { return opened; });
  }
};

// The player as the speech lane sees it: every play and stop, in order.
struct RecordingOutput final : audio::AudioOutput {
  void play(std::uint8_t channel, audio::PlayRequest request) override {
    std::lock_guard lock(mutex);
    std::string text;
    if (const auto* bytes = std::get_if<audio::BytesSource>(&request.source); bytes && bytes->bytes) {
      text = *bytes->bytes;
    }
    log.push_back(fmt::format("play {} {} {} v{}", channel, request.id, text, request.volume));
  }
  void stop(std::uint8_t channel) override {
    std::lock_guard lock(mutex);
    log.push_back(fmt::format("stop {}", channel));
  }
  void test_output() override {}
  std::expected<std::vector<audio::OutputDevice>, std::string> output_devices() override { return {}; }
  void set_output_device(std::optional<std::string>) override {}

  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(log, {});
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return log;
  }
  std::mutex mutex;
  std::vector<std::string> log;
};

// An engine whose answer to each text the test sets: a sound whose bytes are the text, a failure,
// or a wait at a gate first (on the pool for blocking work, as the real engines wait).
class ScriptedEngine final : public SpeechEngine {
 public:
  ScriptedEngine(EngineKind kind, boost::asio::any_io_executor pool) : kind_(kind), pool_(std::move(pool)) {}

  EngineKind kind() const override { return kind_; }

  boost::asio::awaitable<SynthResult> synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                 std::int16_t pitch) override {
    std::shared_ptr<Gate> gate;
    std::optional<std::string> failure;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(fmt::format("{}|{}|{}|{}", rest, text, rate, pitch));
      if (auto g = gates_.find(text); g != gates_.end()) gate = g->second;
      if (auto f = failures_.find(text); f != failures_.end()) failure = f->second;
      if (fail_all_) failure = *fail_all_;
    }
    if (gate) {
      co_await boost::asio::post(pool_, boost::asio::use_awaitable);
      gate->wait();
    }
    if (failure) co_return std::unexpected(*failure);
    co_return SynthAudio{duration_ms_, text, format_};
  }

  boost::asio::awaitable<VoicesResult> voices(bool) override {
    std::lock_guard lock(mutex_);
    if (voices_failure_) co_return std::unexpected(*voices_failure_);
    co_return voices_;
  }
  std::optional<VoiceInfo> voice_info(std::string_view rest) const override {
    std::lock_guard lock(mutex_);
    auto found = info_.find(std::string(rest));
    if (found == info_.end()) return std::nullopt;
    return found->second;
  }
  bool available() const override { return available_; }

  std::shared_ptr<Gate> hold(const std::string& text) {
    std::lock_guard lock(mutex_);
    return gates_[text] = std::make_shared<Gate>();
  }
  void fail(const std::string& text, std::string error) {
    std::lock_guard lock(mutex_);
    failures_[text] = std::move(error);
  }
  void fail_all(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    fail_all_ = std::move(error);
  }
  void set_voices(std::vector<VoiceInfo> voices) {
    std::lock_guard lock(mutex_);
    voices_ = std::move(voices);
  }
  void set_voices_failure(std::optional<std::string> failure) {
    std::lock_guard lock(mutex_);
    voices_failure_ = std::move(failure);
  }
  void set_info(const std::string& rest, VoiceInfo info) {
    std::lock_guard lock(mutex_);
    info_[rest] = std::move(info);
  }
  void set_sound(std::optional<std::uint64_t> duration_ms, std::string format) {
    std::lock_guard lock(mutex_);
    duration_ms_ = duration_ms;
    format_ = std::move(format);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool available_ = true;

 private:
  EngineKind kind_;
  boost::asio::any_io_executor pool_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
  std::map<std::string, std::string> failures_;
  std::optional<std::string> fail_all_;
  std::vector<VoiceInfo> voices_;
  std::optional<std::string> voices_failure_;
  std::map<std::string, VoiceInfo> info_;
  std::vector<std::string> calls_;
  std::optional<std::uint64_t> duration_ms_ = 1000;
  std::string format_ = "wav";
};

// A system whose voices and sounds the test scripts.
struct ScriptedVoices final : platform::SpeechVoices {
  std::expected<std::vector<platform::SystemVoice>, platform::SpeechFailure> list_voices() override {
    if (list_gate) list_gate->wait();
    std::lock_guard lock(mutex);
    return listing;
  }
  std::expected<std::string, platform::SpeechFailure> synthesize(std::string_view voice, std::string_view text,
                                                                 std::uint16_t rate, std::int16_t pitch) override {
    if (gate) gate->wait();
    std::lock_guard lock(mutex);
    calls.push_back(fmt::format("{}|{}|{}|{}", voice, text, rate, pitch));
    if (failure) return std::unexpected(*failure);
    return std::string("RIFF-wav");
  }
  std::vector<std::string> calls_copy() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::expected<std::vector<platform::SystemVoice>, platform::SpeechFailure> listing;
  std::optional<platform::SpeechFailure> failure;
  std::shared_ptr<Gate> gate;
  std::shared_ptr<Gate> list_gate;
  std::mutex mutex;
  std::vector<std::string> calls;
};

inline VoiceInfo local_voice(std::string code, std::string lang, Gender gender) {
  return VoiceInfo{"windows:" + code, EngineKind::windows, code, std::move(lang), gender, true};
}

}  // namespace trovalen::tts::test_fakes
