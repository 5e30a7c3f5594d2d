#include "voice_packs/check_run.h"

#include "async/runtime.h"
#include "fakes/fake_voice_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "voice_packs/verification.h"
#include "voice_packs/voice_pack_fixture_for_test.h"
#include "voice_packs/voice_packs_setup.h"

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_fakes::PackFiles;
using trovalen::testing::FakeVoiceFault;
using trovalen::testing::FakeVoiceServer;
using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;

// The voice folder, a fake content server with the small pack, and the state of its downloads.
struct CheckRun {
  TempDir dir;
  PackFiles files = test_fakes::small_pack();
  FakeVoiceServer server{files};
  VoiceManifest manifest = test_fakes::manifest_of(files);
  async::Runtime runtime;
  async::CancellationToken token;
  std::atomic<bool> live{false};
  std::mutex mutex;
  std::vector<tts::VoiceDownloadStatus> events;
  std::shared_ptr<PackTable> table = std::make_shared<PackTable>(dir / "voices", dir / "tts-tmp");
  std::shared_ptr<VoicePackState> state;
  std::shared_ptr<tts::VoicePackService> service;

  CheckRun() {
    VoicePackConfig config;
    config.voices_dir = dir / "voices";
    config.old_voices_dir = dir / "resources" / "voices";
    config.base_url = server.base_url();
    config.allow_loopback = true;
    config.pack_table = table;
    config.is_zeza = [this] { return live.load(); };
    config.timings.retry_step = 10ms;
    config.timings.zeza_gate_pause = 30ms;
    config.timings.silence = 2s;
    state = *new_voice_pack_state(config, std::make_shared<const VoiceManifest>(manifest), runtime.blocking_pool());
    service = voice_pack_service(table, state, {});
    service->set_status_listener([this](const tts::VoiceDownloadStatus& status) {
      std::lock_guard lock(mutex);
      events.push_back(status);
    });
  }
  RunResult run() { return runtime.run_blocking(run_voice_packs(state, token)); }
  std::vector<std::string> states() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (out.empty() || out.back() != e.state) out.push_back(e.state);
    }
    return out;
  }
  tts::VoiceDownloadStatus last() {
    std::lock_guard lock(mutex);
    return events.back();
  }
};

TEST(RunVoicePacks, FetchesWhatIsMissingPiperFirstAndEndsReady) {
  CheckRun r;
  // The licence is there already; the rest is fetched.
  test_fakes::write_pack(r.dir / "voices", {{"licences/PIPER-MIT.txt", r.files["licences/PIPER-MIT.txt"]}});
  EXPECT_TRUE(r.table->packs_busy.load());
  EXPECT_EQ(r.run(), RunResult{});
  EXPECT_EQ(r.states(), (std::vector<std::string>{"checking", "downloading", "ready"}));
  const auto ready = r.last();
  EXPECT_EQ(ready.done_bytes, r.manifest.total_bytes());
  EXPECT_EQ(ready.missing_files, 0u);
  EXPECT_FALSE(ready.error);
  EXPECT_FALSE(r.table->packs_busy.load());
  EXPECT_TRUE(r.table->voice_pack_state(kPiperPack));
  EXPECT_TRUE(r.table->voice_pack_state(kSupertonicPack));
  std::vector<std::string> fetched;
  for (const auto& request : r.server.requests()) fetched.push_back(request.path);
  EXPECT_EQ(fetched,
            (std::vector<std::string>{r.server.request_path("piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex"),
                                      r.server.request_path("piper-fr-mls/piper/piper"),
                                      r.server.request_path("piper-fr-mls/voices/fr_FR-mls-medium.onnx"),
                                      r.server.request_path("supertonic-3/onnx/tts.json"),
                                      r.server.request_path("supertonic-3/voice_styles/F1.json")}));
  for (const auto& [path, bytes] : r.files) EXPECT_EQ(read_file(r.dir / "voices" / path), bytes) << path;
  EXPECT_EQ(read_stamp(read_file(r.dir / "voices" / ".verified.json"))->files.size(), r.files.size());

  // Everything in place: checking, then ready, without a request.
  CheckRun again;
  test_fakes::write_pack(again.dir / "voices", again.files);
  EXPECT_EQ(again.run(), RunResult{});
  EXPECT_EQ(again.states(), (std::vector<std::string>{"checking", "ready"}));
  EXPECT_TRUE(again.server.requests().empty());
}

TEST(RunVoicePacks, TriesAFileThreeTimesThenFailsWithItsLastText) {
  CheckRun r;
  LogCapture logs;
  r.server.fault("piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex", FakeVoiceFault::server_error, -1);
  const RunResult result = r.run();
  EXPECT_EQ(result, (RunResult{RunResult::Kind::failed, "serveur indisponible (HTTP 503)"}));
  EXPECT_EQ(r.server.requests().size(), 3u);
  EXPECT_EQ(logs.find(spdlog::level::info,
                      "voix : piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex : serveur "
                      "indisponible (HTTP 503) (nouvel essai)")
                .size(),
            2u);
  // Two failures, then a success: the next file starts again at no attempt.
  CheckRun second;
  second.server.fault("piper-fr-mls/piper/piper", FakeVoiceFault::cut_half, 2);
  second.server.fault("piper-fr-mls/voices/fr_FR-mls-medium.onnx", FakeVoiceFault::server_error, 2);
  EXPECT_EQ(second.run(), RunResult{});
}

TEST(VoicePackTask, AFailedRunShowsErrorClearsTheBusyFlagAndRunsAgainWhenAsked) {
  CheckRun r;
  LogCapture logs;
  r.server.fault("supertonic-3/onnx/tts.json", FakeVoiceFault::not_found, 3);
  r.runtime.spawn(voice_pack_task(r.state, r.token));
  ASSERT_TRUE(wait_until([&] { return r.service->download_status().state == "error"; }));
  const auto failed = r.service->download_status();
  EXPECT_EQ(failed.error, "supertonic-3/onnx/tts.json : introuvable sur le serveur");
  EXPECT_EQ(logs.find(spdlog::level::warn,
                      "voix : téléchargement interrompu : supertonic-3/onnx/tts.json : introuvable sur le serveur")
                .size(),
            1u);
  // The Piper pack arrived before the failure; Supertonic's files are absent, not downloading.
  EXPECT_TRUE(r.table->voice_pack_state(kPiperPack));
  EXPECT_FALSE(r.table->voice_pack_state(kSupertonicPack));
  EXPECT_FALSE(r.table->packs_busy.load());
  // A second task of the same state ends at once, touching nothing.
  r.runtime.run_blocking(voice_pack_task(r.state, r.token));
  // The interface asks: the next run starts at once (the wait was 600 s).
  (void)r.service->start_download(false);
  ASSERT_TRUE(wait_until([&] { return r.service->download_status().state == "ready"; }));
  EXPECT_TRUE(r.table->voice_pack_state(kSupertonicPack));
  r.token.cancel();
}

TEST(RunVoicePacks, WaitsWhileLiveUntilAllowedThenDownloadsDuringTheLive) {
  CheckRun r;
  r.live = true;
  std::promise<RunResult> ended;
  boost::asio::co_spawn(r.runtime.executor(), run_voice_packs(r.state, r.token),
                        [&ended](std::exception_ptr, RunResult result) { ended.set_value(result); });
  ASSERT_TRUE(wait_until([&] { return r.service->download_status().state == "waiting_zeza"; }));
  EXPECT_TRUE(r.server.requests().empty());
  // The same status again at later looks at the live, no faster than the event spacing.
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(r.mutex);
    return std::count_if(r.events.begin(), r.events.end(), [](const auto& e) { return e.state == "waiting_zeza"; }) >=
           2;
  }));
  const auto allowed = r.service->start_download(true);
  EXPECT_TRUE(allowed.during_zeza);
  EXPECT_EQ(ended.get_future().get(), RunResult{});
  EXPECT_EQ(r.states(), (std::vector<std::string>{"checking", "waiting_zeza", "downloading", "ready"}));
  std::lock_guard lock(r.mutex);
  bool downloading_seen = false;
  for (const auto& e : r.events) {
    if (e.state == "downloading") {
      downloading_seen = true;
      EXPECT_TRUE(e.during_zeza);
    }
  }
  EXPECT_TRUE(downloading_seen);
  EXPECT_FALSE(r.events.back().during_zeza);
  EXPECT_FALSE(r.state->allow_during_zeza.load());
}

TEST(RunVoicePacks, EndsAtOnceWhenCancelledDuringARetryPause) {
  CheckRun r;
  r.state->finished_bytes = 0;
  r.server.fault("piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex", FakeVoiceFault::server_error, -1);
  VoicePackConfig slow = r.state->config;
  slow.timings.retry_step = 60s;
  auto state = *new_voice_pack_state(slow, r.state->manifest, r.runtime.blocking_pool());
  std::promise<RunResult> ended;
  boost::asio::co_spawn(r.runtime.executor(), run_voice_packs(state, r.token),
                        [&ended](std::exception_ptr, RunResult result) { ended.set_value(result); });
  ASSERT_TRUE(r.server.wait_for_requests(1, 10s));
  r.token.cancel();
  auto future = ended.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get().kind, RunResult::Kind::cancelled);
}

TEST(RunVoicePacks, SaysHowManyFilesItTookFromTheOldFolder) {
  CheckRun r;
  test_fakes::write_pack(r.dir / "resources" / "voices",
                         {{"licences/PIPER-MIT.txt", r.files["licences/PIPER-MIT.txt"]}});
  LogCapture logs;
  EXPECT_EQ(r.run(), RunResult{});
  EXPECT_EQ(logs.find(spdlog::level::info, "voix : 1 fichier(s) repris de l'ancien dossier d'installation").size(), 1u);
  EXPECT_FALSE(fs::exists(r.dir / "resources" / "voices"));
}

}  // namespace
}  // namespace trovalen::voice_packs
