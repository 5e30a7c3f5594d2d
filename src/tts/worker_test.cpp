// The speech worker over the audio player's speech lane: arrival order whatever the order the
// syntheses end in, the lane's bounds, the stand-in local voice, the warnings, mute and skip.
#include "tts/worker.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "fakes/log_capture.h"
#include "tts/speech_fixture_for_test.h"

#include <gtest/gtest.h>

namespace trovalen::tts {
namespace {

using test_fakes::RecordingOutput;
using test_fakes::ScriptedEngine;
using trovalen::testing::LogCapture;
using trovalen::testing::wait_until;

struct WorkerFixture : ::testing::Test {
  async::Runtime runtime;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<audio::AudioState> audio =
      std::make_shared<audio::AudioState>([clock = clock] { return clock->now_ms(); });
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  std::shared_ptr<ScriptedEngine> online =
      std::make_shared<ScriptedEngine>(EngineKind::google, runtime.blocking_pool());
  std::shared_ptr<ScriptedEngine> local =
      std::make_shared<ScriptedEngine>(EngineKind::windows, runtime.blocking_pool());
  std::shared_ptr<ScriptedEngine> neural =
      std::make_shared<ScriptedEngine>(EngineKind::supertonic, runtime.blocking_pool());
  std::mutex warnings_mutex;
  std::vector<std::string> warnings;
  std::vector<audio::SpeechCounts> statuses;
  std::shared_ptr<SpeechWorker> worker;

  void SetUp() override {
    audio->install_output(output);
    audio->speech_status.set([this](audio::SpeechCounts counts) {
      std::lock_guard lock(warnings_mutex);
      statuses.push_back(counts);
    });
    SpeechWorkerDeps deps;
    deps.audio = audio;
    deps.engines.google = online;
    deps.engines.windows = local;
    deps.engines.extra = {neural};
    deps.clock = clock;
    deps.executor = runtime.executor();
    deps.warning_sink = [this](std::string text) {
      std::lock_guard lock(warnings_mutex);
      warnings.push_back(std::move(text));
    };
    worker = std::make_shared<SpeechWorker>(std::move(deps));
  }
  void TearDown() override { runtime.stop_and_join(); }

  std::vector<std::string> warnings_copy() {
    std::lock_guard lock(warnings_mutex);
    return warnings;
  }
  std::uint64_t pending() { return audio->speech_counts().pending; }
  bool lane_idle() {
    return audio->with_speech([](audio::SpeechLane& lane) {
      return std::none_of(lane.queue.begin(), lane.queue.end(),
                          [](const audio::SpeechItem& i) { return i.kind == audio::SpeechItem::Kind::placeholder; });
    });
  }
  std::optional<std::uint64_t> current_id() {
    return audio->with_speech([](audio::SpeechLane& lane) -> std::optional<std::uint64_t> {
      return lane.current ? std::optional(lane.current->id) : std::nullopt;
    });
  }
  // The player reports the current speech item ended.
  void end_current() {
    if (auto id = current_id()) audio->on_playback_finished(audio::kSpeech, *id);
  }
};

TEST_F(WorkerFixture, PlayedInArrivalOrderWhateverOrderTheSynthesesEnd) {
  auto first = online->hold("un");
  auto second = online->hold("deux");
  auto third = online->hold("trois");
  worker->submit("google:fr", "un", 100, 0, 80);
  worker->submit("google:fr", "deux", 100, 0, 80);
  worker->submit("google:fr", "trois", 100, 0, 80);
  EXPECT_EQ(pending(), 3u) << "each place is taken at once";
  second->open();
  third->open();  // waits for a permit: two syntheses at most
  ASSERT_TRUE(wait_until([&] { return online->calls().size() == 3; }));
  EXPECT_TRUE(output->copy().empty()) << "the first place holds the others back";
  first->open();
  ASSERT_TRUE(wait_until([&] { return lane_idle() && current_id(); }));
  end_current();
  end_current();
  end_current();
  EXPECT_EQ(output->take(),
            (std::vector<std::string>{"play 1 1 un v80", "play 1 2 deux v80", "play 1 3 trois v80", "stop 1"}));
  EXPECT_EQ(audio->speech_counts(), (audio::SpeechCounts{0, false}));
}

TEST_F(WorkerFixture, TheEleventhPlaceRemovesTheOldestWhoseTaskThenSaysNothing) {
  auto gate = online->hold("bloque");
  worker->submit("google:fr", "bloque", 100, 0, 80);
  worker->submit("google:fr", "bloque", 100, 0, 80);
  ASSERT_TRUE(wait_until([&] { return online->calls().size() == 2; }));
  for (int i = 0; i < 9; ++i) worker->submit("google:fr", "m" + std::to_string(i), 100, 0, 80);
  EXPECT_EQ(audio->with_speech([](audio::SpeechLane& lane) { return lane.dropped; }), 1u);
  EXPECT_EQ(pending(), 10u);
  gate->open();
  ASSERT_TRUE(wait_until([&] { return lane_idle(); }));
  // The removed place's synthesis ended with nothing to fill; the nine others and the second one play.
  std::vector<std::string> played;
  for (int i = 0; i < 10; ++i) {
    end_current();
  }
  for (const auto& line : output->take()) {
    if (line.starts_with("play")) played.push_back(line);
  }
  ASSERT_EQ(played.size(), 10u);
  EXPECT_EQ(played.front(), "play 1 2 bloque v80");
}

TEST_F(WorkerFixture, APlaceWaitingAMinuteIsDroppedAndItsLateSoundDiscarded) {
  auto gate = online->hold("lent");
  worker->submit("google:fr", "lent", 100, 0, 80);
  ASSERT_TRUE(wait_until([&] { return online->calls().size() == 1; }));
  clock->advance(59'999);
  audio->speech_upkeep();
  EXPECT_EQ(pending(), 1u);
  clock->advance(1);
  audio->speech_upkeep();
  EXPECT_EQ(pending(), 0u);
  gate->open();
  worker->submit("google:fr", "vite", 100, 0, 80);
  ASSERT_TRUE(wait_until([&] { return current_id().has_value(); }));
  EXPECT_EQ(output->take(), (std::vector<std::string>{"play 1 2 vite v80"}));
}

TEST_F(WorkerFixture, AFailingVoiceIsReadByALocalVoiceOfItsLanguageWithOneWarning) {
  neural->fail_all("Voix Supertonic : fichiers des voix absents.");
  neural->set_info("F1", VoiceInfo{"supertonic:F1", EngineKind::supertonic, "Femme", "fr-FR", Gender::female, true});
  local->set_voices({test_fakes::local_voice("en", "en-US", Gender::female),
                     test_fakes::local_voice("frm", "fr-FR", Gender::male),
                     test_fakes::local_voice("cac", "fr-CA", Gender::female)});
  LogCapture logs;
  worker->submit("supertonic:F1", "salut", 120, 5, 150);
  worker->submit("supertonic:F1", "encore", 120, 5, 150);
  ASSERT_TRUE(wait_until([&] { return local->calls().size() == 2 && lane_idle(); }));
  // The two syntheses run side by side: either may reach the local voice first.
  const auto calls = local->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "frm|salut|120|5"), calls.end()) << "full language before gender";
  EXPECT_EQ(warnings_copy(),
            (std::vector<std::string>{"La voix supertonic ne répond pas : une voix Linux lit les messages."}))
      << "the same warning once a minute";
  EXPECT_EQ(logs.find(spdlog::level::warn, "TTS : Voix Supertonic : fichiers des voix absents.").size(), 2u);
  EXPECT_EQ(output->take().front(), "play 1 1 salut v100") << "volume held at 100";

  // A minute later the warning shows again.
  clock->advance(kWarningRepeatMs);
  worker->submit("supertonic:F1", "plus tard", 120, 5, 80);
  ASSERT_TRUE(wait_until([&] { return warnings_copy().size() == 2; }));
}

TEST_F(WorkerFixture, FinalErrorsCancelThePlaceAndWarn) {
  const struct {
    const char* voice;
    std::function<void()> setup;
    const char* warning;
  } cases[] = {
      {"tts:x", [] {}, "Synthèse vocale impossible : Voix inconnue."},
      {"windows:absente", [&] { local->fail("a", "Voix Linux introuvable (désinstallée ?)."); },
       "Synthèse vocale impossible : Voix Linux introuvable (désinstallée ?)."},
      {"piper:fr_FR-mls-medium#5", [&] { local->set_voices({}); },
       "Synthèse vocale impossible : Voix piper indisponible. Aucune voix Linux installée pour prendre le "
       "relais."},
      {"google:fr",
       [&] {
         online->fail("a", "Voix Google : délai dépassé.");
         local->set_voices_failure("Voix Linux : liste indisponible.");
       },
       "Synthèse vocale impossible : Voix Google : délai dépassé. Voix Linux : liste indisponible."},
  };
  for (const auto& c : cases) {
    c.setup();
    worker->submit(c.voice, "a", 100, 0, 80);
    ASSERT_TRUE(wait_until([&] { return !warnings_copy().empty(); })) << c.voice;
    EXPECT_EQ(warnings_copy().back(), c.warning);
    EXPECT_EQ(pending(), 0u) << "the place is removed";
    std::lock_guard lock(warnings_mutex);
    warnings.clear();
  }
  EXPECT_LE(worker->recent_warning_count_for_testing(), 4u);
  clock->advance(kWarningRepeatMs);
  worker->warn("une autre");
  EXPECT_EQ(worker->recent_warning_count_for_testing(), 1u) << "warnings past their minute are forgotten";
}

TEST_F(WorkerFixture, SoundsWithoutDurationMuteSkipAndTheStatusPublishedOnChange) {
  online->set_sound(std::nullopt, "mp3");
  worker->submit("google:fr", "pas un mp3", 100, 0, 80);
  ASSERT_TRUE(wait_until([&] { return current_id().has_value(); }));
  EXPECT_EQ(audio->with_speech([](audio::SpeechLane& lane) { return lane.deadline_ms; }),
            clock->now_ms() + kUnknownDurationMs + 2'000);

  auto gate = online->hold("attend");
  worker->submit("google:fr", "attend", 100, 0, 80);
  EXPECT_TRUE(audio->skip_speech());
  EXPECT_FALSE(current_id()) << "a next place still waiting is not made current";
  EXPECT_FALSE(audio->skip_speech());
  gate->open();
  ASSERT_TRUE(wait_until([&] { return current_id().has_value(); }));

  audio->set_sounds_muted(true);
  EXPECT_EQ(audio->speech_counts(), (audio::SpeechCounts{0, false}));
  EXPECT_EQ(output->take().back(), "stop 1");
  worker->submit("google:fr", "muet", 100, 0, 80);
  EXPECT_EQ(pending(), 0u) << "no place while muted";
  audio->set_sounds_muted(false);

  std::lock_guard lock(warnings_mutex);
  for (std::size_t i = 1; i < statuses.size(); ++i) EXPECT_NE(statuses[i], statuses[i - 1]) << i;
  EXPECT_EQ(statuses.back(), (audio::SpeechCounts{0, false}));
}

TEST(SpeechWorker, WithoutARuntimeAMessageIsDroppedWithALogLine) {
  auto clock = std::make_shared<ManualClock>(1);
  auto audio = std::make_shared<audio::AudioState>([clock] { return clock->now_ms(); });
  SpeechWorkerDeps deps;
  deps.audio = audio;
  auto worker = std::make_shared<SpeechWorker>(std::move(deps));
  LogCapture logs;
  worker->submit("google:fr", "a", 100, 0, 80);
  EXPECT_EQ(logs.find(spdlog::level::warn, "TTS : pas de runtime, message ignoré").size(), 1u);
  EXPECT_EQ(audio->speech_counts().pending, 0u);
}

}  // namespace
}  // namespace trovalen::tts
