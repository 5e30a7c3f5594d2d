#include "tik360/read_driver.h"

#include "async/runtime.h"
#include "commands/command_table.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "live_records/zeza_status.h"
#include "platform/processes.h"
#include "tik360/debug_port.h"
#include "tik360/tik360_commands.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
using Kind = Tik360Status::Kind;
using DriverResult = std::expected<void, Tik360Status>;
using testing::FakeHttpResponse;
using testing::FakeHttpServer;
using testing::LogCapture;
using testing::wait_until;

// A runner that must never be asked to start anything.
struct NoLaunch : platform::ProcessRunner {
  std::expected<void, platform::PlatformError> start_steam_game(std::uint32_t) override { return {}; }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_console(
      const std::filesystem::path&, const std::filesystem::path&) override {
    return refuse();
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_hidden(
      const std::filesystem::path&, const std::filesystem::path&) override {
    return refuse();
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_hidden_with_args(
      const std::filesystem::path&, const std::vector<std::string>&, const std::filesystem::path&) override {
    return refuse();
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> refuse() {
    ADD_FAILURE() << "nothing should be launched";
    return std::unexpected(platform::PlatformError{});
  }
};

// What the page work saw, and how it ends.
struct PageProbe {
  std::mutex mutex;
  std::vector<PageReadSettings> calls;
  std::atomic<bool> reached{false};
};

asio::awaitable<void> ignore_outcome(asio::awaitable<DriverResult> read) { (void)co_await std::move(read); }

bool process_gone(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

struct ReadDriverTest : ::testing::Test {
  std::unique_ptr<async::Runtime> runtime = std::make_unique<async::Runtime>();
  testing::TempDir dir;
  std::filesystem::path fake_log = dir.path() / "tik360.log";
  std::shared_ptr<ReadJournal> journal = std::make_shared<ReadJournal>();
  std::mutex progress_mutex;
  std::vector<std::string> progress;
  PageProbe page;

  ReadDriverTest() { ::setenv("TROVALEN_FAKE_TIK360_LOG", fake_log.c_str(), 1); }
  ~ReadDriverTest() override {
    // A failed case may leave its stand-in running, holding the test's output open: end it.
    if (const std::uint32_t pid = fake_pid(); pid != 0 && !process_gone(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::unsetenv("TROVALEN_FAKE_TIK360_LOG");
    ::unsetenv("TROVALEN_FAKE_TIK360");
    if (runtime) runtime->stop_and_join();
  }

  DriverEnvironment environment(RunningTik360 scan) {
    DriverEnvironment env;
    env.pool = runtime->blocking_pool();
    env.scan = [scan] { return scan; };
    env.find_install = [] { return std::expected<std::filesystem::path, Tik360Status>(TROVALEN_FAKE_TIK360); };
    env.port_owner = [](std::uint16_t port) { return platform::tcp_listener_process(port); };
    env.runner = std::make_shared<NoLaunch>();
    // A port nobody uses stands for the usual one, so that a TIK360 of this machine plays no part.
    env.usual_port = *free_local_port();
    env.timings.early_exit_watch = std::chrono::milliseconds(200);
    env.timings.early_exit_check = std::chrono::milliseconds(10);
    env.timings.rescan_pause = std::chrono::milliseconds(10);
    env.timings.exit_check = std::chrono::milliseconds(10);
    return env;
  }
  DriverEnvironment launching() {
    DriverEnvironment env = environment(RunningTik360{});
    env.runner = platform::make_system_process_runner();
    return env;
  }

  // Page work that records its settings, waits (when `wait_for_tik360`) until the launched
  // TIK360 answers on its port, then ends with `outcome`.
  PageWork page_work(DriverResult outcome, bool wait_for_tik360 = false) {
    auto pool = runtime->blocking_pool();
    return [this, outcome, wait_for_tik360, pool](const PageReadSettings& settings) -> asio::awaitable<DriverResult> {
      {
        std::lock_guard lock(page.mutex);
        page.calls.push_back(settings);
      }
      if (wait_for_tik360) {
        while (!co_await get_local_json(pool, settings.port, "/json/version")) {
          (void)co_await sleep_or_cancel(std::chrono::milliseconds(10), async::CancellationToken());
        }
      }
      page.reached = true;
      co_return outcome;
    };
  }

  ZezaReadRequest request(PageWork work) {
    ZezaReadRequest r;
    r.journal = journal;
    r.progress = [this](const ReadProgress& step) {
      std::lock_guard lock(progress_mutex);
      progress.push_back(step.text);
    };
    r.page_work = std::move(work);
    return r;
  }

  DriverResult read(DriverEnvironment env, PageWork work) {
    return runtime->run_blocking(run_zeza_read(std::move(env), request(std::move(work))));
  }

  std::string fake_said() const {
    std::ifstream in(fake_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The process id of the launched fake, from its first log line.
  std::uint32_t fake_pid() const {
    std::istringstream in(fake_said());
    std::string word;
    std::uint32_t port = 0;
    std::uint32_t pid = 0;
    in >> word >> port >> pid;
    return pid;
  }
};

// ---- Attach ----

TEST_F(ReadDriverTest, AttachesToTheOpenTik360OnItsPortAndLeavesItOpen) {
  FakeHttpServer tik360;  // its listener is this test's process, the "TIK360" of the scan
  DriverEnvironment env = environment(RunningTik360{true, tik360.port(), {platform::current_process_id()}});
  ASSERT_TRUE(read(env, page_work({})));
  ASSERT_EQ(page.calls.size(), 1u);
  const PageReadSettings& settings = page.calls[0];
  EXPECT_EQ(settings.port, tik360.port());
  EXPECT_TRUE(settings.attached);
  EXPECT_EQ(settings.timings.ready_wait, std::chrono::seconds(20));
  EXPECT_EQ(settings.timings.login_grace, std::chrono::seconds(0));
  EXPECT_EQ(settings.timings.overall_limit, std::chrono::seconds(1500));
  const std::vector<std::string> expected = {
      fmt::format("TIK360 : ouvert ; port de débogage : {}", tik360.port()),
      fmt::format("mode attacher : connexion au TIK360 déjà ouvert (port {}), il reste ouvert", tik360.port())};
  EXPECT_EQ(journal->lines(), expected);
  EXPECT_TRUE(progress.empty());
}

// A TIK360 started without the port on its command line: the remembered port, then the usual
// one, each taken only when a TIK360 of the scan listens there and it answers JSON.
TEST_F(ReadDriverTest, ProbedPortsAreTakenOnlyFromATik360ListenerAnsweringJson) {
  FakeHttpServer json;
  json.route("GET", "/json/version",
             [](const auto&) { return FakeHttpResponse::text(R"({"Browser":"TIK360"})", 200, "application/json"); });
  FakeHttpServer not_json;
  not_json.route("GET", "/json/version", [](const auto&) { return FakeHttpResponse::text("<html>"); });
  const std::uint32_t self = platform::current_process_id();
  struct Case {
    std::string_view name;
    std::uint16_t remembered;
    std::uint16_t usual;
    std::vector<std::uint32_t> tik360_pids;
    std::optional<std::uint16_t> attached;
  };
  const Case cases[] = {
      {"remembered port answering", json.port(), 0, {self}, json.port()},
      {"usual port answering", 0, json.port(), {self}, json.port()},
      {"remembered free, usual answering", *free_local_port(), json.port(), {self}, json.port()},
      {"not JSON", not_json.port(), 0, {self}, std::nullopt},
      {"another program's listener", json.port(), 0, {self + 1}, std::nullopt},
      {"both free", 0, 0, {self}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.calls.clear();
    DriverEnvironment env = environment(RunningTik360{true, std::nullopt, c.tik360_pids});
    env.remembered_port->store(c.remembered);
    if (c.usual != 0) env.usual_port = c.usual;
    const DriverResult result = read(env, page_work({}));
    if (c.attached) {
      ASSERT_TRUE(result);
      ASSERT_EQ(page.calls.size(), 1u);
      EXPECT_EQ(page.calls[0].port, *c.attached);
      EXPECT_TRUE(page.calls[0].attached);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, Kind::running);
      EXPECT_TRUE(page.calls.empty());
    }
  }
}

// Any program can listen on the port written on TIK360's command line once TIK360 has let it
// go: the read would hand it the dashboard.
TEST_F(ReadDriverTest, PortOwnedByAnotherProcessIsNotAttached) {
  FakeHttpServer other;
  other.route("GET", "/json/version",
              [](const auto&) { return FakeHttpResponse::text(R"({"Browser":"x"})", 200, "application/json"); });
  const std::uint32_t not_us = platform::current_process_id() + 1;
  const DriverResult result = read(environment(RunningTik360{true, other.port(), {not_us}}), page_work({}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::running);
  EXPECT_TRUE(page.calls.empty());
}

// ---- Launch ----

// Whatever the page work ends with, the launched TIK360 is asked to close and is gone before the
// outcome is given.
TEST_F(ReadDriverTest, LaunchReadsThenClosesTik360OnEveryOutcome) {
  const DriverResult outcomes[] = {DriverResult(), std::unexpected(Tik360Status::of(Kind::cancelled)),
                                   std::unexpected(Tik360Status::cdp("coupé")),
                                   std::unexpected(Tik360Status::of(Kind::not_logged_in))};
  for (const DriverResult& outcome : outcomes) {
    SCOPED_TRACE(outcome ? std::string("success") : status_diagnostic(outcome.error()));
    std::filesystem::remove(fake_log);
    journal = std::make_shared<ReadJournal>();
    progress.clear();
    page.calls.clear();
    const DriverResult result = read(launching(), page_work(outcome, true));
    EXPECT_EQ(result, outcome);
    ASSERT_EQ(page.calls.size(), 1u);
    const PageReadSettings settings = page.calls[0];
    EXPECT_FALSE(settings.attached);
    EXPECT_EQ(settings.timings.ready_wait, std::chrono::seconds(90));
    EXPECT_EQ(settings.timings.login_grace, std::chrono::seconds(5));
    const std::string said = fake_said();
    EXPECT_NE(said.find(fmt::format("start {}", settings.port)), std::string::npos) << said;
    EXPECT_NE(said.find("\"method\":\"Browser.close\""), std::string::npos) << said;
    EXPECT_TRUE(process_gone(fake_pid()));
    const std::vector<std::string> lines = {
        "TIK360 : fermé ; port de débogage : aucun",
        fmt::format("mode lancement : TIK360 lancé en lecture sur le port {}, refermé à la fin", settings.port)};
    EXPECT_EQ(journal->lines(), lines);
    const std::vector<std::string> steps = {"Lancement de TIK360 en mode lecture…", "Fermeture de TIK360…"};
    EXPECT_EQ(progress, steps);
  }
}

TEST_F(ReadDriverTest, LaunchedTik360GetsOnlyTheReadingModeArgumentsAndNoElevation) {
  const auto arguments = reading_mode_arguments(41234);
  const std::vector<std::string> expected = {"--remote-debugging-port=41234", "--remote-debugging-address=127.0.0.1"};
  EXPECT_EQ(arguments, expected);
}

TEST_F(ReadDriverTest, Tik360IgnoringBrowserCloseIsEndedAfterItsWait) {
  ::setenv("TROVALEN_FAKE_TIK360", "ignore-close", 1);
  LogCapture log;
  DriverEnvironment env = launching();
  env.timings.exit_wait = std::chrono::milliseconds(300);
  ASSERT_TRUE(read(env, page_work({}, true)));
  EXPECT_NE(fake_said().find("Browser.close"), std::string::npos);
  EXPECT_TRUE(process_gone(fake_pid()));
  EXPECT_FALSE(log.find(spdlog::level::warn,
                        "TIK360 (instance de lecture) ne s'est pas fermé après Browser.close : arrêt de cette instance")
                   .empty());
}

TEST_F(ReadDriverTest, Tik360QuittingAtOnceRefusesTheReadingMode) {
  ::setenv("TROVALEN_FAKE_TIK360", "exit", 1);
  DriverEnvironment env = launching();
  env.timings.early_exit_watch = std::chrono::seconds(30);  // ends as soon as the exit is seen
  const DriverResult result = read(env, page_work({}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::refused);
  EXPECT_TRUE(page.calls.empty());
  EXPECT_EQ(journal->lines().back(),
            "TIK360 s'est fermé dès son lancement avec le port de lecture (il refuse le mode lecture)");
  EXPECT_TRUE(process_gone(fake_pid()));
}

TEST_F(ReadDriverTest, Tik360QuittingAtOnceWhileAnotherRunsGoesOn) {
  ::setenv("TROVALEN_FAKE_TIK360", "exit", 1);
  DriverEnvironment env = launching();
  env.timings.early_exit_watch = std::chrono::seconds(30);
  int scans = 0;
  env.scan = [&scans] { return ++scans == 1 ? RunningTik360{} : RunningTik360{true, std::nullopt, {1}}; };
  env.timings.page_limit = std::chrono::milliseconds(50);  // nothing listens: the page work would wait
  const DriverResult result = read(env, [](const PageReadSettings&) -> asio::awaitable<DriverResult> {
    co_await async::CancellationToken().wait();
    co_return DriverResult();
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::timeout);
}

TEST_F(ReadDriverTest, LaunchFailuresEndTheReadWithTheirStatus) {
  {
    DriverEnvironment env = launching();
    env.find_install = [] {
      return std::expected<std::filesystem::path, Tik360Status>(std::unexpected(Tik360Status::of(Kind::not_installed)));
    };
    const DriverResult result = read(env, page_work({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::not_installed);
  }
  {
    DriverEnvironment env = launching();
    env.find_install = []() -> std::expected<std::filesystem::path, Tik360Status> {
      throw std::runtime_error("disque illisible");
    };
    const DriverResult result = read(env, page_work({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (Tik360Status{Kind::launch, "recherche de TIK360 impossible : disque illisible", {}}));
  }
  {
    DriverEnvironment env = launching();
    env.find_install = [this] { return std::expected<std::filesystem::path, Tik360Status>(dir.path() / "absent"); };
    const DriverResult result = read(env, page_work({}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::launch);
    EXPECT_FALSE(result.error().text.empty());
  }
  EXPECT_TRUE(page.calls.empty());
}

TEST_F(ReadDriverTest, PageWorkPastItsLimitTimesOutAndTik360IsClosed) {
  DriverEnvironment env = launching();
  env.timings.page_limit = std::chrono::milliseconds(300);
  const DriverResult result = read(env, [this](const PageReadSettings& settings) -> asio::awaitable<DriverResult> {
    co_await page_work({}, true)(settings);
    co_await async::CancellationToken().wait();  // stuck in the page
    co_return DriverResult();
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::timeout);
  EXPECT_TRUE(process_gone(fake_pid()));
}

// The program quitting during a read abandons the read's task: the TIK360 it launched must not
// stay behind with its debugging port open.
TEST_F(ReadDriverTest, ExitMidReadLeavesNoChild) {
  runtime->spawn(ignore_outcome(
      run_zeza_read(launching(), request([this](const PageReadSettings& settings) -> asio::awaitable<DriverResult> {
                      co_await page_work({}, true)(settings);
                      co_await async::CancellationToken().wait();  // reading when the program quits
                      co_return DriverResult();
                    }))));
  ASSERT_TRUE(wait_until([&] { return page.reached.load(); }));
  const std::uint32_t pid = fake_pid();
  ASSERT_NE(pid, 0u);
  EXPECT_FALSE(process_gone(pid));
  runtime->stop_and_join();
  runtime.reset();
  EXPECT_TRUE(process_gone(pid));
}

// Cancelling the read while it reads the page still closes the TIK360 it launched.
TEST_F(ReadDriverTest, CancelledReadClosesTheLaunchedTik360) {
  async::CancellationToken token;
  auto pool = runtime->blocking_pool();
  auto future = asio::co_spawn(
      runtime->executor(),
      run_zeza_read(launching(),
                    request([this, token](const PageReadSettings& settings) -> asio::awaitable<DriverResult> {
                      co_await page_work({}, true)(settings);
                      co_await token.wait();
                      co_return std::unexpected(Tik360Status::of(Kind::cancelled));
                    })),
      asio::use_future);
  ASSERT_TRUE(wait_until([&] { return page.reached.load(); }));
  token.cancel();
  const DriverResult result = future.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::cancelled);
  EXPECT_TRUE(process_gone(fake_pid()));
}

// ---- Reading-mode launch ----

// The TIK360 it starts stays open, and the next read finds it on the remembered port.
TEST_F(ReadDriverTest, LaunchReaderLeavesTik360OpenAndTheNextReadAttachesToIt) {
  DriverEnvironment env = launching();
  const auto port = runtime->run_blocking(launch_reader(env));
  ASSERT_TRUE(port) << status_diagnostic(port.error());
  EXPECT_EQ(env.remembered_port->load(), *port);
  const std::uint32_t pid = fake_pid();
  ASSERT_NE(pid, 0u);
  EXPECT_FALSE(process_gone(pid));

  DriverEnvironment next = environment(RunningTik360{true, std::nullopt, {pid}});
  next.remembered_port = env.remembered_port;
  ASSERT_TRUE(read(next, page_work({}, true)));
  ASSERT_EQ(page.calls.size(), 1u);
  EXPECT_EQ(page.calls[0].port, *port);
  EXPECT_TRUE(page.calls[0].attached);
  EXPECT_FALSE(process_gone(pid));  // an attached read closes nothing; the fixture ends it
}

TEST_F(ReadDriverTest, LaunchReaderCommandRefusesDuringALiveAndAnswersWithThePort) {
  FakeHttpServer tik360;
  auto zeza = std::make_shared<ZezaStatusSlot>();
  commands::CommandTable table;
  auto env = std::make_shared<DriverEnvironment>(
      environment(RunningTik360{true, tik360.port(), {platform::current_process_id()}}));
  register_tik360_commands(table, Tik360CommandDeps{.targets = {}, .dates = {}, .reader = env, .zeza_status = zeza});
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime->executor();
  ctx->blocking = runtime->blocking_pool();
  const auto call = [&] { return runtime->run_blocking(table.call(ctx, "tik360_launch_reader", {})); };

  for (const ZezaStatus& live : {ZezaStatus{ZezaConnecting{"moi", 1}}, ZezaStatus{ZezaConnected{"moi"}},
                                 ZezaStatus{ZezaReconnecting{.username = "moi"}}}) {
    zeza->replace(live);
    const auto answer = call();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Impossible pendant un live : déconnecte Trovalen du live, puis réessaie.");
  }
  zeza->replace(std::nullopt);
  const auto answer = call();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->as_string(), launch_reader_sentence(tik360.port()));
  EXPECT_EQ(env->remembered_port->load(), 0);  // nothing was started
}

}  // namespace
}  // namespace trovalen::tik360
