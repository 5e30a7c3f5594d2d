#include "tik360/read_driver.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "platform/processes.h"
#include "tik360/cdp_channel.h"
#include "tik360/debug_port.h"
#include "tik360/install_search.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace asio::experimental::awaitable_operators;
using Kind = Tik360Status::Kind;
using DriverResult = std::expected<void, Tik360Status>;

constexpr auto driver_log = logging::logger<"trovalen_app::points::tik360_zeza">;

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

void note(const ZezaReadRequest& request, std::string line) {
  if (request.journal) request.journal->append(std::move(line));
}

void report(const ZezaReadRequest& request, std::string text) {
  if (request.progress) request.progress(ReadProgress{std::move(text), std::nullopt, 0, 0});
}

// The process scan on the pool for blocking work; nothing when it failed.
asio::awaitable<std::optional<RunningTik360>> scan_on_pool(const DriverEnvironment& env) {
  auto work = [scan = env.scan]() -> std::optional<RunningTik360> {
    try {
      return scan();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  co_return co_await async::spawn_blocking(env.pool, std::move(work));
}

// Whether the listener on `port` is one of the TIK360 processes of the scan: another program
// listening there would otherwise be handed the read and the streamer's dashboard session.
asio::awaitable<bool> owned_by_tik360(const DriverEnvironment& env, const RunningTik360& scan, std::uint16_t port) {
  if (!env.port_owner) co_return false;
  auto work = [owner_of = env.port_owner, port] { return owner_of(port); };
  const auto owner = co_await async::spawn_blocking(env.pool, std::move(work));
  co_return owner&& std::find(scan.pids.begin(), scan.pids.end(), *owner) != scan.pids.end();
}

// A TIK360 the read started. Whatever way the read ends, abandoned midway included, the process
// does not outlive it: the destructor ends one that still runs.
struct LaunchedInstance {
  std::unique_ptr<platform::ChildProcess> child;
  LaunchedInstance() = default;
  LaunchedInstance(const LaunchedInstance&) = delete;
  LaunchedInstance& operator=(const LaunchedInstance&) = delete;
  ~LaunchedInstance() {
    if (child && child->is_running()) {
      driver_log().warn("TIK360 (instance de lecture) encore ouvert à l'abandon de la lecture : arrêt");
      (void)child->kill();
    }
  }
};

asio::awaitable<DriverResult> read_page_within_limit(const DriverEnvironment& env, const ZezaReadRequest& request,
                                                     PageReadSettings settings) {
  asio::steady_timer limit(co_await asio::this_coro::executor, env.timings.page_limit);
  auto outcome = co_await (request.page_work(settings) || limit.async_wait(asio::use_awaitable));
  if (outcome.index() == 1) co_return std::unexpected(Tik360Status::of(Kind::timeout));
  co_return std::get<0>(std::move(outcome));
}

// True when the launched TIK360 quit at once and no TIK360 runs a moment later (it refuses the
// reading mode).
asio::awaitable<bool> refused_at_start(const DriverEnvironment& env, platform::ChildProcess& child) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < env.timings.early_exit_watch) {
    if (!child.is_running()) {
      co_await pause(env.timings.rescan_pause);
      const auto now = co_await scan_on_pool(env);
      co_return now && !now->running;
    }
    co_await pause(env.timings.early_exit_check);
  }
  co_return false;
}

// Asks the launched TIK360 to close, then waits for it to go, and ends it when it does not.
asio::awaitable<void> close_instance(const DriverEnvironment& env, const ZezaReadRequest& request,
                                     LaunchedInstance& instance, std::uint16_t port) {
  report(request, "Fermeture de TIK360…");
  const auto version = co_await get_local_json(env.pool, port, "/json/version");
  const bj::object* object = version ? version->if_object() : nullptr;
  const bj::value* address = object ? object->if_contains("webSocketDebuggerUrl") : nullptr;
  if (address && address->is_string()) {
    CdpLimits limits;
    limits.open_timeout = env.timings.close_call;
    auto channel = co_await CdpChannel::connect(co_await asio::this_coro::executor,
                                                std::string_view(address->get_string()), port, limits);
    if (channel) {
      asio::steady_timer limit(co_await asio::this_coro::executor, env.timings.close_call);
      (void)co_await ((*channel)->call("Browser.close", bj::object{}) || limit.async_wait(asio::use_awaitable));
    }
  }
  const auto start = std::chrono::steady_clock::now();
  while (instance.child->is_running()) {
    if (std::chrono::steady_clock::now() - start >= env.timings.exit_wait) {
      driver_log().warn(
          "TIK360 (instance de lecture) ne s'est pas fermé après Browser.close : arrêt de cette instance");
      auto child = std::move(instance.child);
      auto work = [&child] { return child->kill(); };
      auto killed = co_await async::spawn_blocking(env.pool, std::move(work));
      if (!killed) driver_log().warn("TIK360 (instance de lecture) : arrêt impossible ({})", killed.error().detail);
      co_return;
    }
    co_await pause(env.timings.exit_check);
  }
  instance.child.reset();
}

asio::awaitable<DriverResult> attach(const DriverEnvironment& env, const ZezaReadRequest& request, std::uint16_t port) {
  note(request, fmt::format("mode attacher : connexion au TIK360 déjà ouvert (port {}), il reste ouvert", port));
  PageReadSettings settings;
  settings.port = port;
  settings.attached = true;
  settings.gifts_only = request.gifts_only;
  co_return co_await read_page_within_limit(env, request, settings);
}

asio::awaitable<DriverResult> launch(const DriverEnvironment& env, const ZezaReadRequest& request) {
  auto find = [find = env.find_install]() -> std::expected<std::filesystem::path, Tik360Status> {
    try {
      return find();
    } catch (const std::exception& error) {
      return std::unexpected(
          Tik360Status{Kind::launch, fmt::format("recherche de TIK360 impossible : {}", error.what()), {}});
    }
  };
  const auto program = co_await async::spawn_blocking(env.pool, std::move(find));
  if (!program) co_return std::unexpected(program.error());
  const auto port = free_local_port();
  if (!port) co_return std::unexpected(Tik360Status{Kind::launch, port.error(), {}});
  note(request, fmt::format("mode lancement : TIK360 lancé en lecture sur le port {}, refermé à la fin", *port));
  report(request, "Lancement de TIK360 en mode lecture…");

  // Started as the streamer's own user: never through an elevation prompt, since an elevated
  // browser with an open debugging port hands its sessions to any local program.
  LaunchedInstance instance;
  auto start = [runner = env.runner, executable = *program, port = *port] {
    return runner->spawn_hidden_with_args(executable, reading_mode_arguments(port), executable.parent_path());
  };
  auto started = co_await async::spawn_blocking(env.pool, std::move(start));
  if (!started) {
    const std::string detail =
        started.error().detail.empty() ? "le système a refusé de le démarrer" : started.error().detail;
    co_return std::unexpected(Tik360Status{Kind::launch, detail, {}});
  }
  instance.child = std::move(*started);

  if (co_await refused_at_start(env, *instance.child)) {
    note(request, "TIK360 s'est fermé dès son lancement avec le port de lecture (il refuse le mode lecture)");
    instance.child.reset();
    co_return std::unexpected(Tik360Status::of(Kind::refused));
  }

  PageReadSettings settings;
  settings.port = *port;
  settings.attached = false;
  settings.gifts_only = request.gifts_only;
  settings.timings.ready_wait = env.timings.launch_ready_wait;
  settings.timings.login_grace = env.timings.launch_login_grace;
  DriverResult kept = co_await read_page_within_limit(env, request, settings);
  co_await close_instance(env, request, instance, *port);
  co_return kept;
}

}  // namespace

DriverEnvironment system_driver_environment(asio::any_io_executor pool,
                                            std::shared_ptr<std::atomic<std::uint16_t>> remembered_port) {
  DriverEnvironment env;
  env.pool = std::move(pool);
  env.scan = [] { return scan_tik360_processes(); };
  env.find_install = [] { return find_tik360_install(); };
  env.port_owner = [](std::uint16_t port) { return platform::tcp_listener_process(port); };
  env.runner = platform::make_system_process_runner();
  if (remembered_port) env.remembered_port = std::move(remembered_port);
  return env;
}

bool port_is_free(std::uint16_t port) {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context);
  boost::system::error_code error;
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(128, error);
  return !error;
}

std::expected<std::uint16_t, std::string> free_local_port() {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context);
  boost::system::error_code error;
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.bind(endpoint, error);
  std::uint16_t port = 0;
  if (!error) port = acceptor.local_endpoint(error).port();
  if (error) return std::unexpected(fmt::format("aucun port libre : {}", error.message()));
  return port;
}

std::vector<std::string> reading_mode_arguments(std::uint16_t port) {
  return {fmt::format("--remote-debugging-port={}", port), "--remote-debugging-address=127.0.0.1"};
}

asio::awaitable<std::optional<std::uint16_t>> probe_debug_ports(const DriverEnvironment& env,
                                                                const RunningTik360& scan) {
  std::vector<std::uint16_t> candidates;
  if (const std::uint16_t remembered = env.remembered_port ? env.remembered_port->load() : 0; remembered != 0) {
    candidates.push_back(remembered);
  }
  if (std::find(candidates.begin(), candidates.end(), env.usual_port) == candidates.end()) {
    candidates.push_back(env.usual_port);
  }
  for (const std::uint16_t port : candidates) {
    if (port_is_free(port)) continue;
    if (!co_await owned_by_tik360(env, scan, port)) continue;
    if (co_await get_local_json(env.pool, port, "/json/version")) co_return port;
  }
  co_return std::nullopt;
}

asio::awaitable<std::expected<std::uint16_t, Tik360Status>> launch_reader(DriverEnvironment env) {
  auto find = [find = env.find_install]() -> std::expected<std::filesystem::path, Tik360Status> {
    try {
      return find();
    } catch (const std::exception& error) {
      return std::unexpected(
          Tik360Status{Kind::launch, fmt::format("recherche de TIK360 impossible : {}", error.what()), {}});
    }
  };
  const auto program = co_await async::spawn_blocking(env.pool, std::move(find));
  if (!program) co_return std::unexpected(program.error());
  const auto scanned = co_await scan_on_pool(env);
  if (!scanned || scanned->running) {
    const RunningTik360 scan = scanned.value_or(RunningTik360{true, std::nullopt, {}});
    if (scan.port && co_await owned_by_tik360(env, scan, *scan.port)) co_return *scan.port;
    if (const auto port = co_await probe_debug_ports(env, scan)) co_return *port;
    co_return std::unexpected(Tik360Status::of(Kind::running));
  }
  const auto port = free_local_port();
  if (!port) co_return std::unexpected(Tik360Status{Kind::launch, port.error(), {}});
  // As for a read: started as the streamer's own user, never elevated.
  LaunchedInstance instance;
  auto start = [runner = env.runner, executable = *program, port = *port] {
    return runner->spawn_hidden_with_args(executable, reading_mode_arguments(port), executable.parent_path());
  };
  auto started = co_await async::spawn_blocking(env.pool, std::move(start));
  if (!started) {
    const std::string detail =
        started.error().detail.empty() ? "le système a refusé de le démarrer" : started.error().detail;
    co_return std::unexpected(Tik360Status{Kind::launch, detail, {}});
  }
  instance.child = std::move(*started);
  if (co_await refused_at_start(env, *instance.child)) {
    driver_log().warn("TIK360 s'est fermé dès son lancement en mode lecture");
    instance.child.reset();
    co_return std::unexpected(Tik360Status::of(Kind::refused));
  }
  env.remembered_port->store(*port);
  driver_log().info("TIK360 lancé en mode lecture (port {}) : laissé ouvert", *port);
  // The streamer closes it: dropping the handle leaves it running.
  std::unique_ptr<platform::ChildProcess> left_open = std::move(instance.child);
  left_open.reset();
  co_return *port;
}

asio::awaitable<std::expected<void, Tik360Status>> run_zeza_read(DriverEnvironment env, ZezaReadRequest request) {
  // A scan that fails reads as a TIK360 open without a known port: nothing is launched beside it.
  const RunningTik360 scan = (co_await scan_on_pool(env)).value_or(RunningTik360{true, std::nullopt, {}});
  note(request, fmt::format("TIK360 : {} ; port de débogage : {}", scan.running ? "ouvert" : "fermé",
                            scan.port ? std::to_string(*scan.port) : std::string("aucun")));
  if (!scan.running) co_return co_await launch(env, request);
  if (scan.port && co_await owned_by_tik360(env, scan, *scan.port)) co_return co_await attach(env, request, *scan.port);
  if (scan.port) {
    note(request, fmt::format("port {} : il n'est pas tenu par TIK360, il est ignoré", *scan.port));
  }
  if (const auto port = co_await probe_debug_ports(env, scan)) co_return co_await attach(env, request, *port);
  co_return std::unexpected(Tik360Status::of(Kind::running));
}

}  // namespace trovalen::tik360
