// The fest's start-up: the notice of a damaged file, the live's gifts, the writer and the exit.
#include "livefest/livefest_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "fakes/wait_until.h"
#include "live_records/zeza_event.h"
#include "livefest/fest_file.h"
#include "livefest/fest_store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trovalen::livefest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

ZezaEvent rose(std::string user_id) {
  ZezaEvent e;
  e.kind = ZezaEventKind(ZezaEventKind::Gift{.gift_id = 5655, .count = 2, .diamonds = 5});
  e.user = ZezaUser{};
  e.user->id = std::move(user_id);
  e.user->nick = "Léa";
  return e;
}

std::uint64_t total_in_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return 0;
  auto file = parse_fest_file(read_file(path));
  return file ? file->counts.total : 0;
}

TEST(FestSetup, CountsTheLiveWarnsOfADamagedFileAndSavesAtExit) {
  TempDir dir;
  write_file(dir / "livefest.json", "[1,");
  trovalen::testing::TestStartup startup(dir.path());
  auto fest = setup_livefest(startup.ctx, nullptr);
  const auto warnings = startup.ctx.warnings->snapshot();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("ZEZA Fest : le fichier livefest.json était illisible")) << warnings[0];

  const auto consumers = startup.ctx.live->list();
  ASSERT_EQ(consumers->size(), 1u);
  consumers->at(0).consumer->on_live_event(rose("42"));
  EXPECT_EQ(fest->snapshot().total, 10u);
  // The exit's last entry writes what the writer had not.
  const auto last = startup.exit.pass(ExitPass::last);
  ASSERT_EQ(last.size(), 1u);
  last[0]->step();
  EXPECT_EQ(total_in_file(dir / "livefest.json"), 10u);
}

TEST(FestSetup, TheWriterWritesABurstOnceAfterItsPeriodAndStopsWithTheToken) {
  TempDir dir;
  async::Runtime runtime;
  auto fest = load_livefest(dir.path(), {}).fest;
  async::CancellationToken token;
  runtime.spawn(livefest_writer_task(fest, runtime.blocking_pool(), 30ms, token));
  for (int i = 0; i < 50; ++i) fest->record_gift(FestViewer{"42", "Léa", std::nullopt}, 5655, 1, 1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return total_in_file(dir / "livefest.json") == 50; }));
  fest->record_gift(FestViewer{"43", "Max", std::nullopt}, 5655, 1, 1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return total_in_file(dir / "livefest.json") == 51; }));
  token.cancel();
  // After the token, changes wait for the exit's save.
  fest->record_gift(FestViewer{"44", "Zoé", std::nullopt}, 5655, 1, 1);
  runtime.stop_and_join();
  EXPECT_EQ(total_in_file(dir / "livefest.json"), 51u);
  fest->with_data([](const FestData& d) { EXPECT_TRUE(d.dirty); });
}

// Each gift sent a whole snapshot to the interface from the live task: a burst of gifts sent as
// many events.
TEST(FestSetup, ABurstOfGiftsSendsOneSnapshotAndTheNextAfterTheInterval) {
  TempDir dir;
  async::Runtime runtime;
  auto fest = load_livefest(dir.path(), {}).fest;
  RecordingUiEvents ui;
  async::CancellationToken token;
  runtime.spawn(livefest_events_task(fest, ui, runtime.blocking_pool(), std::chrono::hours(1), token));
  for (int i = 0; i < 100; ++i) fest->record_gift(FestViewer{"42", "Léa", std::nullopt}, 5655, 1, 1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return !ui.named("livefest_changed").empty(); }));
  EXPECT_EQ(ui.named("livefest_changed").size(), 1u) << "the others wait for the interval";
  const boost::json::object payload = ui.named("livefest_changed")[0].payload.as_object();
  EXPECT_EQ(payload.at("rank"), boost::json::value(nullptr));
  EXPECT_GT(payload.at("total").to_number<std::uint64_t>(), 0u);
  token.cancel();
  runtime.stop_and_join();

  async::Runtime second;
  async::CancellationToken again;
  RecordingUiEvents later;
  second.spawn(livefest_events_task(fest, later, second.blocking_pool(), 20ms, again));
  for (int i = 0; i < 2; ++i) {
    fest->record_gift(FestViewer{"42", "Léa", std::nullopt}, 5655, 1, 1);
    ASSERT_TRUE(trovalen::testing::wait_until([&] {
      const auto events = later.named("livefest_changed");
      return !events.empty() && events.back().payload.at("total").to_number<std::uint64_t>() == 101u + i;
    })) << i;
  }
  again.cancel();
}

}  // namespace
}  // namespace trovalen::livefest
