#include "voice_packs/voice_packs_setup.h"

#include "async/runtime.h"
#include "fakes/fake_voice_server.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "fakes/wait_until.h"
#include "startup/live_consumers.h"
#include "voice_packs/live_watch.h"
#include "voice_packs/voice_pack_fixture_for_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace trovalen::voice_packs {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::TempDir;
using trovalen::testing::TestStartup;

TEST(SetupVoicePacks, ABuildWithoutTheMakersPacksAsksNothingAndSaysTheVoicesAreAbsent) {
  TempDir dir;
  async::Runtime runtime;
  TestStartup startup(dir / "data", &runtime);
  startup.ctx.app_local_data_dir = dir / "local";
  startup.ctx.network = true;
  const auto module = setup_voice_packs(startup.ctx, dir / "resources");
  startup.ctx.run_after_setup_steps();
  if (builtin_voice_packs()) GTEST_SKIP() << "this build carries the maker's packs";
  EXPECT_FALSE(module->state);
  EXPECT_FALSE(module->pack_table->packs_busy.load());
  // Not a failure a later attempt may mend: the page says once that the build has no voices.
  const tts::VoiceDownloadStatus status = module->service->download_status();
  EXPECT_EQ(status.state, "not_in_build");
  EXPECT_EQ(status.error, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "local" / "voices"));
  const auto packs = module->service->packs();
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0].id, "supertonic-3");
  EXPECT_EQ(packs[1].name, "Voix Piper (français)");
  EXPECT_FALSE(packs[0].installed);
  // A start asked for anyway tells the page the same status once.
  std::vector<tts::VoiceDownloadStatus> sent;
  module->service->set_status_listener([&sent](const tts::VoiceDownloadStatus& s) { sent.push_back(s); });
  EXPECT_TRUE(module->service->start_download(true).during_zeza);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].state, "not_in_build");
  EXPECT_EQ(module->service->download_status().state, "not_in_build") << "a start changes nothing";
}

// Packs the build carries but this start-up cannot fetch stay a failure, told apart from a build
// without packs.
TEST(SetupVoicePacks, PacksThatCannotBeFetchedHereAreAFailureNotAnAbsentFeature) {
  TempDir dir;
  async::Runtime runtime;
  TestStartup startup(dir / "data", &runtime);
  auto options = std::make_shared<VoicePacksSetupOptions>();
  options->manifest = std::make_shared<const VoiceManifest>(test_fakes::manifest_of(test_fakes::small_pack()));
  startup.ctx.test_overrides.set<const VoicePacksSetupOptions>(kVoicePacksService, options);
  startup.ctx.app_local_data_dir.reset();  // nowhere to put the voices
  const auto module = setup_voice_packs(startup.ctx, std::nullopt);
  startup.ctx.run_after_setup_steps();
  EXPECT_FALSE(module->state);
  const tts::VoiceDownloadStatus status = module->service->download_status();
  EXPECT_EQ(status.state, "error");
  EXPECT_EQ(status.error, std::string(tts::kOfflineVoicesUnavailable));
}

TEST(SetupVoicePacks, DownloadsTheTestsPacksIntoTheLocalFolderOnceSetUpAndWatchesTheLive) {
  TempDir dir;
  const test_fakes::PackFiles files = test_fakes::small_pack();
  trovalen::testing::FakeVoiceServer server(files);
  async::Runtime runtime;
  TestStartup startup(dir / "data", &runtime);
  startup.ctx.app_local_data_dir = dir / "local";
  auto options = std::make_shared<VoicePacksSetupOptions>();
  options->manifest = std::make_shared<const VoiceManifest>(test_fakes::manifest_of(files));
  options->base_url = server.base_url();
  options->allow_loopback = true;
  startup.ctx.test_overrides.set<const VoicePacksSetupOptions>(kVoicePacksService, options);
  const auto module = setup_voice_packs(startup.ctx, std::nullopt);
  ASSERT_TRUE(module->state);
  EXPECT_EQ(module->pack_table->pack_dir(kPiperPack), dir / "local" / "voices" / "piper-fr-mls");
  EXPECT_TRUE(module->pack_table->packs_busy.load());
  // Nothing runs before every feature is set up.
  EXPECT_TRUE(server.requests().empty());
  startup.ctx.run_after_setup_steps();
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return module->service->download_status().state == "ready"; }));
  EXPECT_TRUE(module->service->pack_ready(kPiperPack));
  EXPECT_TRUE(module->service->packs()[0].installed);
  EXPECT_TRUE(std::filesystem::exists(dir / "local" / "voices" / "piper-fr-mls" / "piper" / "piper"));

  // The live watch sits at its place and reads statuses only.
  const auto consumers = startup.ctx.live->list();
  ASSERT_EQ(consumers->size(), 1u);
  EXPECT_EQ(consumers->front().position, live_position::voice_downloads);
  EXPECT_FALSE(consumers->front().takes_simulated);
  startup.ctx.token.cancel();
}

TEST(ZezaWatch, CountsConnectingConnectedAndReconnectingAsLive) {
  ZezaWatch watch;
  EXPECT_FALSE(watch.is_zeza());
  const struct {
    ZezaStatus status;
    bool live;
  } cases[] = {
      {ZezaConnecting{"lea", 1}, true},
      {ZezaConnected{"lea"}, true},
      {ZezaReconnecting{"lea", 1000, {}, true, {}}, true},
      {ZezaWaiting{"lea", 1000, true}, false},
      {ZezaIdle{true}, false},
      {ZezaIdle{}, false},
  };
  for (const auto& c : cases) {
    watch.on_live_status(c.status);
    EXPECT_EQ(watch.is_zeza(), c.live) << status_state_name(c.status);
  }
}

}  // namespace
}  // namespace trovalen::voice_packs
