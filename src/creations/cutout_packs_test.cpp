#include "async/runtime.h"
#include "base/clock.h"
#include "commands/command_table.h"
#include "creations/creations_commands.h"
#include "creations/load.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_pack_service.h"
#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "game_packs/installer.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace trovalen::creations {
namespace cutout_packs_test {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;

// The commands over a game-pack installer reaching the local fake of the pack service, which
// publishes the background-removal model as the pack "ia-detourage".
class CutoutThroughGamePacks : public ::testing::Test {
 protected:
  CutoutThroughGamePacks() {
    installer_ = installer_at(service_.http().port());
    register_commands(table_, installer_);
  }

  // An installer whose client reaches the pack service's host names at `port` of 127.0.0.1.
  std::shared_ptr<game_packs::GamePackInstaller> installer_at(std::uint16_t port) {
    game_packs::GamePackConfig config;
    config.root = dir_.path() / "jeux";
    config.base_url = service_.games_url();
    config.pack_key = signer_.public_key_text();
    config.live_probe = [] { return false; };
    config.timings.live_wait = 50ms;
    config.timings.chunk_wait = 2s;
    config.timings.retry_step = 5ms;
    config.client = game_packs::game_pack_config(config.root, {}).client;
    service_.configure_client(config.client);
    for (net::HostOverride& host : config.client.host_overrides) host.port = port;
    config.loopback_peers_for_testing = true;
    auto built = game_packs::GamePackInstaller::build(std::move(config), runtime_.blocking_pool());
    EXPECT_TRUE(built) << built.error();
    return built ? *built : nullptr;
  }

  void register_commands(commands::CommandTable& table, std::shared_ptr<game_packs::GamePackInstaller> installer) {
    ctx_->executor = runtime_.executor();
    ctx_->blocking = runtime_.blocking_pool();
    auto clock = std::make_shared<SystemClock>();
    NewShortId ids = [n = 0]() mutable { return fmt::format("{:08x}", 0x20000000 + n++); };
    auto store = load_creations(dir_.path(), ids).store;
    register_creation_commands(table, {.edit = {.store = store, .clock = clock, .new_id = ids},
                                       .scenes = {},
                                       .board_lookups = {},
                                       .cutout = std::make_shared<CutoutService>(no_engine_loader(), clock),
                                       .packs = packs_from_installer(std::move(installer), dir_.path() / "voices")});
  }
  ~CutoutThroughGamePacks() override { runtime_.stop_and_join(); }

  commands::CommandResult call(std::string_view name, bj::object args = {}) { return call_in(table_, name, args); }
  commands::CommandResult call_in(commands::CommandTable& table, std::string_view name, bj::object args = {}) {
    return runtime_.run_blocking(table.call(ctx_, name, std::move(args)));
  }

  async::Runtime runtime_{{.io_threads = 1, .blocking_threads = 3}};
  testing::TempDir dir_;
  testing::FakePackService service_;
  testing::MinisignSigner signer_;
  std::shared_ptr<game_packs::GamePackInstaller> installer_;
  commands::CommandTable table_;
  std::shared_ptr<commands::CommandContext> ctx_ = std::make_shared<commands::CommandContext>();
};

TEST_F(CutoutThroughGamePacks, InstallGivesTheModelItsStatus) {
  auto before = call("cutout_status");
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(before->at("installed"), false);
  EXPECT_EQ(before->at("pack").at("game"), "ia-detourage");

  service_.publish("ia-detourage", 3, testing::make_zip({{std::string(kCutoutModelFile), std::string(4096, 'm')}}),
                   signer_);
  auto installed = call("cutout_install", {{"duringZeza", false}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() / "jeux" / "ia-detourage" / std::string(kCutoutModelFile)));

  auto after = call("cutout_status");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->at("installed"), true);
  EXPECT_EQ(after->at("pack").at("installed_version"), 3);
}

// A pack whose archive lacks the model is not an install: the installer's sentence comes back
// and the status stays not installed.
TEST_F(CutoutThroughGamePacks, ArchiveWithoutTheModelIsRefused) {
  service_.publish("ia-detourage", 1, testing::make_zip({{"autre.txt", "x"}}), signer_);
  auto installed = call("cutout_install", {{"duringZeza", false}});
  ASSERT_FALSE(installed);
  EXPECT_FALSE(installed.error().empty());
  auto after = call("cutout_status");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->at("installed"), false);
}

// Offline, the install's failure is the toast the editor shows alone: it names the model's server
// as the other servers' offline failures do, not the installer's bare fragment.
TEST_F(CutoutThroughGamePacks, RegressionAnUnreachableServerIsNamedAsTheOtherOfflineFailures) {
  service_.publish("ia-detourage", 3, testing::make_zip({{std::string(kCutoutModelFile), "m"}}), signer_);
  commands::CommandTable offline;
  register_commands(offline, installer_at(testing::closed_loopback_port()));
  auto installed = call_in(offline, "cutout_install", {{"duringZeza", false}});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Serveur de l'IA de détourage injoignable (connexion internet ?).");
  EXPECT_TRUE(service_.requests().empty());
  auto after = call_in(offline, "cutout_status");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->at("installed"), false);
}

}  // namespace
}  // namespace cutout_packs_test
}  // namespace trovalen::creations
