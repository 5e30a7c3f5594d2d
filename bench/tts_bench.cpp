// Speech: the chat decision for one message with full lists (500 banned phrases, 1,000 blocked
// viewers, 500 viewers with a voice of their own; target p99 under 20 µs, as it runs on the live
// task), a chat event to the play request on the speech channel through the worker with an engine
// that answers at once (target p99 under 2 ms), and espeak-ng speaking a French message of 150
// characters (target under 300 ms); also the decision for one chat line of a megabyte of links.
// Percentiles in microseconds.
#include "async/runtime.h"
#include "audio/audio_state.h"
#include "base/clock.h"
#include "platform/speech_voices.h"
#include "tts/chat_consumer.h"
#include "tts/text_rules.h"
#include "tts/tts_settings.h"
#include "tts/worker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tts_bench {
namespace {

using namespace trovalen;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// The settings with every list full.
tts::TtsConfig full_config() {
  tts::TtsConfig config;
  config.enabled = true;
  config.groups.followers = {true, std::string("google:en")};
  config.groups.moderators = {true, std::string("google:de")};
  for (int i = 0; i < 500; ++i) config.banned_words.push_back("mot" + std::to_string(i) + " interdit");
  for (int i = 0; i < 1000; ++i) config.block.push_back("@Bloqué_" + std::to_string(i));
  for (int i = 0; i < 500; ++i) config.allow.push_back({"Viewer_" + std::to_string(i), std::string("google:fr")});
  return tts::normalize_tts_config(config);
}

std::vector<ZezaEvent> chat_mix() {
  const char* texts[] = {
      "Salut tout le monde, trop bien ce live !",
      "gg 🔥🔥 https://exemple.fr/page regarde ça",
      "!commande",
      "Quelqu'un sait à quelle heure commence le tournoi ce soir ? Je voudrais pas le rater, vraiment pas du tout",
      "mot42 interdit ici",
      "😂😂😂",
  };
  std::vector<ZezaEvent> events;
  for (int i = 0; i < 60; ++i) {
    ZezaEvent e;
    e.kind = ZezaEventKind::Chat{texts[i % 6]};
    ZezaUser user;
    user.id = std::to_string(1000 + i);
    user.nick = i % 7 == 0 ? "Élodie ✨" : "Léa la streameuse";
    // One viewer in six blocked, one in six with a voice of their own, the others in no list.
    const std::string n = std::to_string(i);
    user.handle = i % 6 == 0 ? "bloqué_" + n : i % 6 == 1 ? "viewer_" + n : "fan_" + n;
    user.follow = i % 2 == 0;
    user.moderator = i % 11 == 0;
    e.user = user;
    events.push_back(std::move(e));
  }
  return events;
}

void BM_ChatSpeechDecisionFullLists(benchmark::State& state) {
  const tts::CompiledTtsConfig settings = tts::compile_tts_config(full_config());
  const std::vector<ZezaEvent> events = chat_mix();
  std::vector<double> latencies;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto request = tts::chat_speech_request(settings, events[i++ % events.size()], false);
    benchmark::DoNotOptimize(request);
    const auto elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    latencies.push_back(elapsed);
    state.SetIterationTime(elapsed / 1e6);
  }
  state.counters["p50_us"] = percentile(latencies, 0.50);
  state.counters["p99_us"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_ChatSpeechDecisionFullLists)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The decision for one chat message of a megabyte of links, with full lists: it reads the line's
// head only (27 s before, as it cleaned the whole line).
void BM_ChatSpeechDecisionMegabyteOfLinks(benchmark::State& state) {
  const tts::CompiledTtsConfig settings = tts::compile_tts_config(full_config());
  std::string line = "bonjour ";
  while (line.size() < 1'000'000) line += "https://exemple.fr/page www.exemple.com/é ";
  ZezaEvent event;
  event.kind = ZezaEventKind::Chat{line};
  event.user = ZezaUser{.id = "7", .nick = "Léa", .follow = true};
  for (auto _ : state) benchmark::DoNotOptimize(tts::chat_speech_request(settings, event, false));
}
BENCHMARK(BM_ChatSpeechDecisionMegabyteOfLinks)->Unit(benchmark::kMicrosecond);

// An engine that answers at once.
class InstantEngine final : public tts::SpeechEngine {
 public:
  tts::EngineKind kind() const override { return tts::EngineKind::google; }
  boost::asio::awaitable<tts::SynthResult> synthesize(std::string text, std::string, std::uint16_t,
                                                      std::int16_t) override {
    co_return tts::SynthAudio{500, std::move(text), "mp3"};
  }
  boost::asio::awaitable<tts::VoicesResult> voices(bool) override { co_return std::vector<tts::VoiceInfo>{}; }
  std::optional<tts::VoiceInfo> voice_info(std::string_view) const override { return std::nullopt; }
  bool available() const override { return true; }
};

// The player as the lane sees it: tells the waiting benchmark the moment a speech play arrives.
struct SignalOutput final : audio::AudioOutput {
  void play(std::uint8_t channel, audio::PlayRequest request) override {
    if (channel != audio::kSpeech) return;
    std::lock_guard lock(mutex);
    played_id = request.id;
    played_at = Clock::now();
    cv.notify_all();
  }
  void stop(std::uint8_t) override {}
  void test_output() override {}
  std::expected<std::vector<audio::OutputDevice>, std::string> output_devices() override { return {}; }
  void set_output_device(std::optional<std::string>) override {}
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t played_id = 0;
  Clock::time_point played_at;
};

void BM_ChatEventToSpeechPlay(benchmark::State& state) {
  async::Runtime runtime({.io_threads = 2, .blocking_threads = 1});
  auto clock = std::make_shared<SystemClock>();
  auto audio = std::make_shared<audio::AudioState>([clock] { return clock->now_ms(); });
  auto output = std::make_shared<SignalOutput>();
  audio->install_output(output);
  tts::SpeechWorkerDeps deps;
  deps.audio = audio;
  deps.engines.google = std::make_shared<InstantEngine>();
  deps.clock = clock;
  deps.executor = runtime.executor();
  auto worker = std::make_shared<tts::SpeechWorker>(std::move(deps));
  tts::TtsConfig config;
  config.enabled = true;
  auto settings = std::make_shared<tts::TtsSettings>("tts.json", config, nullptr);
  auto consumer = tts::chat_speech_consumer(settings, audio, [worker](tts::SpeechRequest r) {
    worker->submit(std::move(r.voice), std::move(r.text), r.rate, r.pitch, r.volume);
  });
  ZezaEvent event;
  event.kind = ZezaEventKind::Chat{"Salut tout le monde, trop bien ce live !"};
  event.user = ZezaUser{.id = "1", .nick = "Léa"};

  std::vector<double> latencies;
  std::uint64_t expected = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    consumer->on_live_event(event);
    ++expected;
    std::unique_lock lock(output->mutex);
    output->cv.wait(lock, [&] { return output->played_id == expected; });
    const auto elapsed = std::chrono::duration<double, std::micro>(output->played_at - start).count();
    lock.unlock();
    latencies.push_back(elapsed);
    state.SetIterationTime(elapsed / 1e6);
    audio->on_playback_finished(audio::kSpeech, expected);  // the message ends: the lane is free
  }
  state.counters["p50_us"] = percentile(latencies, 0.50);
  state.counters["p99_us"] = percentile(latencies, 0.99);
  runtime.stop_and_join();
}
BENCHMARK(BM_ChatEventToSpeechPlay)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EspeakFrenchMessage(benchmark::State& state) {
  auto voices = platform::system_speech_voices();
  auto list = voices->list_voices();
  if (!list) {
    state.SkipWithError("espeak-ng absent");
    return;
  }
  const auto french =
      std::find_if(list->begin(), list->end(), [](const platform::SystemVoice& v) { return v.lang == "fr-FR"; });
  if (french == list->end()) {
    state.SkipWithError("no French voice");
    return;
  }
  // 150 characters, as a chat message cut at the settings' default length.
  const std::string text =
      "Léa dit : Bonjour à tous, merci pour le follow ! On lance une nouvelle partie, restez jusqu'à la fin, il y a "
      "une surprise pour tout le monde ce soir !";
  for (auto _ : state) {
    auto wav = voices->synthesize(french->id, text, 100, 0);
    if (!wav) state.SkipWithError("synthesis failed");
    benchmark::DoNotOptimize(wav);
  }
}
BENCHMARK(BM_EspeakFrenchMessage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tts_bench
