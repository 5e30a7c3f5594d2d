#include "backup/backup_schedule.h"

#include "async/runtime.h"
#include "backup/backup_setup.h"
#include "backup/internal/backup_fixture_test.h"
#include "commands/command_table.h"
#include "fakes/test_startup.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace trovalen::backup {
namespace {

using testing_support::BackupFixture;
using testing_support::kStartMs;

// A sleep that moves the fixture's clock by the time asked, and ends the schedule after `runs`.
struct ScriptedSleep {
  std::shared_ptr<ManualClock> clock;
  int runs = 0;
  std::shared_ptr<std::vector<std::chrono::milliseconds>> asked =
      std::make_shared<std::vector<std::chrono::milliseconds>>();

  BackupSleep sleep() {
    return [clock = clock, asked = asked,
            left = std::make_shared<int>(runs)](std::chrono::milliseconds d) -> boost::asio::awaitable<bool> {
      asked->push_back(d);
      if ((*left)-- == 0) co_return false;
      clock->advance(static_cast<std::uint64_t>(d.count()));
      co_return true;
    };
  }
};

TEST(BackupSchedule, FirstRunAfterTwentySecondsThenEveryThirtyMinutes) {
  BackupFixture f;
  f.write("settings.json", "{}");
  async::Runtime runtime;
  ScriptedSleep script{f.clock, 3};
  // The data changes between runs, so that every run makes a backup.
  auto context = f.context;
  auto change = std::make_shared<int>(0);
  BackupSleep inner = script.sleep();
  BackupSleep sleep = [inner, change, &f](std::chrono::milliseconds d) -> boost::asio::awaitable<bool> {
    f.write("settings.json", fmt::format("{{\"n\": {}}}", ++*change));
    bool slept = co_await inner(d);
    co_return slept;
  };
  runtime.run_blocking(backup_schedule(context, runtime.blocking_pool(), std::move(sleep)));
  using std::chrono::milliseconds;
  EXPECT_EQ(*script.asked, (std::vector<milliseconds>{milliseconds(20'000), milliseconds(1'800'000),
                                                      milliseconds(1'800'000), milliseconds(1'800'000)}));
  auto listed = list_valid_backups(f.root);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2].created_ms, static_cast<std::int64_t>(kStartMs + 20'000));
  EXPECT_EQ(listed[2].reason, "démarrage");
  EXPECT_EQ(listed[1].created_ms, static_cast<std::int64_t>(kStartMs + 20'000 + 1'800'000));
  EXPECT_EQ(listed[1].reason, "automatique");
  EXPECT_EQ(listed[0].reason, "automatique");
}

TEST(BackupSchedule, ForcedBackupWaitsForTheRunInProgressAndIsNeverSkipped) {
  BackupFixture f;
  f.write("settings.json", "{}");
  ListedBackup automatic = f.run_created();

  std::unique_lock held(f.context->run_lock);  // a run in progress
  std::atomic<bool> done = false;
  auto forced = std::async(std::launch::async, [&] {
    auto result = backup_before_tik360_import(*f.context);
    done = true;
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  held.unlock();
  auto result = forced.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, automatic.name + "-2");  // a second folder, although nothing changed
  EXPECT_EQ(list_valid_backups(f.root).front().reason, "avant import TIK360");

  // A failure comes back as the run's own message.
  BackupState blocked;
  blocked.dir = "relatif";
  auto context = f.make_context("1.0.94", blocked);
  auto failed = backup_before_tik360_import(*context);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("le dossier de sauvegarde")) << failed.error();
}

TEST(BackupSchedule, ExitStopsTheRunBetweenFilesAndLeavesItsStagingForTheNextCleanUp) {
  BackupFixture f;
  for (int i = 0; i < 4; ++i) f.write(fmt::format("sounds/{}.mp3", i), "son");
  std::promise<void> started;
  std::promise<void> release;
  auto release_future = release.get_future().share();
  int asked = 0;
  f.context->should_stop = [&] {
    if (++asked == 3) {
      started.set_value();
      release_future.wait();
    }
    return f.context->stop.is_cancelled();
  };
  auto run = std::async(std::launch::async, [&] { return f.run(); });
  started.get_future().wait();
  // The exit cancels, then waits for the run, which stops before its next file.
  auto stopping = std::async(std::launch::async, [&] { return stop_backups(*f.context, std::chrono::seconds(30)); });
  while (!f.context->stop.is_cancelled()) std::this_thread::yield();
  release.set_value();
  EXPECT_TRUE(stopping.get());
  EXPECT_TRUE(std::holds_alternative<BackupInterrupted>(run.get()));
  auto staging = BackupFixture::names_under(f.root, ".partial-");
  ASSERT_EQ(staging.size(), 1u);

  // An hour later, the next run's clean-up removes it.
  fs::last_write_time(f.root / staging[0], fs::file_time_type::clock::now() - std::chrono::minutes(61));
  auto next = f.make_context("1.0.94");
  BackupFixture::created(run_backup(*next, kReasonStart, false));
  EXPECT_TRUE(BackupFixture::names_under(f.root, ".partial-").empty());
}

TEST(BackupSetup, LoadsTheStateChoosesTheRootsAndStopsRunsAtExit) {
  BackupFixture f;
  trovalen::testing::write_file(f.data / "backup.json", R"({"last_version": "1.0.90", "plus": 1})");
  async::CancellationToken token;
  trovalen::testing::TestStartup start{f.data};
  start.ctx.local_data_dir = f.dir / "Local";
  start.ctx.documents_dir = f.dir / "Documents";
  start.ctx.clock = f.clock;
  start.ctx.day_clock = f.clock;
  start.ctx.token = token;
  auto context = setup_backup(start.ctx);
  EXPECT_EQ(context->preferred_root, f.root);
  EXPECT_EQ(context->fallback_root, f.fallback);
  EXPECT_EQ(context->state_copy().last_version, "1.0.90");
  EXPECT_EQ(context->app_version, "1.0.94");
  EXPECT_TRUE(start.ctx.warnings->snapshot().empty());

  auto first = start.exit.pass(ExitPass::first_save);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->position, exit_slots::backup_run);
  first[0]->step();
  EXPECT_TRUE(context->stop.is_cancelled());
  EXPECT_FALSE(token.is_cancelled());
  EXPECT_TRUE(std::holds_alternative<BackupInterrupted>(run_backup(*context, kReasonImport, true)));
}

}  // namespace
}  // namespace trovalen::backup
