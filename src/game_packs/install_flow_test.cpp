#include "game_packs/install_flow.h"

#include "fakes/log_capture.h"
#include "fakes/wait_until.h"
#include "game_packs/pack_files.h"
#include "game_packs/packs_fixture_test.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using packs_testing::PacksFixture;
using Phase = GamePackPhase;
using trovalen::testing::wait_until;

class InstallFlow : public PacksFixture {
 protected:
  void SetUp() override { installer = make_installer(); }

  std::expected<fs::path, std::string> install(std::string game = "ia-detourage", bool during_live = false,
                                               FolderInUse running = nullptr) {
    return run(install_game_pack(installer, {std::move(game), "jeu/main.js", std::move(running), during_live}));
  }

  std::shared_ptr<GamePackInstaller> installer;
  fs::path folder = root / "ia-detourage";
  fs::path downloads = root / ".telechargements";
};

TEST_F(InstallFlow, InstallsThenFindsItselfUpToDate) {
  trovalen::testing::LogCapture logs;
  service.publish("ia-detourage", 3, packs_testing::pack_archive("v3"), pack_signer);
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, folder);
  EXPECT_EQ(packs_testing::read_text(folder / "jeu" / "main.js"), "console.log('v3');");
  EXPECT_EQ(installed_version_of(root, "ia-detourage"), 3u);
  EXPECT_FALSE(fs::exists(root / ".telechargements" / "ia-detourage-v3.zip.part"));
  EXPECT_FALSE(fs::exists(root / "ia-detourage.nouveau"));
  EXPECT_EQ(phases(), (std::vector<Phase>{Phase::checking, Phase::downloading, Phase::verifying, Phase::extracting,
                                          Phase::installing, Phase::idle}));
  const GamePackStatus last = statuses().back();
  EXPECT_EQ(last.installed_version, 3u);
  EXPECT_EQ(last.latest_version, 3u);
  EXPECT_EQ(last.done_bytes, 0u);
  EXPECT_FALSE(last.error);
  EXPECT_EQ(logs.find(spdlog::level::info, "jeux : ia-detourage v3 installé dans").size(), 1u);

  // The same version online and the check file present: nothing is fetched but the manifest.
  clear_statuses();
  const std::size_t archives = service.requests_to("/games/ia-detourage/v3/").size();
  installed = install();
  ASSERT_TRUE(installed);
  EXPECT_EQ(service.requests_to("/games/ia-detourage/v3/").size(), archives);
  EXPECT_EQ(phases(), (std::vector<Phase>{Phase::checking, Phase::idle}));

  // The check file deleted: installed again.
  fs::remove(folder / "jeu" / "main.js");
  installed = install();
  ASSERT_TRUE(installed);
  EXPECT_TRUE(fs::exists(folder / "jeu" / "main.js"));
  EXPECT_GT(service.requests_to("/games/ia-detourage/v3/").size(), archives);

  // An update replaces the folder whole.
  testing::write_file(folder / "reste-de-v3.txt", "ancien");
  service.publish("ia-detourage", 4, packs_testing::pack_archive("v4"), pack_signer);
  ASSERT_TRUE(install());
  EXPECT_EQ(packs_testing::read_text(folder / "jeu" / "main.js"), "console.log('v4');");
  EXPECT_FALSE(fs::exists(folder / "reste-de-v3.txt"));
  EXPECT_FALSE(fs::exists(root / "ia-detourage.ancien"));
}

TEST_F(InstallFlow, ATamperedPackInstallsNothing) {
  std::string archive = packs_testing::pack_archive("v3");
  service.publish("ia-detourage", 3, archive, pack_signer);
  // The service now serves other bytes of the same size: the digest refuses them.
  archive[archive.size() / 2] ^= 0x01;
  service.serve_archive("/games/ia-detourage/v3/ia-detourage-v3.zip", archive);
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "fichier reçu différent de la version en ligne (sha256) : refusé");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(root / ".telechargements" / "ia-detourage-v3.zip.part")) << "a refused download goes";
  EXPECT_EQ(statuses().back().phase, Phase::error);
  EXPECT_EQ(statuses().back().error, installed.error());

  // Signed by a key that is not the game packs' (a collaborator's): refused too.
  service.publish("ia-detourage", 3, packs_testing::pack_archive("v3"), collab_second);
  installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "signature d'une autre clé (ou ancien format) : refusée");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(InstallFlow, CollaboratorsPacksUseTheirKeysAndAddress) {
  const std::string archive = packs_testing::pack_archive("ami");
  auto manifest = service.manifest("amis", 2, archive, collab_second);
  service.serve_archive("/amis/amis-v2.zip", archive);
  PackManifest entry;
  entry.file = "amis-v2.zip";
  entry.signature = std::string(manifest["signature"].as_string());
  entry.size = archive.size();
  entry.sha256 = packages::sha256(archive);
  entry.version = 2;
  entry.download_url = service.collab_url("amis/amis-v2.zip");
  installer->collab().replace({"amis"}, {{"amis", entry}});
  auto installed = install("amis");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(packs_testing::read_text(root / "amis" / "jeu" / "main.js"), "console.log('ami');");
  EXPECT_TRUE(service.requests_to("/games/amis/").empty()) << "no request to the maker's service";

  // The maker's game-pack key does not sign collaborators' games.
  service.publish("ia-detourage", 1, archive, collab_second);
  EXPECT_FALSE(install("ia-detourage"));
}

TEST_F(InstallFlow, RegressionStaleDownloadsOfAnotherGameWhoseIdStartsTheSameStay) {
  fs::create_directories(downloads);
  const std::string archive = packs_testing::pack_archive();
  for (const char* name : {"ia-detourage-v2.zip", "ia-detourage-v2.zip.part", "ia-detourage-vr.zip",
                           "ia-detourage-v2.zip.bak", "ia-detourage-2-v1.zip", "autre-v1.zip"}) {
    testing::write_file(downloads / name, "x");
  }
  const std::size_t half = archive.size() / 2;
  testing::write_file(downloads / "ia-detourage-v3.zip.part", archive.substr(0, half));
  service.publish("ia-detourage", 3, archive, pack_signer);
  ASSERT_TRUE(install());
  EXPECT_FALSE(fs::exists(downloads / "ia-detourage-v2.zip"));
  EXPECT_FALSE(fs::exists(downloads / "ia-detourage-v2.zip.part"));
  for (const char* kept : {"ia-detourage-vr.zip", "ia-detourage-v2.zip.bak", "ia-detourage-2-v1.zip", "autre-v1.zip"}) {
    EXPECT_TRUE(fs::exists(downloads / kept)) << kept;
  }
  const auto requests = service.requests_to("/games/ia-detourage/v3/");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=" + std::to_string(half) + "-") << "the current version's part resumes";

  const struct {
    const char* name;
    bool of_game;
  } names[] = {{"abc-v3.zip", true}, {"abc-v3.zip.part", true}, {"abc-vr.zip", false},  {"abc-vr-v3.zip", false},
               {"abc-v.zip", false}, {"abc-v3.zipx", false},    {"abc-v3.part", false}, {"abcd-v3.zip", false}};
  for (const auto& n : names) EXPECT_EQ(is_download_of(n.name, "abc"), n.of_game) << n.name;
}

TEST_F(InstallFlow, RefusalsAfterTheDownload) {
  // A signed archive its own content makes unusable kept its whole download for good: the same
  // file would be refused again, so it goes with the staging folder.
  const struct {
    const char* name;
    std::string archive;
    std::string error;
  } refused[] = {
      {"no check file", trovalen::testing::make_zip({{"autre.txt", "x"}}), "paquet incomplet : jeu/main.js absent"},
      {"a path out of the folder", trovalen::testing::make_zip({{"../dehors.txt", "x"}, {"jeu/main.js", "x"}}),
       "archive : chemin refusé (../dehors.txt)"},
  };
  for (const auto& c : refused) {
    service.publish("ia-detourage", 3, c.archive, pack_signer);
    auto installed = install();
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(root / "ia-detourage.nouveau")) << c.name;
    EXPECT_FALSE(fs::exists(downloads / "ia-detourage-v3.zip.part")) << c.name;
  }

  // A program running from the installed folder: the good download stays for the next try.
  service.publish("ia-detourage", 4, packs_testing::pack_archive("v4"), pack_signer);
  fs::create_directories(folder);
  testing::write_file(folder / "ancien.txt", "ancien");
  auto installed = install("ia-detourage", false, [this](const fs::path& f) { return f == folder; });
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), std::string(kGameOpenText));
  EXPECT_TRUE(fs::exists(folder / "ancien.txt"));
  EXPECT_FALSE(fs::exists(root / "ia-detourage.nouveau"));
  EXPECT_TRUE(fs::exists(downloads / "ia-detourage-v4.zip.part")) << "kept, complete";

  // A check path that leaves the folder.
  installed = run(install_game_pack(installer, {"ia-detourage", "../main.js", nullptr, false}));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "chemin de vérification invalide");

  // A staging folder left by an earlier install is replaced.
  fs::create_directories(root / "ia-detourage.nouveau" / "vieux");
  ASSERT_TRUE(install());
  EXPECT_FALSE(fs::exists(root / "ia-detourage.nouveau"));
}

TEST_F(InstallFlow, RegressionUnsignedManifestCannotDowngrade) {
  service.publish("ia-detourage", 5, packs_testing::pack_archive("v5"), pack_signer);
  ASSERT_TRUE(install());
  service.publish("ia-detourage", 3, packs_testing::pack_archive("v3"), pack_signer);
  const auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "version en ligne 3 plus ancienne que celle installée (5) : refusée");
  EXPECT_EQ(packs_testing::read_text(folder / "jeu" / "main.js"), "console.log('v5');");
}

TEST_F(InstallFlow, OneInstallAtATimeAndCancel) {
  service.publish("ia-detourage", 3, packs_testing::pack_archive(), pack_signer);
  service.set_archive_behaviour({.piece_delay = 30ms, .piece_bytes = 2048});
  std::expected<fs::path, std::string> first;
  std::thread runner([&] { first = install(); });
  ASSERT_TRUE(wait_until([this] { return !service.requests_to("/games/ia-detourage/v3/").empty(); }));
  const auto second = install("catalogue");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::string(kBusyText));
  const auto stranger = install("inconnu");
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error(), "Le jeu « inconnu » ne s'installe pas depuis Trovalen ZEZA.");
  installer->cancel_install();
  runner.join();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "installation annulée");
  EXPECT_EQ(installer->status_of("ia-detourage").phase, Phase::error);
  EXPECT_FALSE(installer->busy_game());
}

TEST_F(InstallFlow, ShutdownCancelsTheInstall) {
  auto c = config();
  async::CancellationToken shutdown;
  c.shutdown = shutdown;
  installer = make_installer(c);
  service.publish("ia-detourage", 3, packs_testing::pack_archive(), pack_signer);
  service.set_archive_behaviour({.piece_delay = 30ms, .piece_bytes = 2048});
  service.on_archive_request([shutdown](const trovalen::testing::FakeHttpRequest&) { shutdown.cancel(); });
  const auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "installation annulée");
}

TEST_F(InstallFlow, AllowedDuringTheLiveForThisInstallOnly) {
  live = true;
  service.publish("ia-detourage", 3, packs_testing::pack_archive(), pack_signer);
  ASSERT_TRUE(install("ia-detourage", true));
  const auto seen = statuses();
  EXPECT_TRUE(
      std::none_of(seen.begin(), seen.end(), [](const GamePackStatus& s) { return s.phase == Phase::waiting_zeza; }));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const GamePackStatus& s) { return s.during_zeza; }));
  EXPECT_FALSE(seen.back().during_zeza) << "idle never shows it";
  EXPECT_FALSE(installer->allow_flag()) << "lowered when the install ended";
}

// A stop during an install left "<id>.nouveau" and "<id>.ancien" folders, and its archive, until
// that game's next install: the start-up repair puts back what a swap left aside and clears the
// rest.
TEST_F(InstallFlow, RegressionStartUpClearsWhatAnInterruptedInstallLeft) {
  // A crash between the two renames of a swap: only "<id>.ancien" is left.
  fs::create_directories(root / "ia-detourage.ancien" / "jeu");
  testing::write_file(root / "ia-detourage.ancien" / "jeu" / "main.js", "v2");
  fs::create_directories(root / "catalogue.ancien");
  testing::write_file(root / "catalogue.ancien" / "index.json", "{}");
  // After the second rename: the new version is in place and the old one is only left over.
  fs::create_directories(root / "amis" / "jeu");
  fs::create_directories(root / "amis.ancien" / "jeu");
  testing::write_file(root / "amis" / "jeu" / "main.js", "neuf");
  ASSERT_TRUE(write_installed_record(root, "amis", 4, {}));
  // Extractions cut short.
  fs::create_directories(root / "amis.nouveau" / "jeu");
  fs::create_directories(root / "autre.nouveau");
  // A link named like a leftover is no folder of ours: it stays, and so does what it points to.
  fs::create_directories(dir / "dehors");
  fs::create_directory_symlink(dir / "dehors", root / "lien.nouveau");
  // Archives: of the installed version and an older one (gone), of a newer one and of a game not
  // installed (resumable, kept), and names that are no pack archive.
  fs::create_directories(downloads);
  const std::pair<const char*, bool> archives[] = {
      {"amis-v4.zip.part", false}, {"amis-v3.zip", false},    {"amis-v5.zip.part", true},
      {"ami-v1.zip.part", true},   {"amis-v4.zip.bak", true}, {"notes.txt", true},
  };
  for (const auto& [name, kept] : archives) testing::write_file(downloads / name, "x");

  RootRepair repair = repair_games_root(root);
  std::ranges::sort(repair.put_back);
  EXPECT_EQ(repair.put_back, (std::vector<std::string>{"catalogue", "ia-detourage"}));
  EXPECT_EQ(packs_testing::read_text(root / "ia-detourage" / "jeu" / "main.js"), "v2");
  EXPECT_TRUE(fs::exists(root / "catalogue" / "index.json"));
  EXPECT_EQ(packs_testing::read_text(root / "amis" / "jeu" / "main.js"), "neuf");
  for (const char* gone : {"amis.ancien", "amis.nouveau", "autre.nouveau", "ia-detourage.ancien"}) {
    EXPECT_FALSE(fs::exists(root / gone)) << gone;
  }
  EXPECT_TRUE(fs::is_symlink(root / "lien.nouveau"));
  EXPECT_TRUE(fs::exists(dir / "dehors"));
  for (const auto& [name, kept] : archives) EXPECT_EQ(fs::exists(downloads / name), kept) << name;
  EXPECT_TRUE(repair_games_root(root).removed.empty()) << "a second start finds nothing to do";
}

// With ".telechargements" a link to another folder, the start-up repair removed the older
// archives of an installed pack over there: it removes nothing reached through a link, whether the
// downloads folder or an archive in it is the link, and still clears what lies in a real folder.
TEST_F(InstallFlow, RegressionStartUpRemovesNothingReachedThroughALink) {
  fs::create_directories(root / "amis" / "jeu");
  ASSERT_TRUE(write_installed_record(root, "amis", 4, {}));
  const fs::path elsewhere = dir / "ailleurs";
  fs::create_directories(elsewhere);
  const struct {
    const char* name;
    bool linked_folder;  // ".telechargements" is a link to `elsewhere`
    bool linked_entry;   // "amis-v3.zip" in it is a link to a file in `elsewhere`
    bool obsolete_kept;  // what "amis-v3.zip" leads to is still there
  } cases[] = {
      {"the downloads folder is a link", true, false, true},
      {"an archive in the downloads folder is a link", false, true, true},
      {"a real folder holding the archive itself", false, false, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(downloads);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const fs::path archive = (c.linked_folder || c.linked_entry ? elsewhere : downloads) / "amis-v3.zip";
    if (c.linked_folder) {
      fs::create_directory_symlink(elsewhere, downloads);
    } else {
      fs::create_directories(downloads);
    }
    testing::write_file(elsewhere / "amis-v5.zip.part", "x");
    if (c.linked_entry) fs::create_symlink(archive, downloads / "amis-v3.zip");
    testing::write_file(archive, "x");

    const RootRepair repair = repair_games_root(root);
    EXPECT_EQ(fs::exists(archive), c.obsolete_kept) << c.name;
    EXPECT_EQ(repair.removed.empty(), c.obsolete_kept) << c.name;
    EXPECT_TRUE(fs::exists(elsewhere / "amis-v5.zip.part")) << c.name;
    if (c.linked_folder) {
      EXPECT_TRUE(fs::is_symlink(downloads)) << c.name;
    }
  }
}

TEST(Swap, StepsAndTheirFailures) {
  trovalen::testing::TempDir dir;
  const fs::path game = dir / "abc";
  const fs::path staging = dir / "abc.nouveau";
  fs::create_directories(staging);
  testing::write_file(staging / "neuf.txt", "1");
  ASSERT_TRUE(swap_game_folder(game, staging)) << "a first install";
  EXPECT_TRUE(fs::exists(game / "neuf.txt"));
  EXPECT_FALSE(fs::exists(dir / "abc.ancien"));

  // A leftover old folder holding a link to something outside: the link goes, not its target.
  const fs::path outside = dir / "dehors";
  fs::create_directories(outside);
  testing::write_file(outside / "garder.txt", "à garder");
  fs::create_directories(dir / "abc.ancien");
  fs::create_directory_symlink(outside, dir / "abc.ancien" / "lien");
  fs::create_directories(staging);
  testing::write_file(staging / "v2.txt", "2");
  ASSERT_TRUE(swap_game_folder(game, staging));
  EXPECT_TRUE(fs::exists(game / "v2.txt"));
  EXPECT_FALSE(fs::exists(game / "neuf.txt"));
  EXPECT_TRUE(fs::exists(outside / "garder.txt"));
  EXPECT_FALSE(fs::exists(dir / "abc.ancien"));

  // The staging folder cannot take the name: the previous version comes back.
  const auto failed = swap_game_folder(game, dir / "absent.nouveau");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("mise en place impossible (")) << failed.error();
  EXPECT_TRUE(fs::exists(game / "v2.txt"));
}

}  // namespace
}  // namespace trovalen::game_packs
