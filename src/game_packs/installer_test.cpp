#include "game_packs/installer.h"

#include "fakes/wait_until.h"
#include "game_packs/packs_fixture_test.h"

#include <thread>

namespace trovalen::game_packs {
namespace {

using namespace std::chrono_literals;
using packs_testing::PacksFixture;
using Phase = GamePackPhase;

class Installer : public PacksFixture {};

TEST_F(Installer, ProgressEventsAreThrottledButTheStatusAlwaysChanges) {
  auto c = config();
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
  c.now = [clock] { return *clock; };
  auto installer = make_installer(c);
  auto bytes = [](std::uint64_t n) { return [n](GamePackStatus& s) { s.done_bytes = n; }; };

  installer->publish_progress("ia-detourage", [](GamePackStatus& s) { s.phase = Phase::downloading; });
  ASSERT_EQ(statuses().size(), 1u) << "the first progress publish pushes";
  *clock += 100ms;
  installer->publish_progress("ia-detourage", bytes(10));
  EXPECT_EQ(statuses().size(), 1u);
  EXPECT_EQ(installer->status_of("ia-detourage").done_bytes, 10u) << "the status has the newer bytes";
  *clock += 10ms;
  installer->publish_progress("ia-detourage", [](GamePackStatus& s) { s.phase = Phase::waiting_zeza; });
  EXPECT_EQ(statuses().size(), 2u) << "a change of phase pushes at once";
  *clock += 249ms;
  installer->publish_progress("ia-detourage", bytes(20));
  EXPECT_EQ(statuses().size(), 2u);
  *clock += 1ms;
  installer->publish_progress("ia-detourage", bytes(30));
  ASSERT_EQ(statuses().size(), 3u) << "250 ms after the last event";
  EXPECT_EQ(statuses().back().done_bytes, 30u);
  *clock -= 10s;
  installer->publish_progress("ia-detourage", bytes(40));
  EXPECT_EQ(statuses().size(), 3u) << "a clock that went back counts as no time";
  installer->publish_status("ia-detourage", bytes(50));
  EXPECT_EQ(statuses().size(), 4u) << "a status publish always pushes";
}

TEST_F(Installer, DuringZezaOnlyWhileAllowedAndBusy) {
  auto installer = make_installer();
  installer->allow_during_live();
  for (Phase phase : {Phase::idle, Phase::error}) {
    EXPECT_FALSE(
        installer->publish_status("ia-detourage", [phase](GamePackStatus& s) { s.phase = phase; }).during_zeza);
  }
  for (Phase phase : {Phase::checking, Phase::downloading, Phase::waiting_zeza, Phase::verifying, Phase::extracting,
                      Phase::installing, Phase::uninstalling}) {
    EXPECT_TRUE(installer->publish_status("ia-detourage", [phase](GamePackStatus& s) { s.phase = phase; }).during_zeza)
        << phase_name(phase);
  }
  {
    auto guard = installer->begin_install("ia-detourage");
    ASSERT_TRUE(guard);
  }
  EXPECT_FALSE(installer->allow_flag()) << "the end of an install lowers it";
  EXPECT_FALSE(installer->publish_status("ia-detourage", [](GamePackStatus&) {}).during_zeza);
}

TEST_F(Installer, BusyGuardAndIds) {
  auto installer = make_installer();
  auto id_refusal = installer->begin_install("inconnu");
  ASSERT_FALSE(id_refusal);
  EXPECT_EQ(id_refusal.error(), "Le jeu « inconnu » ne s'installe pas depuis Trovalen ZEZA.");
  auto first = installer->begin_install("ia-detourage");
  ASSERT_TRUE(first);
  const auto token = installer->install_token();
  for (const char* game : {"ia-detourage", "catalogue"}) {
    auto busy = installer->begin_install(game);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), std::string(kBusyText));
  }
  const auto still_id_refusal = installer->begin_install("inconnu");
  ASSERT_FALSE(still_id_refusal);
  EXPECT_EQ(still_id_refusal.error(), "Le jeu « inconnu » ne s'installe pas depuis Trovalen ZEZA.") << "the id first";
  EXPECT_EQ(installer->busy_game(), "ia-detourage");
  { auto done = std::move(*first); }
  EXPECT_FALSE(installer->busy_game());
  auto next = installer->begin_install("catalogue");
  ASSERT_TRUE(next);
  installer->cancel_install();
  EXPECT_FALSE(token.is_cancelled()) << "each install has its own token";
  EXPECT_TRUE(installer->install_token().is_cancelled());

  installer->collab().replace({"amis"}, {});
  EXPECT_TRUE(installer->is_pack_id("amis"));
  installer->collab().replace({}, {});
  EXPECT_FALSE(installer->is_pack_id("amis"));
}

TEST_F(Installer, StatusOfAnUntouchedPackIsTheDefaultAndStaysUnrecorded) {
  auto installer = make_installer();
  std::filesystem::create_directories(root / "ia-detourage");
  trovalen::testing::write_file(installed_record_path(root, "ia-detourage"), R"({"version":2,"sha256":"x"})");
  const GamePackStatus status = installer->status_of("ia-detourage");
  EXPECT_EQ(status.phase, Phase::idle);
  EXPECT_EQ(status.installed_version, 2u);
  EXPECT_FALSE(status.latest_version);
  EXPECT_EQ(status.folder, path_text(root / "ia-detourage"));
  EXPECT_TRUE(statuses().empty());
}

TEST_F(Installer, LiveWaitEndsOnTheIntervalThePermissionOrTheCancel) {
  auto c = config();
  c.timings.live_wait = 1h;
  auto installer = make_installer(c);
  async::CancellationToken install;
  std::expected<void, std::string> outcome;
  std::thread waiter([&] { outcome = run(installer->zeza_wait("ia-detourage", install)); });
  ASSERT_TRUE(trovalen::testing::wait_until([this] { return !statuses().empty(); }));
  EXPECT_EQ(statuses().back().phase, Phase::waiting_zeza);
  installer->allow_during_live();
  waiter.join();
  EXPECT_TRUE(outcome) << "the permission ends the wait at once";

  // A cancel ends a wait that only the interval would end: another installer's wait, since this
  // one's permission now holds and would end it at once, cancel or not. The cancel comes once the
  // wait is told.
  auto unallowed = make_installer(c);
  clear_statuses();
  std::thread cancelled([&] { outcome = run(unallowed->zeza_wait("ia-detourage", install)); });
  ASSERT_TRUE(trovalen::testing::wait_until([this] { return !statuses().empty(); }));
  EXPECT_EQ(statuses().back().phase, Phase::waiting_zeza);
  install.cancel();
  cancelled.join();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "installation annulée");
}

}  // namespace
}  // namespace trovalen::game_packs
