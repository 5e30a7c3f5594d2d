#include "voice_packs/supertonic_engine.h"

#include "async/runtime.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "voice_packs/pitch.h"
#include "voice_packs/voice_pack_fixture_for_test.h"

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::voice_packs {
namespace {

using namespace std::chrono_literals;

// A second of a tone, as the model's WAV would be.
std::string tone_wav() {
  std::vector<float> samples(24'000);
  for (std::size_t k = 0; k < samples.size(); ++k)
    samples[k] = 0.4f * std::sin(2 * std::numbers::pi_v<float> * 200 * k / 24'000);
  return encode_wav(samples, 24'000);
}

// A model run that notes what it was asked, holds a lock as the model holder does and may take
// its time.
class ScriptedBackend final : public SupertonicBackend {
 public:
  std::expected<std::string, std::string> synthesize(const std::filesystem::path& folder, const std::string& voice,
                                                     const std::string& text, float speed,
                                                     const tts::TurnStart& start) override {
    std::lock_guard model(model_mutex);
    if (!start()) return std::unexpected(std::string());
    {
      std::lock_guard lock(mutex);
      asked.push_back({folder, voice, text, speed});
    }
    std::this_thread::sleep_for(work);
    return tone_wav();
  }
  struct Ask {
    std::filesystem::path folder;
    std::string voice;
    std::string text;
    float speed = 0;
  };
  std::mutex model_mutex;
  std::mutex mutex;
  std::vector<Ask> asked;
  std::chrono::milliseconds work{0};
};

struct Engine {
  trovalen::testing::TempDir dir;
  std::shared_ptr<PackTable> table = std::make_shared<PackTable>(dir / "voices", dir / "tts-tmp");
  std::shared_ptr<std::atomic<bool>> terms = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
  async::Runtime runtime;
  SupertonicEngine engine;

  explicit Engine(std::chrono::milliseconds limit = 30s)
      : engine(backend, table, terms, runtime.blocking_pool(), limit) {
    const VoiceManifest manifest = test_fakes::manifest_of({{"supertonic-3/onnx/tts.json", "{}"}});
    table->update_pack_states(manifest, std::vector<std::uint8_t>{1});
  }
  tts::SynthResult say(std::string text, std::string voice = "F1", std::uint16_t rate = 100, std::int16_t pitch = 0) {
    return runtime.run_blocking(engine.synthesize(std::move(text), std::move(voice), rate, pitch));
  }
  std::future<tts::SynthResult> start(std::string text) {
    auto done = std::make_shared<std::promise<tts::SynthResult>>();
    auto future = done->get_future();
    boost::asio::co_spawn(runtime.executor(), engine.synthesize(std::move(text), "F1", 100, 0),
                          [done](std::exception_ptr, tts::SynthResult result) { done->set_value(std::move(result)); });
    return future;
  }
};

TEST(SupertonicEngine, ChecksTheVoiceThePackTheTermsAndTheTextBeforeTheModel) {
  Engine e;
  for (const char* voice : {"F6", "f1", "F10", "supertonic:F1", ""}) {
    EXPECT_EQ(test_fakes::error_of(e.say("Bonjour", voice)), std::string("Voix Supertonic inconnue (") + voice + ").");
  }
  e.terms->store(false);
  EXPECT_EQ(test_fakes::error_of(e.say("Bonjour")),
            "Voix Supertonic : acceptez d'abord ses conditions d'utilisation (onglet TTS, « Voix réalistes (hors "
            "ligne) »).");
  e.terms->store(true);
  EXPECT_EQ(test_fakes::error_of(e.say("!!!")), "Voix Supertonic : rien à lire.");
  e.table->update_pack_states(test_fakes::manifest_of({{"supertonic-3/onnx/tts.json", "{}"}}),
                              std::vector<std::uint8_t>{0});
  EXPECT_EQ(test_fakes::error_of(e.say("Bonjour")), "Voix Supertonic en cours de téléchargement.");
  EXPECT_EQ(test_fakes::error_of(e.say("Bonjour", "M6")), "Voix Supertonic inconnue (M6).");
  e.table->packs_busy = false;
  EXPECT_EQ(test_fakes::error_of(e.say("Bonjour")),
            "Voix Supertonic : fichiers des voix absents (onglet TTS, « Télécharger les voix »).");
  EXPECT_TRUE(e.backend->asked.empty());
}

TEST(SupertonicEngine, GivesTheModelTheNormalisedTextAndTheSpeedOfTheRateThenThePitch) {
  Engine e;
  const std::pair<std::uint16_t, float> rates[] = {{100, 1.05f}, {0, 0.525f}, {50, 0.525f}, {200, 2.1f}, {65535, 2.1f}};
  for (const auto& [rate, speed] : rates) ASSERT_TRUE(e.say("Il est 21h", "M3", rate)) << rate;
  ASSERT_EQ(e.backend->asked.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(e.backend->asked[i].speed, rates[i].second) << rates[i].first;
  EXPECT_EQ(e.backend->asked[0].text, "Il est vingt et une heures");
  EXPECT_EQ(e.backend->asked[0].voice, "M3");
  EXPECT_EQ(e.backend->asked[0].folder, e.dir / "voices" / "supertonic-3");

  const auto plain = e.say("Bonjour");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->bytes, tone_wav());
  EXPECT_EQ(plain->format, "wav");
  const auto lower = e.say("Bonjour", "F1", 100, -30);
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->bytes, shift_wav_pitch(tone_wav(), -30));
}

// A request waiting for the model behind another used to count that wait in its own limit: it
// timed out and the engine counted it as blocked, though nothing was stuck.
TEST(SupertonicEngine, AQueuedRequestIsTimedFromItsTurnNotFromItsWait) {
  Engine e(400ms);
  e.backend->work = 250ms;
  auto first = e.start("Bonjour");
  auto second = e.start("Salut");
  auto third = e.start("Coucou");
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_TRUE(third.get());
  EXPECT_EQ(e.engine.blocked(), 0u);
  EXPECT_TRUE(e.engine.available());
}

TEST(SupertonicEngine, ARequestPastItsLimitBlocksTheEngineAndTheRequestsWaitingBehindIt) {
  Engine e(150ms);
  e.backend->work = 600ms;
  auto stuck = e.start("Bonjour");
  // The second is sent once the first holds the model, so that the first is the one stuck.
  ASSERT_TRUE(trovalen::testing::wait_until([&] {
    std::lock_guard lock(e.backend->mutex);
    return e.backend->asked.size() == 1;
  }));
  auto waiting = e.start("Salut");
  EXPECT_EQ(test_fakes::error_of(stuck.get()), "Voix Supertonic : délai dépassé.");
  EXPECT_EQ(test_fakes::error_of(waiting.get()),
            "Voix Supertonic : une lecture précédente est encore bloquée, réessayez dans un moment.");
  EXPECT_EQ(e.engine.blocked(), 1u);
  EXPECT_FALSE(e.engine.available());
  const auto voices = e.runtime.run_blocking(e.engine.voices(false));
  ASSERT_TRUE(voices);
  EXPECT_FALSE(voices->front().available);
  EXPECT_EQ(test_fakes::error_of(e.say("Bonjour")),
            "Voix Supertonic : une lecture précédente est encore bloquée, réessayez dans un moment.");
  // The stuck run ends; the one that gave up while waiting never ran.
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return e.engine.blocked() == 0; }));
  std::lock_guard lock(e.backend->mutex);
  EXPECT_EQ(e.backend->asked.size(), 1u);
}

TEST(SupertonicEngine, ListsItsTenVoicesAndFindsOneByItsName) {
  Engine e;
  EXPECT_EQ(e.engine.voice_info("F1")->id, "supertonic:F1");
  EXPECT_TRUE(e.engine.voice_info("M5")->available);
  EXPECT_FALSE(e.engine.voice_info("supertonic:F1"));
  const auto voices = e.runtime.run_blocking(e.engine.voices(true));
  ASSERT_TRUE(voices);
  EXPECT_EQ(voices->size(), 10u);
  e.table->update_pack_states(test_fakes::manifest_of({{"supertonic-3/onnx/tts.json", "{}"}}),
                              std::vector<std::uint8_t>{0});
  EXPECT_FALSE(e.engine.available());
  EXPECT_FALSE(e.engine.voice_info("F1")->available);
}

}  // namespace
}  // namespace trovalen::voice_packs
