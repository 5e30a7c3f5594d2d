#include "voice_packs/download.h"

#include "async/runtime.h"
#include "fakes/fake_voice_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "voice_packs/verification.h"
#include "voice_packs/voice_pack_fixture_for_test.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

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
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;
using Kind = DownloadOutcome::Kind;

const std::string kModel = "piper-fr-mls/voices/fr_FR-mls-medium.onnx";

std::string patterned(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + 7) % 251);
  return out;
}

// One voice file on a fake content server, and the state that downloads it.
struct Download {
  TempDir dir;
  PackFiles files;
  FakeVoiceServer server{files};
  VoiceManifest manifest = test_fakes::manifest_of(files);
  async::Runtime runtime;
  async::CancellationToken token;
  // The streamer goes live once the download has asked this many times (never when negative).
  std::atomic<int> live_after{-1};
  std::atomic<int> asked{0};
  std::mutex mutex;
  std::vector<tts::VoiceDownloadStatus> events;
  std::shared_ptr<VoicePackState> state;

  explicit Download(std::string base_url = {}, std::size_t model_bytes = 5000)
      : files{{kModel, patterned(model_bytes)}, {"licences/A.txt", "licence"}} {
    VoicePackConfig config;
    config.voices_dir = dir / "voices";
    config.base_url = base_url.empty() ? server.base_url() : base_url;
    config.allow_loopback = true;
    config.pack_table = std::make_shared<PackTable>(config.voices_dir, dir / "tts-tmp");
    config.is_zeza = [this] {
      const int n = ++asked;
      return live_after >= 0 && n > live_after;
    };
    config.timings.silence = 400ms;
    config.timings.connect_timeout = 2s;
    state = *new_voice_pack_state(config, std::make_shared<const VoiceManifest>(manifest), runtime.blocking_pool());
    state->set_status_emitter([this](const tts::VoiceDownloadStatus& status) {
      std::lock_guard lock(mutex);
      events.push_back(status);
    });
  }

  const VoicePackFile& entry(std::string_view path) const { return manifest.files[*manifest.find(path)]; }
  fs::path final_path(std::string_view path) const { return dir / "voices" / path; }
  fs::path part(std::string_view path) const { return part_path(final_path(path)); }
  DownloadOutcome fetch(std::string_view path = kModel) {
    return runtime.run_blocking(download_voice_file(state, entry(path), token));
  }
  void leave_part(std::string bytes, std::string_view path = kModel) {
    fs::create_directories(part(path).parent_path());
    write_file(part(path), bytes);
  }
};

DownloadOutcome failure(std::string text) { return DownloadOutcome{Kind::failed, std::move(text)}; }

TEST(DownloadVoiceFile, FetchesAFileWholeOrResumesItsPart) {
  {
    Download d;
    EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
    EXPECT_EQ(read_file(d.final_path(kModel)), d.files[kModel]);
    EXPECT_FALSE(fs::exists(d.part(kModel)));
    EXPECT_EQ(d.server.ranges_of(kModel), (std::vector<std::optional<std::string>>{std::nullopt}));
  }
  {
    // A part of 1,000 bytes of the 5,000: the rest is asked for and appended.
    Download d;
    d.leave_part(d.files[kModel].substr(0, 1000));
    EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
    EXPECT_EQ(read_file(d.final_path(kModel)), d.files[kModel]);
    EXPECT_EQ(d.server.ranges_of(kModel), (std::vector<std::optional<std::string>>{"bytes=1000-"}));
  }
  {
    // A server that ignores the range: the part starts again from nothing.
    Download d;
    d.leave_part(std::string(1000, '?'));
    d.server.fault(kModel, FakeVoiceFault::ignore_range);
    EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
    EXPECT_EQ(read_file(d.final_path(kModel)), d.files[kModel]);
  }
  {
    // A part longer than the file: removed, and the file asked for whole.
    Download d;
    d.leave_part(std::string(6000, '?'));
    EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
    EXPECT_EQ(d.server.ranges_of(kModel), (std::vector<std::optional<std::string>>{std::nullopt}));
  }
  {
    // A whole part left by an earlier attempt: no request, only its digest checked.
    Download d;
    d.leave_part(d.files[kModel]);
    EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
    EXPECT_TRUE(d.server.requests().empty());
    d.leave_part(std::string(5000, '?'));
    EXPECT_EQ(d.fetch(), failure(kModel + " : fichier reçu différent du manifeste, refusé"));
    EXPECT_FALSE(fs::exists(d.part(kModel)));
    EXPECT_TRUE(d.server.requests().empty());
  }
}

// What each way a server can get a file wrong does, and what it leaves of the part (a part of
// 1,000 bytes of the file was there before the request).
TEST(DownloadVoiceFile, RefusesWhatDiffersFromTheManifestAndKeepsWhatCanBeResumed) {
  const std::string model = kModel;
  const struct {
    const char* name;
    FakeVoiceFault fault;
    DownloadOutcome outcome;
    std::optional<std::uint64_t> part_left;  // none: no part afterwards
  } cases[] = {
      {"wrong Content-Range", FakeVoiceFault::wrong_content_range, failure(model + " : reprise refusée par le serveur"),
       std::nullopt},
      {"no Content-Range", FakeVoiceFault::no_content_range, failure(model + " : reprise refusée par le serveur"),
       std::nullopt},
      {"302", FakeVoiceFault::redirect, failure("serveur indisponible (HTTP 302)"), 1000},
      {"404", FakeVoiceFault::not_found, failure(model + " : introuvable sur le serveur"), 1000},
      {"503", FakeVoiceFault::server_error, failure("serveur indisponible (HTTP 503)"), 1000},
      {"a byte too many", FakeVoiceFault::one_byte_more, failure(model + " : plus gros que prévu, refusé"),
       std::nullopt},
      {"a byte short", FakeVoiceFault::one_byte_short, failure("téléchargement incomplet"), 4999},
      {"cut", FakeVoiceFault::cut_half, failure("connexion coupée"), 3000},
      {"body stall", FakeVoiceFault::stall_body, failure("délai dépassé"), 3000},
      {"header stall", FakeVoiceFault::stall_headers, failure("délai dépassé"), 1000},
      {"other bytes", FakeVoiceFault::other_bytes, failure(model + " : fichier reçu différent du manifeste, refusé"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    Download d;
    d.leave_part(d.files[kModel].substr(0, 1000));
    d.server.fault(kModel, c.fault);
    EXPECT_EQ(d.fetch(), c.outcome) << c.name;
    EXPECT_FALSE(fs::exists(d.final_path(kModel))) << c.name;
    if (c.part_left) {
      EXPECT_EQ(files::regular_file_size(d.part(kModel)), *c.part_left) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(d.part(kModel))) << c.name;
    }
    EXPECT_EQ(d.server.requests().size(), 1u) << c.name;  // never a redirect followed
  }
}

TEST(DownloadVoiceFile, TheNextAttemptAsksForWhatIsMissing) {
  Download d;
  d.server.fault(kModel, FakeVoiceFault::one_byte_short);
  EXPECT_EQ(d.fetch(), failure("téléchargement incomplet"));
  EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
  EXPECT_EQ(d.server.ranges_of(kModel), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=4999-"}));
  EXPECT_EQ(read_file(d.final_path(kModel)), d.files[kModel]);
}

TEST(DownloadVoiceFile, ALengthAnnouncedOtherThanTheManifestsIsRefusedAtOnce) {
  // One byte too many, and an empty body (whose success brings no piece to start the part on).
  for (const std::size_t served : {5001, 0}) {
    Download d;
    d.leave_part(d.files[kModel].substr(0, 1000));
    d.server.fault(kModel, FakeVoiceFault::ignore_range);
    d.server.replace(kModel, patterned(served));
    EXPECT_EQ(d.fetch(), failure(kModel + " : taille annoncée différente du manifeste")) << served;
    EXPECT_EQ(files::regular_file_size(d.part(kModel)), 0u) << served;  // emptied by the 200
  }
}

TEST(DownloadVoiceFile, RefusesAnAddressOffTheServerAndSaysWhenItCannotConnect) {
  {
    Download d("http://localhost:1/voices/");
    EXPECT_EQ(d.fetch(), failure("adresse refusée"));
  }
  {
    Download d("http://127.0.0.1:" + std::to_string(trovalen::testing::closed_loopback_port()) + "/voices/");
    EXPECT_EQ(d.fetch(), failure("connexion impossible (Internet ?)"));
  }
}

TEST(DownloadVoiceFile, StopsAfterThePieceThatMetTheLiveAndKeepsThePart) {
  Download d;
  // Pieces far enough apart that a loaded machine still reads them one or two at a time: with
  // pieces 2 ms apart, a reader held off for 20 ms took the whole file in three reads.
  d.server.pace(500, 15ms);
  d.live_after = 3;
  EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::zeza_started, {}}));
  // Four pieces or more (a loaded machine may read two at once), never the whole file.
  const std::uint64_t kept = files::regular_file_size(d.part(kModel)).value_or(0);
  EXPECT_GE(kept, 2000u);
  EXPECT_LT(kept, 5000u);
  // Allowed during the live, it goes on from there.
  d.state->allow_during_zeza = true;
  EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
  EXPECT_EQ(d.server.ranges_of(kModel).back(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(read_file(d.final_path(kModel)), d.files[kModel]);
}

TEST(DownloadVoiceFile, CancellationKeepsWhatArrived) {
  Download d;
  d.server.pace(500, 20ms);
  std::promise<DownloadOutcome> ended;
  boost::asio::co_spawn(d.runtime.executor(), download_voice_file(d.state, d.entry(kModel), d.token),
                        [&ended](std::exception_ptr, DownloadOutcome outcome) { ended.set_value(outcome); });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return files::regular_file_size(d.part(kModel)).value_or(0) > 0; }));
  d.token.cancel();
  EXPECT_EQ(ended.get_future().get(), (DownloadOutcome{Kind::cancelled, {}}));
  const auto kept = files::regular_file_size(d.part(kModel));
  ASSERT_TRUE(kept);
  EXPECT_GT(*kept, 0u);
  EXPECT_LT(*kept, 5000u);
}

TEST(DownloadVoiceFile, ShowsProgressAtMostFourTimesASecond) {
  Download d({}, 60'000);
  // 120 pieces of 500 bytes over about 1.2 s, on top of 7 bytes of files already in place.
  d.server.pace(500, 10ms);
  d.state->finished_bytes = 7;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(d.fetch(), (DownloadOutcome{Kind::done, {}}));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::lock_guard lock(d.mutex);
  ASSERT_GE(d.events.size(), 2u);
  EXPECT_LE(static_cast<double>(d.events.size()), 4 * seconds + 1);
  for (std::size_t i = 1; i < d.events.size(); ++i) EXPECT_GT(d.events[i].done_bytes, d.events[i - 1].done_bytes);
  // The first piece is shown at once.
  EXPECT_GT(d.events.front().done_bytes, 7u);
  EXPECT_LE(d.events.front().done_bytes, 7u + 1000u);
}

TEST(VoiceFileAddress, EncodesEachPathPieceAsASegment) {
  EXPECT_EQ(*voice_file_address("https://voix.exemple.fr/voices/", 1, "piper-fr-mls/piper/piper.exe"),
            "https://voix.exemple.fr/voices/v1/piper-fr-mls/piper/piper.exe");
  EXPECT_EQ(*voice_file_address("https://voix.exemple.fr/voices/", 1,
                                "piper-fr-mls/piper/espeak-ng-data/voices/!v/Mr serious"),
            "https://voix.exemple.fr/voices/v1/piper-fr-mls/piper/espeak-ng-data/voices/!v/Mr%20serious");
  EXPECT_EQ(*voice_file_address("http://127.0.0.1:9/voices/", 12, "a#b/c?d"),
            "http://127.0.0.1:9/voices/v12/a%23b/c%3Fd");
}

TEST(ContentServerUrl, AcceptsOnlyTheHostOverPlainHttps) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://voix.exemple.fr/voices/v1/a", true},
      {"http://voix.exemple.fr/voices/v1/a", false},
      {"https://voix.exemple.fr:443/voices/v1/a", false},
      {"https://autre.exemple.fr/voices/v1/a", false},
      {"https://user@voix.exemple.fr/a", false},
      {"https://:pw@voix.exemple.fr/a", false},
      {"https://VOIX.exemple.fr/a", false},
      {"pas une adresse", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_content_server_url(c.url, "voix.exemple.fr"), c.accepted) << c.url;
}

}  // namespace
}  // namespace trovalen::voice_packs
