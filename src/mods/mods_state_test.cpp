#include "mods/mods_state.h"

#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace trovalen::mods {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using platform::ProcessInfo;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;
using trovalen::testing::write_file;
using namespace std::chrono_literals;

class NoRegistry final : public RegistryReader {
 public:
  std::optional<std::string> read_string(Hive, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

// A process list the test sets; a held source waits for the test before it answers.
class FakeSource final : public ProcessSource {
 public:
  std::optional<std::vector<ProcessInfo>> list_processes() override {
    std::unique_lock lock(mutex_);
    ++listings;
    released_.wait(lock, [this] { return !held_; });
    ++finished;
    return processes;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::vector<ProcessInfo> processes{ProcessInfo{1, "init", fs::path("/sbin/init"), {}, {}}};
  std::atomic<int> listings{0};
  std::atomic<int> finished{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

class FakeChild final : public platform::ChildProcess {
 public:
  explicit FakeChild(std::shared_ptr<std::atomic<bool>> running) : running_(std::move(running)) {}
  std::uint32_t id() const override { return 42; }
  bool is_running() override { return *running_; }
  std::expected<void, platform::PlatformError> kill() override {
    *running_ = false;
    return {};
  }

 private:
  std::shared_ptr<std::atomic<bool>> running_;
};

catalog::GameCatalog entry(std::string id) {
  catalog::GameCatalog game;
  game.game = std::move(id);
  game.label = "Mon Jeu";
  game.own_game = true;
  return game;
}

class ModsStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<ModsState> make(std::vector<catalog::GameCatalog> games, ModsTimings timings = {}) {
    ModsStateOptions options;
    options.games = std::move(games);
    options.registry = std::make_shared<NoRegistry>();
    options.processes = source_;
    options.timings = timings;
    options.blocking = pool_.get_executor();
    options.now = [this] { return now_; };
    return std::make_shared<ModsState>(std::move(options));
  }
  template <class T>
  T run(asio::awaitable<T> op) {
    asio::io_context ctx;
    auto result = asio::co_spawn(ctx, std::move(op), asio::use_future);
    ctx.run();
    return result.get();
  }

  TempDir temp_;
  std::shared_ptr<FakeSource> source_ = std::make_shared<FakeSource>();
  asio::thread_pool pool_{2};
  SteadyClock::time_point now_ = SteadyClock::time_point(1h);
};

TEST_F(ModsStateTest, OneInstallOrUninstallAtATime) {
  auto mods = make({entry("a"), entry("b")});
  EXPECT_EQ(mods->mod_busy_begin("a"), std::nullopt);
  EXPECT_EQ(mods->mod_busy_begin("a"), "a");  // its own game too
  EXPECT_EQ(mods->mod_busy_begin("b"), "a");
  EXPECT_EQ(mods->busy_game(), "a");
  mods->mod_busy_end();
  EXPECT_EQ(mods->mod_busy_begin("b"), std::nullopt);
}

TEST_F(ModsStateTest, DetectionIsCachedThirtySecondsUnlessFresh) {
  auto game = entry("own");
  game.install_check_path = "mod.dll";
  auto mods = make({game, [] {
                      auto other = entry("steam");
                      other.own_game = false;
                      other.steam_app_id = 480;
                      return other;
                    }()});
  fs::create_directories(temp_ / "game");
  ASSERT_TRUE(mods->set_chosen_folder("own", temp_ / "game").has_value());
  EXPECT_EQ(mods->detect_game_install("own", false), (GameInstall{temp_ / "game", false, InstallSource::folder}));
  write_file(temp_ / "game" / "mod.dll", "x");
  now_ += 29s;
  EXPECT_FALSE(mods->detect_game_install("own", false)->installed);
  EXPECT_TRUE(mods->detect_game_install("own", true)->installed);  // a forced detection sees it at once
  fs::remove(temp_ / "game" / "mod.dll");
  now_ += 30s;
  EXPECT_FALSE(mods->detect_game_install("own", false)->installed);
  EXPECT_FALSE(mods->detect_game_install("unknown", false).has_value());

  EXPECT_EQ(mods->find_mod_game("own").error(), "Mon Jeu : mod non installé");
  EXPECT_EQ(mods->find_mod_game("x").error(), "Mod inconnu : « x ».");
  EXPECT_EQ(mods->set_chosen_folder("x", std::nullopt).error(), "Jeu inconnu : « x ».");
  EXPECT_EQ(mods->set_chosen_folder("steam", temp_ / "game").error(),
            "Mon Jeu : le dossier est trouvé automatiquement (Steam ou installateur)");
  // Choosing a folder forgets the detection.
  write_file(temp_ / "game" / "mod.dll", "x");
  ASSERT_TRUE(mods->set_chosen_folder("own", temp_ / "game").has_value());
  EXPECT_TRUE(mods->detect_game_install("own", false)->installed);
}

TEST_F(ModsStateTest, ForceSendAndVersions) {
  auto mods = make({entry("a")});
  EXPECT_EQ(mods->set_force_send("x", true).error(), "Mod inconnu : « x ».");
  ASSERT_TRUE(mods->set_force_send("a", true).has_value());
  EXPECT_TRUE(mods->force_send_enabled("a"));
  ASSERT_TRUE(mods->set_force_send("a", false).has_value());
  EXPECT_FALSE(mods->force_send_enabled("a"));
  mods->set_installed_mod_version("a", " 1.2.3 ");
  EXPECT_EQ(mods->remembered_mod_version("a"), "1.2.3");
  mods->set_installed_mod_version("a", "1 2");
  EXPECT_EQ(mods->remembered_mod_version("a"), std::nullopt);
  mods->set_installed_mod_version("a", std::string(33, '1'));
  EXPECT_EQ(mods->remembered_mod_version("a"), std::nullopt);
}

TEST_F(ModsStateTest, ConcurrentCallersShareOneListing) {
  auto mods = make({});
  source_->hold();
  asio::io_context ctx;
  auto first = asio::co_spawn(ctx, mods->process_snapshot(3s, 10s), asio::use_future);
  auto second = asio::co_spawn(ctx, mods->process_snapshot(3s, 10s), asio::use_future);
  std::thread runner([&] { ctx.run(); });
  ASSERT_TRUE(wait_until([&] { return source_->listings == 1; }));
  source_->release();
  runner.join();
  const ProcessSnapshot a = first.get();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, second.get());
  EXPECT_EQ(source_->listings, 1);
  now_ += 2900ms;
  EXPECT_EQ(run(mods->process_snapshot(3s, 10s)), a);
  now_ += 200ms;
  EXPECT_NE(run(mods->process_snapshot(3s, 10s)), a);
  EXPECT_EQ(source_->listings, 2);
  EXPECT_NE(run(mods->process_snapshot(0s, 10s)), nullptr);  // a maximum age of 0: always a new list
  EXPECT_EQ(source_->listings, 3);
}

TEST_F(ModsStateTest, SlowListingGivesNothingAndStillFillsTheCache) {
  auto mods = make({});
  source_->hold();
  EXPECT_EQ(run(mods->process_snapshot(3s, 20ms)), nullptr);
  source_->release();
  ASSERT_TRUE(wait_until([&] { return source_->finished == 1; }));
  ASSERT_TRUE(wait_until([&] { return run(mods->process_snapshot(3s, 10s)) != nullptr; }));
  EXPECT_EQ(source_->listings, 1);
}

TEST_F(ModsStateTest, ReadinessReasons) {
  fs::create_directories(temp_ / "srv");
  fs::create_directories(temp_ / "app");
  auto server = entry("server");
  server.transport = catalog::GameTransport::rcon;
  auto steam = entry("steam");
  steam.own_game = false;
  steam.steam_app_id = 480;
  steam.game_process_names = {"game.exe"};
  auto app = entry("app");
  app.launch_relative_path = "App.exe";
  auto companion = entry("companion");
  companion.game_process_names = {"game.exe"};
  companion.companion_exe = "Helper.exe";
  companion.companion_required = true;
  auto mods = make({server, steam, app, companion});
  ASSERT_TRUE(mods->set_chosen_folder("server", temp_ / "srv").has_value());
  ASSERT_TRUE(mods->set_chosen_folder("app", temp_ / "app").has_value());
  ASSERT_TRUE(mods->set_chosen_folder("companion", temp_ / "app").has_value());

  EXPECT_EQ(run(mods->game_readiness("server")), "serveur arrêté");
  EXPECT_EQ(run(mods->game_readiness("steam")), "jeu non lancé");
  EXPECT_EQ(run(mods->game_readiness("app")), "Mon Jeu non lancé");
  EXPECT_EQ(run(mods->game_readiness("unknown")), std::nullopt);
  // A running game whose companion is seen stopped, then hidden (unknown: not a refusal).
  source_->processes = {ProcessInfo{2, "game.exe", std::nullopt, {}, {}},
                        ProcessInfo{3, "Other.exe", (temp_ / "app" / "Other.exe"), {}, {}}};
  now_ += 10s;
  EXPECT_EQ(run(mods->game_readiness("companion")), "compagnon non lancé");
  source_->processes.push_back(ProcessInfo{4, "Helper.exe", std::nullopt, {}, {}});
  now_ += 10s;
  EXPECT_EQ(run(mods->game_readiness("companion")), std::nullopt);
  // A companion started here counts as running.
  source_->processes.pop_back();
  now_ += 10s;
  auto alive = std::make_shared<std::atomic<bool>>(true);
  mods->companions_started().with([&](auto& map) { map["companion"] = std::make_unique<FakeChild>(alive); });
  EXPECT_EQ(run(mods->game_readiness("companion")), std::nullopt);
  *alive = false;
  EXPECT_EQ(run(mods->game_readiness("companion")), "compagnon non lancé");
  EXPECT_FALSE(mods->started_here_alive(mods->companions_started(), "companion"));
  EXPECT_TRUE(mods->companions_started().with([](auto& map) { return map.empty(); }));
  // Force-sent games are never refused.
  ASSERT_TRUE(mods->set_force_send("steam", true).has_value());
  EXPECT_EQ(run(mods->game_readiness("steam")), std::nullopt);
}

TEST_F(ModsStateTest, ReadinessWithinItsBudget) {
  ModsTimings timings;
  timings.readiness_budget = 20ms;
  auto steam = entry("steam");
  steam.game_process_names = {"game.exe"};
  auto mods = make({steam}, timings);
  source_->hold();
  EXPECT_EQ(run(mods->game_readiness("steam")), std::nullopt);  // nothing known in time
  source_->release();
  ASSERT_TRUE(wait_until([&] { return source_->finished == 1; }));
  // The listing the first check started answers the next one.
  ASSERT_TRUE(wait_until([&] { return run(mods->game_readiness("steam")) == "jeu non lancé"; }));
  EXPECT_EQ(source_->listings, 1);
}

}  // namespace
}  // namespace trovalen::mods
