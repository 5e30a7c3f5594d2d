#include "game_packs/download.h"

#include "fakes/log_capture.h"
#include "fakes/wait_until.h"
#include "game_packs/manifest.h"
#include "game_packs/packs_fixture_test.h"

#include <fstream>
#include <sstream>

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using packs_testing::PacksFixture;
using trovalen::testing::ArchiveBehaviour;
using trovalen::testing::wait_until;

class Download : public PacksFixture {
 protected:
  void SetUp() override {
    archive = packs_testing::pack_archive() + std::string(200'000, '\0');  // zero bytes after the archive: its size
    service.publish("abc", 3, archive, pack_signer);
    installer = make_installer();
    auto read_manifest = run(fetch_pack_manifest(installer, "abc"));
    ASSERT_TRUE(read_manifest) << read_manifest.error();
    manifest = *read_manifest;
    fs::create_directories(part.parent_path());
  }

  std::expected<void, std::string> download(std::shared_ptr<GamePackInstaller> with = nullptr) {
    auto in = with ? with : installer;
    return run(download_game_pack(in, "abc", part, manifest, in->install_token()));
  }

  std::vector<trovalen::testing::FakeHttpRequest> archive_requests() const {
    return service.requests_to("/games/abc/v3/");
  }

  std::string archive;
  std::shared_ptr<GamePackInstaller> installer;
  PackManifest manifest;
  fs::path part = root / ".telechargements" / "abc-v3.zip.part";
};

TEST_F(Download, WholeFileWithProgress) {
  ASSERT_TRUE(download());
  EXPECT_EQ(packs_testing::read_text(part), archive);
  const auto requests = archive_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].header("Range"));
  EXPECT_EQ(requests[0].header("User-Agent"), "TrovalenZEZA-games");
  const auto seen = statuses();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().phase, GamePackPhase::downloading);
  EXPECT_EQ(seen.front().total_bytes, archive.size());
}

TEST_F(Download, ResumesWithARangeRequest) {
  trovalen::testing::write_file(part, archive.substr(0, 1000));
  ASSERT_TRUE(download());
  EXPECT_EQ(packs_testing::read_text(part), archive);
  const auto requests = archive_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=1000-");
}

TEST_F(Download, WhatThePartFileAlreadyHolds) {
  trovalen::testing::write_file(part, archive);
  ASSERT_TRUE(download());
  EXPECT_TRUE(archive_requests().empty()) << "a complete part file needs no request";

  trovalen::testing::write_file(part, archive + "de trop");
  ASSERT_TRUE(download());
  EXPECT_EQ(packs_testing::read_text(part), archive);
  ASSERT_EQ(archive_requests().size(), 1u);
  EXPECT_FALSE(archive_requests()[0].header("Range")) << "a part file larger than the archive starts again";
}

TEST_F(Download, ResumeAnsweredWholeOrWithAnotherRange) {
  trovalen::testing::write_file(part, std::string(1000, 'z'));
  service.set_archive_behaviour({.honour_range = false});
  ASSERT_TRUE(download()) << "a 200 to a resume empties the file and fills it again";
  EXPECT_EQ(packs_testing::read_text(part), archive);

  trovalen::testing::write_file(part, archive.substr(0, 10));
  service.set_archive_behaviour(
      {.content_range = "bytes 0-" + std::to_string(archive.size() - 1) + "/" + std::to_string(archive.size())});
  const auto outcome = download();
  // The wrong range deletes the part file; every later attempt starts from 0 and meets the same
  // fake range only for resumes, so it ends complete.
  ASSERT_TRUE(outcome) << outcome.error();
  const auto requests = archive_requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=10-");
  EXPECT_FALSE(requests[2].header("Range"));
}

TEST_F(Download, FailuresAfterThreeAttempts) {
  trovalen::testing::LogCapture logs;
  const struct {
    const char* what;
    ArchiveBehaviour behaviour;
    std::string message;
    bool part_kept;
  } cases[] = {
      {"not found", {.status = 404}, "fichier du jeu introuvable sur le serveur", false},
      {"server down", {.status = 503}, "serveur indisponible (HTTP 503)", false},
      {"the connection breaks", {.cut_after_bytes = 5000}, "connexion coupée", true},
      {"always ends early", {.short_body_bytes = 5000, .no_length = true}, "téléchargement incomplet", true},
      {"announces another size", {.extra_bytes = "!"}, "taille annoncée différente de la version en ligne", true},
      {"a byte too many", {.extra_bytes = "!", .no_length = true}, "fichier plus gros que prévu, refusé", false},
      {"stalls", {.piece_delay = 6s}, "délai dépassé", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(part, ec);
    const std::size_t before = archive_requests().size();
    service.set_archive_behaviour(c.behaviour);
    auto c_config = config();
    c_config.timings.chunk_wait = 1500ms;
    // Each attempt on a connection of its own: a kept connection that the server closes between two
    // attempts would make one of them fail on the way, not at the server.
    c_config.client.no_connection_reuse = true;
    auto in = make_installer(c_config);
    const auto outcome = download(in);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.message);
    EXPECT_EQ(archive_requests().size() - before, 3u) << [&] {
      std::string lines;
      for (const auto& line : logs.lines()) lines += line.message + "\n";
      return lines;
    }();
    EXPECT_EQ(fs::exists(part), c.part_kept);
  }
  EXPECT_EQ(
      logs.find(spdlog::level::info, "jeux : abc : fichier du jeu introuvable sur le serveur (nouvel essai)").size(),
      2u);
}

TEST_F(Download, FirstDownloadAnswered206IsAServerFault) {
  service.http().route("GET", "/games/abc/v3/abc-v3.zip", [](const trovalen::testing::FakeHttpRequest&) {
    trovalen::testing::FakeHttpResponse response = trovalen::testing::FakeHttpResponse::text("morceau");
    response.status = 206;
    return response;
  });
  const auto outcome = download();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "serveur indisponible (HTTP 206)");
}

TEST_F(Download, CollaboratorAddressMustBePublic) {
  manifest.download_url = "http://jeux.collab.test/abc.zip";
  auto outcome = download();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "adresse refusée");

  // A public name whose address is local is refused when connecting (the tests' loopback aside).
  auto strict = config();
  strict.loopback_peers_for_testing = false;
  auto in = make_installer(strict);
  service.serve_archive("/abc.zip", archive);
  manifest.download_url = service.collab_url("abc.zip");
  outcome = download(in);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "adresse refusée");
  EXPECT_TRUE(service.requests_to("/abc.zip").empty());

  ASSERT_TRUE(download()) << "the same address in the tests' loopback mode";
  EXPECT_EQ(packs_testing::read_text(part), archive);
}

TEST_F(Download, CancelStopsAttemptsAndKeepsThePart) {
  service.set_archive_behaviour({.piece_delay = 20ms, .piece_bytes = 4096});
  service.on_archive_request([this](const trovalen::testing::FakeHttpRequest&) { installer->cancel_install(); });
  const auto outcome = download();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "installation annulée");
  EXPECT_EQ(archive_requests().size(), 1u);
}

TEST_F(Download, WaitsForTheEndOfALiveUnlessAllowed) {
  live = true;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::expected<void, std::string> outcome;
  std::thread runner([&] {
    outcome = download();
    done->store(true);
  });
  ASSERT_TRUE(wait_until([&] {
    const auto seen = statuses();
    return std::count_if(seen.begin(), seen.end(),
                         [](const GamePackStatus& s) { return s.phase == GamePackPhase::waiting_zeza; }) >= 2;
  })) << "the wait looks again at each interval";
  EXPECT_TRUE(archive_requests().empty());
  installer->allow_during_live();
  runner.join();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(packs_testing::read_text(part), archive);
  const auto seen = statuses();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const GamePackStatus& s) {
    return s.phase == GamePackPhase::downloading && s.during_zeza;
  })) << "allowed during the live";
}

TEST_F(Download, ALiveThatStartsPausesAfterTheCurrentPieceAndResumesAfterIt) {
  service.set_archive_behaviour({.piece_delay = 5ms, .piece_bytes = 8192});
  service.on_archive_request([this](const trovalen::testing::FakeHttpRequest& request) {
    if (!request.header("Range")) live = true;
  });
  std::expected<void, std::string> outcome;
  std::thread runner([&] { outcome = download(); });
  ASSERT_TRUE(wait_until([&] {
    const auto seen = statuses();
    return !seen.empty() && seen.back().phase == GamePackPhase::waiting_zeza;
  }));
  const auto held = fs::file_size(part);
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, archive.size());
  live = false;
  runner.join();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(packs_testing::read_text(part), archive);
  const auto requests = archive_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(held) + "-");
}

TEST(LivePacer, RegressionPacingCountsFromTheLivesStartNotTheResponses) {
  using Clock = std::chrono::steady_clock;
  LivePacer pacer;
  const Clock::time_point start{};
  // Ten minutes at full speed before the live: nothing waits.
  for (int minute = 0; minute < 10; ++minute) {
    EXPECT_EQ(pacer.after_piece(start + std::chrono::minutes(minute), 1'000'000, false, 1'500'000).count(), 0);
  }
  // The live begins: 1.5 MB received at once takes a second at 1.5 MB/s, from the live's start.
  const Clock::time_point live = start + std::chrono::minutes(10);
  EXPECT_EQ(pacer.after_piece(live, 1'500'000, true, 1'500'000), std::chrono::seconds(1));
  EXPECT_EQ(pacer.after_piece(live + std::chrono::milliseconds(1500), 1'500'000, true, 1'500'000),
            std::chrono::milliseconds(500));
  // The live ends, then another starts: counted again from the new start.
  EXPECT_EQ(pacer.after_piece(live + std::chrono::seconds(5), 10, false, 1'500'000).count(), 0);
  EXPECT_EQ(pacer.after_piece(live + std::chrono::seconds(9), 3'000'000, true, 1'500'000), std::chrono::seconds(2));
}

}  // namespace
}  // namespace trovalen::game_packs
