#include "mods/launch.h"

#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "mods/server_stop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace trovalen::mods {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;
using trovalen::testing::write_file;
using namespace std::chrono_literals;

class NoKeys final : public RegistryReader {
 public:
  std::optional<std::string> read_string(Hive, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

class ScriptedProcesses final : public ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    std::lock_guard lock(mutex);
    return processes;
  }
  std::mutex mutex;
  std::vector<platform::ProcessInfo> processes{{1, "init", fs::path("/sbin/init"), {}, {}}};
};

// One started program: runs until killed, or ends by itself when told.
struct ChildState {
  std::atomic<bool> running{true};
  std::atomic<int> kills{0};
  bool refuse_kill = false;
};

class ScriptedChild final : public platform::ChildProcess {
 public:
  ScriptedChild(std::shared_ptr<ChildState> state, std::uint32_t pid) : state_(std::move(state)), pid_(pid) {}
  std::uint32_t id() const override { return pid_; }
  bool is_running() override { return state_->running; }
  std::expected<void, platform::PlatformError> kill() override {
    ++state_->kills;
    if (state_->refuse_kill) {
      return std::unexpected(platform::PlatformError{platform::PlatformErrorKind::system, "refusé"});
    }
    state_->running = false;
    return {};
  }

 private:
  std::shared_ptr<ChildState> state_;
  std::uint32_t pid_;
};

// Records every start; a held runner waits for the test before it starts anything.
class ScriptedRunner final : public platform::ProcessRunner {
 public:
  struct Start {
    fs::path program;
    std::vector<std::string> arguments;
    fs::path folder;
  };
  std::expected<void, platform::PlatformError> start_steam_game(std::uint32_t app_id) override {
    std::lock_guard lock(mutex_);
    steam_ids.push_back(app_id);
    return {};
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_console(
      const fs::path& program, const fs::path& folder) override {
    return spawn_hidden_with_args(program, {}, folder);
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_hidden(
      const fs::path& program, const fs::path& folder) override {
    return spawn_hidden_with_args(program, {}, folder);
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_hidden_with_args(
      const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder) override {
    std::unique_lock lock(mutex_);
    ++waiting;
    released_.wait(lock, [this] { return !held_; });
    starts.push_back({program, arguments, folder});
    auto state = std::make_shared<ChildState>();
    state->running = !ends_at_once;
    children.push_back(state);
    return std::make_unique<ScriptedChild>(state, 100 + static_cast<std::uint32_t>(children.size()));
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

  std::vector<std::uint32_t> steam_ids;
  std::vector<Start> starts;
  std::vector<std::shared_ptr<ChildState>> children;
  bool ends_at_once = false;
  std::atomic<int> waiting{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

catalog::GameCatalog own_game(std::string id) {
  catalog::GameCatalog game;
  game.game = std::move(id);
  game.label = "Jeu";
  game.own_game = true;
  return game;
}

class LaunchTest : public ::testing::Test {
 protected:
  std::shared_ptr<ModsState> make(std::vector<catalog::GameCatalog> games) {
    ModsStateOptions options;
    options.games = games;
    options.registry = std::make_shared<NoKeys>();
    options.processes = processes_;
    options.runner = runner_;
    options.timings.companion_watch = 30ms;
    options.timings.server_stop_grace = 300ms;
    options.blocking = pool_.get_executor();
    auto mods = std::make_shared<ModsState>(std::move(options));
    for (const auto& game : games) {
      fs::create_directories(temp_ / game.game);
      if (game.own_game) {
        EXPECT_TRUE(mods->set_chosen_folder(game.game, temp_ / game.game).has_value());
      }
    }
    return mods;
  }
  template <class T>
  T run(asio::awaitable<T> op) {
    asio::io_context ctx;
    auto result = asio::co_spawn(ctx, std::move(op), asio::use_future);
    ctx.run();
    return result.get();
  }

  TempDir temp_;
  asio::thread_pool pool_{2};
  std::shared_ptr<ScriptedProcesses> processes_ = std::make_shared<ScriptedProcesses>();
  std::shared_ptr<ScriptedRunner> runner_ = std::make_shared<ScriptedRunner>();
};

TEST_F(LaunchTest, GamesStartByTheirKind) {
  auto steam = own_game("steam");
  steam.steam_app_id = 480;
  auto app = own_game("app");
  app.launch_relative_path = "bin/Game.EXE";
  auto server = own_game("server");
  server.transport = catalog::GameTransport::rcon;
  server.launch_relative_path = "server.exe";
  auto script = own_game("script");
  script.launch_relative_path = "start.bat";
  auto shell = own_game("shell");
  shell.launch_relative_path = "start.sh";
  auto link = own_game("link");
  link.launch_relative_path = "game.lnk";
  auto missing = own_game("missing");
  missing.launch_relative_path = "absent.exe";
  auto mods = make({steam, app, server, script, shell, link, missing});
  for (const char* file :
       {"app/bin/Game.EXE", "server/server.exe", "script/start.bat", "shell/start.sh", "link/game.lnk"}) {
    fs::create_directories((temp_ / file).parent_path());
    write_file(temp_ / file, "x");
  }

  EXPECT_EQ(launch_game(*mods, "steam"), "Jeu : lancement demandé à Steam");
  EXPECT_EQ(runner_->steam_ids, std::vector<std::uint32_t>{480});
  EXPECT_EQ(launch_game(*mods, "app"), "Jeu : lancé");
  ASSERT_EQ(runner_->starts.size(), 1u);
  EXPECT_EQ(runner_->starts[0].program, temp_ / "app" / "bin" / "Game.EXE");
  EXPECT_EQ(runner_->starts[0].folder, temp_ / "app" / "bin");
  EXPECT_EQ(launch_game(*mods, "server"), "Jeu : serveur en cours de démarrage");
  EXPECT_TRUE(mods->started_here_alive(mods->servers_started(), "server"));
  EXPECT_EQ(launch_game(*mods, "server").error(), "Jeu : déjà lancé");
  // No command interpreter ever reads a launch file.
  EXPECT_EQ(launch_game(*mods, "script").error(), "Jeu : les scripts de lancement ne sont pas lancés sous Linux");
  EXPECT_EQ(launch_game(*mods, "shell").error(), "Jeu : les scripts de lancement ne sont pas lancés sous Linux");
  EXPECT_EQ(launch_game(*mods, "link").error(), "Jeu : type de lancement non pris en charge");
  EXPECT_EQ(launch_game(*mods, "missing").error(), "Jeu : fichier de lancement introuvable");
  EXPECT_EQ(launch_game(*mods, "nope").error(), "Mod inconnu : « nope ».");
  EXPECT_EQ(runner_->starts.size(), 2u);
}

TEST_F(LaunchTest, CompanionArgumentsFolderAndFirstMoments) {
  auto with_args = own_game("args");
  with_args.companion_exe = "tools/Helper.exe";
  with_args.companion_args = {"--dir", "{dossier}/data", "x{dossier}{dossier}"};
  auto bare = own_game("bare");
  bare.companion_exe = "tools/Helper.exe";
  auto mods = make({with_args, bare});
  for (const char* game : {"args", "bare"}) {
    fs::create_directories(temp_ / game / "tools");
    write_file(temp_ / game / "tools" / "Helper.exe", "x");
  }
  const std::string folder = (temp_ / "args").string();
  EXPECT_EQ(companion_arguments(with_args.companion_args, folder, true),
            (std::vector<std::string>{"--dir", folder + "/data", "x" + folder + folder, "--lancer-jeu"}));

  EXPECT_EQ(launch_companion(*mods, "args", true), "Jeu : compagnon lancé (PID 101)");
  EXPECT_EQ(runner_->starts[0].arguments, companion_arguments(with_args.companion_args, folder, true));
  EXPECT_EQ(runner_->starts[0].folder, temp_ / "args");
  EXPECT_EQ(launch_companion(*mods, "args", false).error(), "Jeu : compagnon déjà lancé");

  // Without arguments: none, in its own folder, whatever the game flag says.
  runner_->ends_at_once = true;
  EXPECT_EQ(launch_companion(*mods, "bare", true).error(),
            "Jeu : le compagnon s'est fermé juste après son démarrage. Un autre logiciel utilise peut-être son port, "
            "ou l'antivirus le bloque.");
  EXPECT_TRUE(runner_->starts[1].arguments.empty());
  EXPECT_EQ(runner_->starts[1].folder, temp_ / "bare" / "tools");
  EXPECT_FALSE(mods->started_here_alive(mods->companions_started(), "bare"));
  // One started outside the application.
  runner_->ends_at_once = false;
  {
    std::lock_guard lock(processes_->mutex);
    processes_->processes.push_back({9, "Helper.exe", temp_ / "bare" / "tools" / "Helper.exe", {}, {}});
  }
  EXPECT_EQ(launch_companion(*mods, "bare", false).error(), "Jeu : compagnon déjà lancé (hors Trovalen ZEZA)");
}

// Two launches of one game at once used to start two companions, the second handle replacing
// (and losing) the first.
TEST_F(LaunchTest, OneLaunchPerGameAtATime) {
  auto game = own_game("g");
  game.companion_exe = "Helper.exe";
  auto mods = make({game});
  write_file(temp_ / "g" / "Helper.exe", "x");
  runner_->hold();
  LaunchResult first;
  std::thread launcher([&] { first = launch_companion(*mods, "g", false); });
  ASSERT_TRUE(wait_until([&] { return runner_->waiting == 1; }));
  EXPECT_EQ(launch_companion(*mods, "g", false).error(), "Jeu : un lancement est déjà en cours");
  EXPECT_EQ(start_own_game(*mods, "g").error(), "Jeu : un lancement est déjà en cours");
  runner_->release();
  launcher.join();
  EXPECT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(runner_->children.size(), 1u);
  EXPECT_EQ(launch_companion(*mods, "g", false).error(), "Jeu : compagnon déjà lancé");  // the slot is free again
}

TEST_F(LaunchTest, StoppingTheCompanion) {
  auto game = own_game("g");
  game.companion_exe = "Helper.exe";
  auto mods = make({game});
  write_file(temp_ / "g" / "Helper.exe", "x");
  EXPECT_EQ(stop_companion(*mods, "g").error(), "Jeu : aucun compagnon lancé par Trovalen ZEZA");
  ASSERT_TRUE(launch_companion(*mods, "g", false).has_value());
  runner_->children[0]->refuse_kill = true;
  EXPECT_EQ(stop_companion(*mods, "g").error(), "Jeu : arrêt du compagnon impossible : refusé");
  runner_->children[0]->refuse_kill = false;
  EXPECT_EQ(stop_companion(*mods, "g"), "Jeu : compagnon arrêté (PID 101)");  // it was kept for another try
  ASSERT_TRUE(launch_companion(*mods, "g", false).has_value());
  runner_->children[1]->running = false;
  EXPECT_EQ(stop_companion(*mods, "g"), "Jeu : compagnon déjà arrêté");
  EXPECT_EQ(stop_companion(*mods, "x").error(), "Mod inconnu : « x ».");
}

TEST_F(LaunchTest, OwnGameStartsItsCompanionThenTheGameAndIsWatchedOnlyOnceLaunched) {
  auto game = own_game("g");
  game.companion_exe = "Helper.exe";
  game.launch_relative_path = "Game.exe";
  auto mods = make({game});
  write_file(temp_ / "g" / "Game.exe", "x");
  EXPECT_EQ(start_own_game(*mods, "g").error(),
            "Jeu : logiciel compagnon introuvable dans le dossier du jeu (Helper.exe)");
  EXPECT_TRUE(mods->companion_watch().watched_companions.snapshot().empty());
  write_file(temp_ / "g" / "Helper.exe", "x");
  EXPECT_EQ(start_own_game(*mods, "g"), "Jeu : compagnon lancé (PID 101) \xC2\xB7 Jeu : lancé");
  EXPECT_EQ(mods->companion_watch().watched_companions.snapshot(), std::set<std::string>{"g"});
  EXPECT_EQ(start_own_game(*mods, "steam").error(), "Jeu inconnu : « steam ».");

  auto by_companion = own_game("b");
  by_companion.companion_exe = "Helper.exe";
  by_companion.companion_args = {"--dossier={dossier}"};
  mods->sync_collab_games({}, {by_companion});
  fs::create_directories(temp_ / "b");
  ASSERT_TRUE(mods->set_chosen_folder("b", temp_ / "b").has_value());
  EXPECT_EQ(start_own_game(*mods, "b").error(),
            "Jeu : logiciel compagnon introuvable dans le dossier du jeu (Helper.exe)");
  write_file(temp_ / "b" / "Helper.exe", "x");
  EXPECT_EQ(start_own_game(*mods, "b"), "Jeu : compagnon lancé (PID 103) \xC2\xB7 il lance le jeu");
  EXPECT_EQ(runner_->starts.back().arguments,
            (std::vector<std::string>{"--dossier=" + (temp_ / "b").string(), "--lancer-jeu"}));
  EXPECT_EQ(start_own_game(*mods, "b"), "Jeu : lancement du jeu demandé au logiciel");
}

// ---- Stopping servers ----

class ServerStopTest : public LaunchTest {
 protected:
  void SetUp() override {
    server_ = own_game("srv");
    server_.transport = catalog::GameTransport::rcon;
    server_.launch_relative_path = "server.exe";
    server_.endpoint = catalog::Endpoint{.port = 25575, .password_file = "rcon.txt"};
    mods_ = make({server_, [] {
                    auto other = own_game("srv2");
                    other.transport = catalog::GameTransport::rcon;
                    other.launch_relative_path = "server.exe";
                    other.endpoint = catalog::Endpoint{.port = 25576, .password_file = "rcon.txt"};
                    return other;
                  }()});
    for (const char* game : {"srv", "srv2"}) write_file(temp_ / game / "server.exe", "x");
  }
  // A Java server in the game's folder, as long as `running` holds.
  void java_in(const char* game) {
    std::lock_guard lock(processes_->mutex);
    processes_->processes.push_back({50, "java", std::nullopt, {"java", "-jar", "server.jar"}, temp_ / game});
  }
  catalog::GameCatalog server_;
  std::shared_ptr<ModsState> mods_;
  std::atomic<int> stops_{0};
};

TEST_F(ServerStopTest, AnsweredStopEndsCleanlyAnIgnoredOneIsForcedAtTheDeadline) {
  ASSERT_TRUE(launch_game(*mods_, "srv").has_value());
  ASSERT_TRUE(mods_->detect_game_install("srv", false).has_value());
  // The server ends on its own once asked.
  RconStop obeys = [this](fs::path folder, std::string password_file,
                          std::uint16_t port) -> asio::awaitable<std::expected<void, std::string>> {
    EXPECT_EQ(folder, temp_ / "srv");
    EXPECT_EQ(password_file, "rcon.txt");
    EXPECT_EQ(port, 25575);
    ++stops_;
    runner_->children.back()->running = false;
    co_return std::expected<void, std::string>();
  };
  EXPECT_EQ(run(stop_started_server(mods_, "srv", obeys)), "Jeu : serveur arrêté proprement");
  EXPECT_EQ(runner_->children.back()->kills, 0);
  EXPECT_EQ(run(stop_started_server(mods_, "srv", obeys)).error(), "Jeu : aucun serveur lancé par Trovalen ZEZA");

  // A server that answers but keeps running is ended at the deadline.
  ASSERT_TRUE(launch_game(*mods_, "srv").has_value());
  java_in("srv");
  RconStop ignored = [this](fs::path, std::string, std::uint16_t) -> asio::awaitable<std::expected<void, std::string>> {
    ++stops_;
    co_return std::expected<void, std::string>();
  };
  EXPECT_EQ(run(stop_started_server(mods_, "srv", ignored)), "Jeu : serveur arrêté (forcé)");
  EXPECT_EQ(runner_->children.back()->kills, 1);
  {
    std::lock_guard lock(processes_->mutex);
    processes_->processes.pop_back();  // its Java ended with it
  }

  // An exchange that fails goes straight to the force; so does no RCON at all.
  ASSERT_TRUE(launch_game(*mods_, "srv").has_value());
  RconStop fails = [](fs::path, std::string, std::uint16_t) -> asio::awaitable<std::expected<void, std::string>> {
    co_return std::unexpected(std::string("connexion refusée"));
  };
  EXPECT_EQ(run(stop_started_server(mods_, "srv", fails)), "Jeu : serveur arrêté (forcé)");
  ASSERT_TRUE(launch_game(*mods_, "srv").has_value());
  runner_->children.back()->refuse_kill = true;
  EXPECT_EQ(run(stop_started_server(mods_, "srv", nullptr)).error(), "Jeu : arrêt du serveur impossible : refusé");
}

TEST_F(ServerStopTest, JavaGoneWhileTheLauncherLingersIsAStop) {
  ASSERT_TRUE(launch_game(*mods_, "srv").has_value());
  ASSERT_TRUE(mods_->detect_game_install("srv", false).has_value());
  RconStop answered = [](fs::path, std::string, std::uint16_t) -> asio::awaitable<std::expected<void, std::string>> {
    co_return std::expected<void, std::string>();
  };
  EXPECT_EQ(run(stop_started_server(mods_, "srv", answered)), "Jeu : serveur arrêté proprement");
  EXPECT_EQ(runner_->children.back()->kills, 1);
}

TEST_F(ServerStopTest, ExitStopsEveryServerAndCompanionTogether) {
  auto companion = own_game("c");
  companion.companion_exe = "Helper.exe";
  mods_->sync_collab_games({}, {companion});
  fs::create_directories(temp_ / "c");
  ASSERT_TRUE(mods_->set_chosen_folder("c", temp_ / "c").has_value());
  write_file(temp_ / "c" / "Helper.exe", "x");
  ASSERT_TRUE(launch_game(*mods_, "srv").has_value());
  ASSERT_TRUE(launch_game(*mods_, "srv2").has_value());
  ASSERT_TRUE(launch_companion(*mods_, "c", false).has_value());
  for (const char* game : {"srv", "srv2"}) {
    ASSERT_TRUE(mods_->detect_game_install(game, false).has_value());
    java_in(game);
  }
  // Both servers ignore the stop: each is forced when the one shared grace ends.
  RconStop ignored = [this](fs::path, std::string, std::uint16_t) -> asio::awaitable<std::expected<void, std::string>> {
    ++stops_;
    co_return std::expected<void, std::string>();
  };
  EXPECT_EQ(run(shutdown_mods(mods_, ignored)), 3u);
  EXPECT_EQ(stops_, 2);
  for (const auto& child : runner_->children) EXPECT_FALSE(child->running);
  EXPECT_TRUE(mods_->servers_started().with([](auto& map) { return map.empty(); }));
  EXPECT_EQ(run(shutdown_mods(mods_, ignored)), 0u);
}

}  // namespace
}  // namespace trovalen::mods
