// The speech lane's upkeep task, driven by hand on the test's own thread: it rests while the lane
// is idle and is armed only while the lane holds something, with the application clock faked.
#include "tts/speech_upkeep.h"

#include "async/change_channel.h"
#include "audio/audio_state.h"
#include "base/clock.h"
#include "tts/speech_fixture_for_test.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace trovalen::tts {
namespace {

using test_fakes::RecordingOutput;

struct UpkeepFixture : ::testing::Test {
  boost::asio::io_context io;
  async::CancellationToken token;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<audio::AudioState> audio =
      std::make_shared<audio::AudioState>([clock = clock] { return clock->now_ms(); });
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  // Each sleep the task asks for is counted and lasts until the test lets it end.
  int sleeps = 0;
  async::ChangeSignal sleep_over;
  bool ended = false;

  void SetUp() override {
    audio->install_output(output);
    UpkeepSleep sleep = [this](std::chrono::milliseconds duration) -> boost::asio::awaitable<bool> {
      EXPECT_EQ(duration, std::chrono::milliseconds(250));
      ++sleeps;
      auto over = sleep_over.subscribe();
      std::optional<bool> woken = co_await async::run_until_cancelled(token, over.changed());
      co_return woken.has_value();
    };
    auto loop = speech_upkeep_loop(audio, std::chrono::milliseconds(250), std::move(sleep), token);
    boost::asio::co_spawn(io, std::move(loop), [this](std::exception_ptr) { ended = true; });
    run();
  }
  void TearDown() override {
    token.cancel();
    run();
    EXPECT_TRUE(ended);
  }
  // Runs what is ready on this thread until the task waits again.
  void run() {
    io.restart();
    io.poll();
  }
  void end_sleep() {
    sleep_over.notify();
    run();
  }
  std::uint64_t pending() { return audio->speech_counts().pending; }
};

TEST_F(UpkeepFixture, RestsWhileTheLaneIsIdleAndIsArmedOnlyWhileItHoldsSomething) {
  EXPECT_EQ(sleeps, 0) << "an idle lane arms nothing";
  clock->advance(3'600'000);
  run();
  EXPECT_EQ(sleeps, 0);

  auto id = audio->reserve_speech_slot();
  ASSERT_TRUE(id);
  run();
  EXPECT_EQ(sleeps, 1) << "a reserved place arms the upkeep";

  audio->fill_speech_slot(*id, audio::SpeechAudio{std::make_shared<const std::string>("bonjour"), "wav", 80, 3'000});
  end_sleep();
  EXPECT_EQ(sleeps, 2) << "still armed while the message plays";

  // The end report empties the lane: the next upkeep finds it idle and the task rests again.
  audio->on_playback_finished(audio::kSpeech, *id);
  end_sleep();
  EXPECT_EQ(sleeps, 2);
  clock->advance(3'600'000);
  run();
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(output->take(), (std::vector<std::string>{"play 1 1 bonjour v80", "stop 1"}));

  // A second message arms it again.
  ASSERT_TRUE(audio->reserve_speech_slot());
  run();
  EXPECT_EQ(sleeps, 3);
}

// What only the periodic upkeep can do still happens while it is armed, and the task rests
// afterwards: a place whose synthesis never ends, and a sound whose end report never comes.
TEST_F(UpkeepFixture, TheArmedUpkeepDropsWhatWaitedTooLongThenRests) {
  auto stale = audio->reserve_speech_slot();
  ASSERT_TRUE(stale);
  run();
  ASSERT_EQ(sleeps, 1);
  clock->advance(59'999);
  end_sleep();
  EXPECT_EQ(pending(), 1u);
  ASSERT_EQ(sleeps, 2);
  clock->advance(1);
  end_sleep();
  EXPECT_EQ(pending(), 0u) << "a place unfilled for 60 s is dropped";
  EXPECT_EQ(sleeps, 2) << "then the task rests";

  auto silent = audio->reserve_speech_slot();
  ASSERT_TRUE(silent);
  audio->fill_speech_slot(*silent, audio::SpeechAudio{std::make_shared<const std::string>("muet"), "wav", 80, 3'000});
  run();
  ASSERT_EQ(sleeps, 3);
  clock->advance(5'000);
  end_sleep();
  EXPECT_TRUE(audio->speech_idle()) << "given up 2 s past its expected end";
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(output->take(), (std::vector<std::string>{"play 1 2 muet v80", "stop 1"}));
}

TEST_F(UpkeepFixture, EndsWhenTheExitComesWhileArmed) {
  ASSERT_TRUE(audio->reserve_speech_slot());
  run();
  ASSERT_EQ(sleeps, 1);
  token.cancel();
  run();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace trovalen::tts
