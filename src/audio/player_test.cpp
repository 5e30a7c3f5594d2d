// The player thread over a fake output library (and once over SDL's disk driver): channels,
// eviction, volume, warnings, device choice, idle release, and the speech lane's upkeep.
#include "audio/player.h"

#include "audio/audio_state.h"
#include "audio/test_sounds.h"
#include "fakes/child_process.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>

namespace trovalen::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeBackend;
using trovalen::testing::LogCapture;
using trovalen::testing::TempDir;

// What the player reported, in order.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, std::uint64_t>> finished;
  std::vector<std::string> warnings;

  PlayerHooks hooks() {
    return PlayerHooks{[this](std::uint8_t channel, std::uint64_t id) {
                         std::lock_guard lock(mutex);
                         finished.emplace_back(channel, id);
                         changed.notify_all();
                       },
                       [this](std::string text) {
                         std::lock_guard lock(mutex);
                         warnings.push_back(std::move(text));
                         changed.notify_all();
                       }};
  }
  bool wait_finished(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return finished.size() >= count; });
  }
  std::vector<std::pair<int, std::uint64_t>> finished_copy() {
    std::lock_guard lock(mutex);
    return finished;
  }
  std::vector<std::string> warnings_copy() {
    std::lock_guard lock(mutex);
    return warnings;
  }
};

struct ManualClock {
  std::mutex mutex;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::function<std::chrono::steady_clock::time_point()> fn() {
    return [this] {
      std::lock_guard lock(mutex);
      return now;
    };
  }
  void advance(std::chrono::seconds s) {
    std::lock_guard lock(mutex);
    now += s;
  }
};

PlayRequest bytes_request(const std::shared_ptr<const std::string>& bytes, std::uint64_t id,
                          std::uint8_t volume = 100) {
  PlayRequest request;
  request.source = BytesSource{bytes, "wav"};
  request.id = id;
  request.volume = volume;
  return request;
}

struct PlayerFixture : ::testing::Test {
  std::shared_ptr<FakeBackend::State> state = std::make_shared<FakeBackend::State>();
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>(state);
  Reports reports;
  ManualClock clock;
  std::shared_ptr<AudioPlayer> player;

  void start(std::optional<std::string> device = {}) {
    PlayerOptions options;
    options.backend = backend;
    options.configured_device = std::move(device);
    options.now = clock.fn();
    player = *spawn_audio_thread(std::move(options), reports.hooks());
  }
  void TearDown() override {
    if (player) player->shutdown();
  }
  // Waits until the player has handled every command sent so far and the housekeeping after
  // it (a sound that cannot start is reported before the housekeeping, hence two).
  void settle() {
    auto before = reports.finished_copy().size();
    for (int i = 0; i < 2; ++i) {
      player->play(kPreview, bytes_request(std::make_shared<const std::string>("not a sound"), 999));
    }
    ASSERT_TRUE(reports.wait_finished(before + 2));
  }
  int opens() {
    std::lock_guard lock(state->mutex);
    return static_cast<int>(state->opened.size());
  }
};

const auto kShort = std::make_shared<const std::string>(testing::wav_tone(0.2));
const auto kLong = std::make_shared<const std::string>(testing::wav_tone(30.0));

TEST_F(PlayerFixture, NinthEffectEvictsTheOldestWithoutReport) {
  start();
  // Long sounds, so that none ends before the ninth starts.
  for (std::uint64_t id = 1; id <= 9; ++id) player->play(kEffects, bytes_request(kLong, id));
  ASSERT_TRUE(reports.wait_finished(8, 30s));
  std::this_thread::sleep_for(50ms);
  auto finished = reports.finished_copy();
  ASSERT_EQ(finished.size(), 8U);
  for (auto [channel, id] : finished) {
    EXPECT_EQ(channel, 0);
    EXPECT_NE(id, 1U);
  }
}

TEST_F(PlayerFixture, SecondPreviewReplacesTheFirstSilently) {
  start();
  player->play(kPreview, bytes_request(kLong, 1));
  player->play(kPreview, bytes_request(kShort, 2));
  ASSERT_TRUE(reports.wait_finished(1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(reports.finished_copy(), (std::vector<std::pair<int, std::uint64_t>>{{2, 2}}));
  player->stop(kPreview);  // nothing plays: nothing happens
  player->stop(kEffects);
  settle();
}

TEST_F(PlayerFixture, VolumeAboveHundredIsFullAndZeroIsSilentButReported) {
  start();
  player->play(kSpeech, bytes_request(kShort, 7, 0));
  ASSERT_TRUE(reports.wait_finished(1));
  {
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->peak, 0.0F);
  }
  player->play(kSpeech, bytes_request(kShort, 8, 250));
  ASSERT_TRUE(reports.wait_finished(2));
  std::lock_guard lock(state->mutex);
  EXPECT_NEAR(state->peak, 0.3F, 0.02F);
}

TEST_F(PlayerFixture, UnreadableFormatWarnsOncePerPath) {
  TempDir dir;
  std::ofstream(dir.path() / "bad.mp3") << "not a sound at all";
  LogCapture logs;
  start();
  for (std::uint64_t id = 1; id <= 3; ++id) {
    PlayRequest request;
    request.source = FileSource{dir.path() / "bad.mp3"};
    request.id = id;
    player->play(kEffects, std::move(request));
  }
  player->play(kSpeech, bytes_request(std::make_shared<const std::string>("garbage"), 4));
  ASSERT_TRUE(reports.wait_finished(4));
  EXPECT_EQ(reports.warnings_copy(),
            std::vector<std::string>{"Impossible de lire ce son (format non reconnu) : bad.mp3."});
  EXPECT_EQ(logs.find(spdlog::level::warn, "son non joué (bad.mp3) : Decode(").size(), 3U);
  EXPECT_EQ(logs.find(spdlog::level::warn, "son non joué (synthèse vocale)").size(), 1U);
  EXPECT_EQ(reports.finished_copy().back(), (std::pair<int, std::uint64_t>{1, 4}));
}

TEST_F(PlayerFixture, NoOutputWarnsOnceUntilASoundPlays) {
  state->has_default = false;
  start();
  player->play(kEffects, bytes_request(kShort, 1));
  player->play(kEffects, bytes_request(kShort, 2));
  ASSERT_TRUE(reports.wait_finished(2));
  EXPECT_EQ(reports.warnings_copy().size(), 1U);
  EXPECT_EQ(reports.warnings_copy()[0], kNoOutputWarning);
  {
    std::lock_guard lock(state->mutex);
    state->has_default = true;
  }
  player->play(kEffects, bytes_request(kShort, 3));
  ASSERT_TRUE(reports.wait_finished(3));
  {
    std::lock_guard lock(state->mutex);
    state->has_default = false;
  }
  player->set_output_device("autre");  // closes the output; "autre" does not exist
  player->play(kEffects, bytes_request(kShort, 4));
  ASSERT_TRUE(reports.wait_finished(4));
  EXPECT_EQ(reports.warnings_copy(),
            (std::vector<std::string>{std::string(kNoOutputWarning), std::string(kFallbackWarning),
                                      std::string(kNoOutputWarning)}));
  // The test tone warns on every press and reports the preview channel with id 0 at once.
  player->test_output();
  player->test_output();
  ASSERT_TRUE(reports.wait_finished(6));
  EXPECT_EQ(reports.finished_copy().back(), (std::pair<int, std::uint64_t>{2, 0}));
  EXPECT_EQ(reports.warnings_copy().size(), 5U);
}

TEST_F(PlayerFixture, OutputIsReleasedAfterThirtyMinutesOfSilence) {
  start();
  player->play(kEffects, bytes_request(kShort, 1));
  ASSERT_TRUE(reports.wait_finished(1));
  settle();
  clock.advance(1799s);
  settle();
  {
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->open_streams, 1);
  }
  clock.advance(1s);
  settle();
  std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->open_streams, 0);
}

TEST_F(PlayerFixture, ConfiguredDeviceIsComparedExactlyAndFallsBackOnce) {
  state->devices = {{"Casque USB", "Casque USB"}, {"Haut-parleurs", "Haut-parleurs"}};
  LogCapture logs;
  start("casque usb");
  for (std::uint64_t id = 1; id <= 3; ++id) {
    player->play(kEffects, bytes_request(kShort, id));
    ASSERT_TRUE(reports.wait_finished(id));
    player->set_output_device("casque usb");  // the same id: the output stays, the warning may come again
    player->set_output_device("casque usb");
  }
  EXPECT_EQ(opens(), 1);
  EXPECT_EQ(reports.warnings_copy(), std::vector<std::string>{std::string(kFallbackWarning)});
  {
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->opened[0], std::nullopt);
  }
  // Another device: the output closes at once and the next sound opens the chosen one.
  player->set_output_device("Casque USB");
  settle();
  player->play(kEffects, bytes_request(kShort, 10));
  ASSERT_TRUE(reports.wait_finished(6));
  // The device went away: the next sound reopens the output.
  backend->last_stream->failed_.store(true);
  player->play(kEffects, bytes_request(kShort, 11));
  ASSERT_TRUE(reports.wait_finished(7));
  std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->opened, (std::vector<std::optional<std::string>>{std::nullopt, "Casque USB", "Casque USB"}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "sortie audio en erreur : réouverture").size(), 1U);
}

TEST(OutputDevices, DefaultFirstThenByNameWithoutNeighbourDuplicates) {
  auto state = std::make_shared<FakeBackend::State>();
  state->devices = {{"z", "Zèbre"},     {"b", "bureau"}, {"e", "Écran"},
                    {"a", "Alpha"},     {"a", "Alpha"},  {std::nullopt, "illisible"},
                    {"n", std::nullopt}};
  state->default_name = "z";
  FakeBackend backend(state);
  auto list = list_output_devices(backend);
  ASSERT_TRUE(list);
  std::vector<std::string> ids;
  for (const auto& d : *list) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b", "n", "e"}));
  EXPECT_TRUE((*list)[0].is_default);
  EXPECT_EQ((*list)[3].name, "Sortie audio");
  state->list_error = "pas de pilote";
  EXPECT_EQ(list_output_devices(backend).error(), "Impossible de lister les sorties audio : pas de pilote");
}

TEST(Player, CommandsAfterShutdownAreDroppedWithALogLine) {
  auto state = std::make_shared<FakeBackend::State>();
  PlayerOptions options;
  options.backend = std::make_shared<FakeBackend>(state);
  auto player = *spawn_audio_thread(std::move(options), {});
  player->shutdown();
  LogCapture logs;
  player->play(kEffects, bytes_request(kShort, 1));
  player->stop(kEffects);
  EXPECT_EQ(logs.find(spdlog::level::warn, "lecteur audio arrêté : son ignoré").size(), 2U);
}

// SDL's audio used to be started with the player and its device-polling thread woke ten times a
// second for the program's whole life. It is started only to list the outputs (and released at
// once) and while the output is open: from the first sound to the end of the quiet while.
TEST(SdlOutput, AudioIsStartedOnlyWhileListingOrWhileTheOutputIsOpen) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
  ManualClock clock;
  Reports reports;
  PlayerOptions options;
  options.now = clock.fn();
  auto player = *spawn_audio_thread(std::move(options), reports.hooks());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U) << "not at start-up";
  EXPECT_TRUE(player->output_devices());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U) << "released once listed";

  player->test_output();
  ASSERT_TRUE(reports.wait_finished(1));
  EXPECT_TRUE(reports.warnings_copy().empty());
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0U) << "open through the quiet while";
  clock.advance(1800s);
  player->set_output_device(std::nullopt);  // wakes the thread, changes nothing
  EXPECT_TRUE(trovalen::testing::wait_until([] { return SDL_WasInit(SDL_INIT_AUDIO) == 0; }))
      << "released after the quiet while";
  player->shutdown();
}

// Started from a terminal of an X11 desktop with no bus it could reach, the program ended red under
// the leak checker: SDL's audio start asks libdbus for the session's bus, libdbus tries to start
// one for the display DISPLAY names and keeps memory of its own when it cannot, and the checker's
// stack of it stops inside libdbus, where no suppression matched. Every program carries the
// project's suppressions built in: this program started so (a display where no server answers, no
// bus, no suppressions given) lists the outputs and ends without a report.
TEST(SdlOutput, AProgramStartedWithADisplayAndNoBusEndsWithoutALeakReport) {
  if (std::getenv("TROVALEN_TEST_LISTS_OUTPUTS")) {
    Reports reports;
    auto player = *spawn_audio_thread(PlayerOptions{}, reports.hooks());
    EXPECT_TRUE(player->output_devices());
    player->shutdown();
    return;
  }
  // A display number no server of this machine holds.
  int display = 90;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) ||
         fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
    ++display;
  TempDir dir;
  const fs::path err = dir / "stderr.txt";
  const pid_t pid = trovalen::testing::fork_ending_with_the_test();
  if (pid == 0) {
    ::setenv("TROVALEN_TEST_LISTS_OUTPUTS", "1", 1);
    ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("LSAN_OPTIONS");
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execl("/proc/self/exe", "/proc/self/exe",
            "--gtest_filter=SdlOutput.AProgramStartedWithADisplayAndNoBusEndsWithoutALeakReport",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  trovalen::testing::ChildGroupGuard guard(pid);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  guard.reaped();
  const std::string output = trovalen::testing::read_file(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
}

// The output test through SDL's "disk" driver: the tone's samples reach the output file.
TEST(SdlOutput, TestToneReachesTheDiskDriver) {
  TempDir dir;
  fs::path raw = dir.path() / "out.raw";
  SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
  SDL_setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  Reports reports;
  {
    auto player = *spawn_audio_thread(PlayerOptions{}, reports.hooks());
    player->test_output();
    ASSERT_TRUE(reports.wait_finished(1));
    EXPECT_EQ(reports.finished_copy()[0], (std::pair<int, std::uint64_t>{2, 0}));
    EXPECT_TRUE(reports.warnings_copy().empty());
    player->shutdown();
  }
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The driver writes at the pace of a real device: well under a second of output.
  EXPECT_LT(fs::file_size(raw), 48000U * 2 * sizeof(float) * 4);
  std::ifstream in(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  std::size_t loud = 0;
  float peak = 0;
  for (float v : samples) {
    peak = std::max(peak, std::abs(v));
    if (std::abs(v) > 0.01F) ++loud;
  }
  EXPECT_NEAR(peak, 0.25F, 0.01F);
  // 300 ms on two channels at the output's rate; most samples of a sine are away from zero.
  EXPECT_GT(loud, 48000U * 2 * 3 / 10 * 8 / 10);
}

TEST(SpeechLane, PlaceholdersDeadlinesAndPromotion) {
  SpeechLane lane;
  auto item = [](SpeechItem::Kind kind, std::uint64_t id, std::uint64_t at, std::uint64_t duration = 0) {
    SpeechItem s;
    s.kind = kind;
    s.id = id;
    s.enqueued_at_ms = at;
    s.duration_ms = duration;
    return s;
  };
  lane.queue.push_back(item(SpeechItem::Kind::placeholder, 1, 0));
  lane.queue.push_back(item(SpeechItem::Kind::audio, 2, 1, 3000));
  lane.queue.push_back(item(SpeechItem::Kind::placeholder, 3, 1));
  EXPECT_FALSE(prune_stale_speech(lane, 59'999));  // a placeholder in front blocks the ready item
  EXPECT_FALSE(lane.current);
  LogCapture logs;
  EXPECT_TRUE(prune_stale_speech(lane, 60'000));  // 60,000 ms: dropped (≥)
  ASSERT_TRUE(lane.current);
  EXPECT_EQ(lane.current->id, 2U);
  EXPECT_EQ(lane.deadline_ms, 65'000U);
  EXPECT_EQ(lane.queue.size(), 1U);
  EXPECT_EQ(logs.find(spdlog::level::warn, "synthèse vocale trop longue : message abandonné").size(), 1U);
  EXPECT_TRUE(prune_stale_speech(lane, 60'001));  // the other placeholder, queued at 1
  EXPECT_FALSE(prune_stale_speech(lane, 64'999));
  EXPECT_TRUE(prune_stale_speech(lane, 65'000));  // given up 2 s after its expected end
  EXPECT_FALSE(lane.current);
}

}  // namespace
}  // namespace trovalen::audio
