// The desktop session ending with the program open, on a display of its own: the X server goes
// away, or the terminal the program was started from closes (SIGHUP). Either is a normal stop:
// the stores are saved, their change logs folded, and the status is 0.
#include "base/change_log.h"
#include "base/clock.h"
#include "fakes/child_process.h"
#include "fakes/loopback_port.h"
#include "fakes/temp_dir.h"
#include "fakes/virtual_display.h"
#include "points/store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A namespace of its own: the unity build joins this file with the other end-to-end tests.
namespace trovalen::session_end_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;
using testing::VirtualDisplay;

const std::string kLastViewer = "dernier42";
// What the log says when a limit, not the program itself, ended the process: the teardown's once
// everything is saved, and the back end's stop (its threads did not stop within 10 s).
const std::string kTeardownLimitEnded = "fin forcée";
const std::string kStopLimitEnded = "trovalen_app: arrêt forcé";
// A mount and network namespace's name server: it takes every query and never answers.
const std::string kSilentNameServer = "127.0.0.53";

// What a busy live leaves when the program is killed: a whole save of the points boards, then a
// save that only appends the last viewer to the change logs beside them (every save keeps a log).
void crash_a_live(const fs::path& data) {
  auto clock = std::make_shared<SystemClock>();
  constexpr change_log::FoldPolicy always_log{
      .log_above_bytes = 0, .fold_divisor = 1'000'000, .fold_every_ms = 1'000'000'000};
  auto store = points::open_points_store(data / "points", clock, clock, "Points", always_log).store;
  points::begin_zeza(*store, "host");
  for (int i = 0; i < 1'000; ++i) points::award_points(*store, {std::to_string(7'000 + i), "v", {}}, 3);
  ASSERT_TRUE(points::points_store_save(*store, false));
  points::award_points(*store, {kLastViewer, "dernier", {}}, 5);
  ASSERT_TRUE(points::points_store_save(*store, false));
}

// The store files of `data` whose change logs hold records.
std::vector<fs::path> files_with_logged_records(const fs::path& data) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".log" || path.stem().extension() != ".json") continue;
    fs::path file = fs::path(path).replace_extension();
    if (change_log::logged_records(file) > 0) found.push_back(file);
  }
  return found;
}

// In the forked child, before the program starts: a mount and network namespace of its own (with
// a user namespace when the test is not root) whose /etc/resolv.conf names a name server on the
// namespace's loopback that takes the queries and never answers, as when the router is up and
// the internet down. The system's look-up then waits for it up to 30 s a try. Returns false when
// the namespaces cannot be made.
bool enter_silent_name_server_namespace(const fs::path& resolv_conf, bool start_server = true) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
    const auto write = [](const char* path, const std::string& text) {
      int fd = open(path, O_WRONLY);
      if (fd < 0) return false;
      bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      close(fd);
      return ok;
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", fmt::format("0 {} 1", uid)) ||
        !write("/proc/self/gid_map", fmt::format("0 {} 1", gid))) {
      return false;
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return false;
  // The namespace's loopback starts down.
  int probe = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq lo{};
  std::snprintf(lo.ifr_name, sizeof lo.ifr_name, "lo");
  bool up = probe >= 0 && ioctl(probe, SIOCGIFFLAGS, &lo) == 0;
  lo.ifr_flags |= IFF_UP;
  up = up && ioctl(probe, SIOCSIFFLAGS, &lo) == 0;
  if (probe >= 0) close(probe);
  if (!up) return false;
  // The name server's sockets are bound before the program starts; a process of their own reads
  // the queries (and takes the TCP connections) and never answers.
  if (!start_server) return true;
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(53);
  inet_pton(AF_INET, kSilentNameServer.c_str(), &where.sin_addr);
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  int tcp = socket(AF_INET, SOCK_STREAM, 0);
  if (udp < 0 || tcp < 0 || bind(udp, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      bind(tcp, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(tcp, 64) != 0) {
    return false;
  }
  const pid_t program = getpid();
  pid_t server = fork();
  if (server < 0) return false;
  if (server == 0) {
    // It ends with the program (and with its process group).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) _exit(0);
    std::vector<pollfd> fds = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
    for (;;) {
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      char datagram[4096];
      if (fds[0].revents & POLLIN) (void)recv(udp, datagram, sizeof datagram, 0);
      if (fds[1].revents & POLLIN) {
        int taken = accept(tcp, nullptr, nullptr);
        if (taken >= 0) fds.push_back({taken, POLLIN, 0});
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) (void)recv(fds[i].fd, datagram, sizeof datagram, 0);
      }
    }
  }
  close(udp);
  close(tcp);
  return true;
}

// Whether this machine lets the test make such a namespace (a child tries it and ends).
bool silent_name_server_possible(const fs::path& resolv_conf) {
  pid_t child = fork();
  if (child == 0) _exit(enter_silent_name_server_namespace(resolv_conf, false) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The resolver settings of the silent name server: the longest wait glibc allows.
fs::path write_silent_resolv_conf(const TempDir& dir) {
  fs::path path = dir / "resolv.conf";
  std::FILE* file = std::fopen(path.c_str(), "w");
  std::fprintf(file, "nameserver %s\noptions timeout:30 attempts:5\n", kSilentNameServer.c_str());
  std::fclose(file);
  return path;
}

// In the forked child, for a check's own case: runs the program as a child of this process, which
// hands it SIGTERM (SIGHUP reaches both through the group), and once it has ended waits `wait` more
// before ending with its status: a stop held after everything the program logs.
[[noreturn]] void run_with_a_held_stop(const char* program, char* const* argv, std::chrono::milliseconds wait) {
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&handled, s);
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  const pid_t holder = getpid();
  const pid_t app = fork();
  if (app == 0) {
    // In the holder's process group; it ends with the holder, as the holder ends with the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != holder) _exit(127);
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    execv(program, argv);
    _exit(127);
  }
  for (;;) {
    siginfo_t info{};
    if (sigwaitinfo(&handled, &info) < 0) continue;
    if (info.si_signo == SIGTERM) kill(app, SIGTERM);
    int status = 0;
    if (info.si_signo == SIGCHLD && waitpid(app, &status, WNOHANG) == app) {
      std::this_thread::sleep_for(wait);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }
}

pid_t start_app(const TempDir& dir, const std::string& display, bool minimized, bool silent_name_server,
                std::chrono::milliseconds held_stop = {}) {
  const fs::path resolv_conf = silent_name_server ? write_silent_resolv_conf(dir) : fs::path();
  // An overlay port of its own: the program's default one is also the one of the tests that run
  // beside this one, and a program started and stopped there again and again answered their
  // pages' frames in their place.
  const std::string overlay_port = std::to_string(testing::unused_loopback_port());
  // A process group of its own, as a program started from a terminal has: the terminal's close
  // sends SIGHUP to the whole group (the web engine's processes too). It ends with the test.
  pid_t pid = testing::fork_ending_with_the_test();
  if (pid == 0) {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("APPDATA", (dir / "Roaming").c_str(), 1);
    setenv("LOCALAPPDATA", (dir / "Local").c_str(), 1);
    setenv("USERPROFILE", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    // A runtime folder of its own: one instance runs per session, and other tests start the program too.
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("TROVALEN_OVERLAY_PORT", overlay_port.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("SPDLOG_LEVEL");
    // No desktop session: D-Bus must not start a bus over the X server, nor Qt look for an input method.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    setenv("QT_IM_MODULE", "none", 1);
    int out = open((dir / "app.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir / "app.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // After the redirections: the name server's process never holds the test's own output open.
    if (silent_name_server && !enter_silent_name_server_namespace(resolv_conf)) _exit(126);
    // Another build of the program may be named (the release one, an older version's).
    const char* program = std::getenv("TROVALEN_SESSION_END_APP");
    if (program == nullptr || *program == '\0') program = TROVALEN_APP_PATH;
    std::string name = program;
    std::string option = "--minimized";
    char* const argv[] = {name.data(), minimized ? option.data() : nullptr, nullptr};
    if (held_stop > std::chrono::milliseconds::zero()) run_with_a_held_stop(program, argv, held_stop);
    execv(program, argv);
    _exit(127);
  }
  return pid;
}

const std::string kReady = "Trovalen ZEZA ready; overlays on ";

bool wait_for_text(const fs::path& path, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path) && read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Whether the program `app` has started the web engine's processes (their first is a child of its
// own).
bool engine_started(pid_t app) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto closing = text.rfind(") ");
    if (closing == std::string::npos) continue;
    std::istringstream after(text.substr(closing + 2));
    std::string state;
    pid_t parent = 0;
    after >> state >> parent;
    if (parent != app) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string command;
    std::getline(cmdline, command, '\0');
    if (command.find("QtWebEngineProcess") != std::string::npos) return true;
  }
  return false;
}

// Waits until the start is under way: Qt has its application object and the display, and the web
// engine has started its processes, well before the start is done. The log's first line was that
// moment only for root, to whom the engine says at its start that its sandbox is off; for another
// account the first line is the back end's, tens of milliseconds before the start is done, and
// the X server's end came after it.
bool wait_for_the_start_under_way(pid_t app) {
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (engine_started(app)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The exit status (128 + the signal for a process a signal ended), or nothing when the process
// still runs at the limit (it is then killed). The stop takes a few seconds; the limit leaves room
// for the address checker's build on a loaded machine.
std::optional<int> wait_exit(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  kill(-pid, SIGKILL);  // the program and its web engine
  waitpid(pid, &status, 0);
  return std::nullopt;
}

// Kills the program's process group when a failed check left it running.
struct Reaper {
  pid_t pid;
  bool ended = false;
  ~Reaper() {
    if (ended) return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// Which of the two limits a row can meet. Every stop starts the back end's stop limit (« arrêt
// forcé »). The teardown limit (« fin forcée ») starts only once the event loop has ended and
// everything is saved: when the program reads the stop signal first. When the X server's loss
// reaches the program first, its exit guard saves everything and ends the process itself,
// without that limit.
enum class Limits {
  stop_and_teardown,            // the stop signal alone
  stop_and_teardown_by_chance,  // the signal and the X server's end together: whichever comes first
  stop_only,                    // the X server's end alone: the teardown limit never starts
};

const char* limits_text(Limits limits) {
  switch (limits) {
    case Limits::stop_and_teardown: return "both limits";
    case Limits::stop_and_teardown_by_chance: return "the stop limit, and the teardown limit when the signal wins";
    case Limits::stop_only: return "the stop limit only";
  }
  return "";
}

struct SessionEnd {
  const char* name;
  std::function<void(pid_t app, VirtualDisplay& display, const fs::path& log)> end;
  const char* logged;  // what the program's log says of it (empty: nothing checked)
  Limits limits;
  int tries = 1;  // a race is tried again on a fresh start each time
  // Started with "--minimized": on this display, which has no tray, the main window is shown
  // minimised as the start begins, and the web engine draws on the display as it makes its page.
  bool minimized = false;
  // The end comes at the log's first line, while the back end and the windows are still being
  // built, instead of once the start is done.
  bool during_start = false;
  bool silent_name_server = false;  // see enter_silent_name_server_namespace
  // How long after the ready line the end comes.
  std::chrono::milliseconds end_after{0};
  // The most the stop may take from the end's first step (the signal, or the X server's end) to the
  // program's exit; none: only the limits are checked.
  std::optional<std::chrono::milliseconds> stop_within;
  // A check's own case: the stop held this long after the program has ended (run_with_a_held_stop).
  std::chrono::milliseconds held_stop{0};
};

// Starts the program on a crashed live's data folder, ends its session the way `end` says, and
// checks that it ended as a normal stop does.
void ended_normally(const SessionEnd& end) {
  VirtualDisplay display("1280x720x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  TempDir dir;
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  crash_a_live(data);
  const std::vector<fs::path> logged = files_with_logged_records(data);
  ASSERT_FALSE(logged.empty()) << "the crash leaves the last viewer in the logs";

  pid_t app = start_app(dir, display.name(), end.minimized, end.silent_name_server, end.held_stop);
  Reaper reaper{app};
  const fs::path log = data / "logs" / "trovalen.log";
  if (end.during_start) {
    ASSERT_TRUE(wait_for_the_start_under_way(app)) << (fs::exists(log) ? read_file(log) : "");
  } else {
    ASSERT_TRUE(wait_for_text(log, kReady)) << (fs::exists(log) ? read_file(log) : "");
  }
  std::this_thread::sleep_for(end.end_after);
  const auto end_came = std::chrono::steady_clock::now();
  end.end(app, display, log);
  if (end.during_start) {
    // Read once the end is done: a ready line already there would make the row an end after the start.
    EXPECT_EQ(read_file(log).find(kReady), std::string::npos) << "the end came after the start: " << read_file(log);
  }
  std::optional<int> status = wait_exit(app);
  const auto stop_took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - end_came);
  reaper.ended = true;
  ASSERT_TRUE(status) << "the program did not end: " << read_file(log);
  if (end.stop_within) {
    EXPECT_LE(stop_took, *end.stop_within)
        << "the stop took " << stop_took.count() << " ms after the end came, more than " << end.stop_within->count()
        << " ms: " << read_file(log);
  }
  EXPECT_EQ(*status, 0) << read_file(dir / "app.err") << read_file(log);
  // Either limit ends a program that did not end by itself with status 0 too: that is no normal
  // stop, and its log line says so. A row whose limits are stop_only can meet the first alone.
  EXPECT_EQ(read_file(log).find(kStopLimitEnded), std::string::npos)
      << "the back end's stop limit ended the program: " << read_file(log);
  EXPECT_EQ(read_file(log).find(kTeardownLimitEnded), std::string::npos)
      << "the teardown limit ended the program: " << read_file(log);

  if (end.during_start) {
    // A store the start had not opened yet is left as it was: its log still holds the last viewer.
    const auto text = [](const fs::path& path) { return fs::exists(path) ? read_file(path) : std::string(); };
    for (const fs::path& file : logged) {
      EXPECT_NE((text(file) + text(fs::path(file) += ".log")).find(kLastViewer), std::string::npos)
          << file << ": what its log held is kept";
    }
  } else {
    EXPECT_EQ(files_with_logged_records(data), std::vector<fs::path>{}) << "every log folded";
    for (const fs::path& file : logged) {
      EXPECT_NE(read_file(file).find(kLastViewer), std::string::npos) << file << ": what its log held is saved";
    }
  }
  if (*end.logged) {
    EXPECT_NE(read_file(log).find(end.logged), std::string::npos) << read_file(log);
  }
}

// Mended: when the X server went away the program crashed (Qt's X11 plugin ends the process from
// inside the event loop, whose exit handlers then ran under the live threads: status 139, or 1
// under the address checker), and SIGHUP ended it at once (129); either way nothing was saved and
// the change logs kept their records. Now each is a normal stop, also when the session's end
// brings a stop signal and the display's end together. A logout does that: there the program saved
// everything and then never ended, about one time in two (the global shortcuts' reader met the
// lost server, and the X library then kept the display locked for that thread, so the main
// thread's close of it waited for ever); those rows are tried several times. Started minimized,
// the program then stayed about one time in forty: the web engine's graphics thread met the lost
// server inside the GL library and waited for the saves holding that library's lock, which the UI
// thread, showing the minimised window after the back end's start, waited for (the signal never
// read). The display's end during the start has rows of its own (below).
TEST(SessionEnd, StopFaultTheDisplaysEndOrSighupKilledTheProgramWithoutSaving) {
  if (VirtualDisplay probe; probe.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  const auto x_server_ends = [](pid_t, VirtualDisplay& display, const fs::path&) { display.stop(); };
  const auto sigterm_with_x_end = [](pid_t app, VirtualDisplay& display, const fs::path&) {
    kill(app, SIGTERM);
    display.stop();
  };
  const auto sigterm_then_x_end = [](pid_t app, VirtualDisplay& display, const fs::path& log) {
    kill(app, SIGTERM);
    EXPECT_TRUE(wait_for_text(log, "signal SIGTERM reçu")) << "the signal was never read: " << read_file(log);
    display.stop();
  };
  const auto sighup_with_x_end = [](pid_t app, VirtualDisplay& display, const fs::path&) {
    kill(-app, SIGHUP);
    display.stop();
  };
  // A logout sends the stop signal while the X server goes: which of the two the program meets
  // first is left to chance, so those rows are tried several times, with the window shown and
  // started minimized (the window shown minimised: there is no tray here).
  using enum Limits;
  const std::vector<SessionEnd> ends = {
      {"the X server ends", x_server_ends, "", stop_only},
      {"SIGHUP to its process group", [](pid_t app, VirtualDisplay&, const fs::path&) { kill(-app, SIGHUP); },
       "INFO trovalen_app: signal SIGHUP reçu", stop_and_teardown},
      {"SIGTERM with the X server's end", sigterm_with_x_end, "", stop_and_teardown_by_chance, 6},
      {"SIGTERM with the X server's end, started minimized", sigterm_with_x_end, "", stop_and_teardown_by_chance, 6,
       true},
      {"SIGTERM, then the X server's end once the signal is read", sigterm_then_x_end, "", stop_and_teardown, 3},
      {"SIGTERM, then the X server's end once the signal is read, started minimized", sigterm_then_x_end, "",
       stop_and_teardown, 3, true},
      {"SIGHUP to its process group with the X server's end", sighup_with_x_end, "", stop_and_teardown_by_chance, 6},
      {"SIGHUP to its process group with the X server's end, started minimized", sighup_with_x_end, "",
       stop_and_teardown_by_chance, 6, true},
  };
  for (const SessionEnd& end : ends) {
    for (int t = 1; t <= end.tries; ++t) {
      SCOPED_TRACE(fmt::format("{}, try {} (checks {})", end.name, t, limits_text(end.limits)));
      ended_normally(end);
      if (HasFatalFailure()) return;
    }
  }
}

// Mended: the display's end while the start was still under way ended the process with status 1,
// its statics going under the threads still starting (a hang once under the address checker).
// Then, about one time in four, the program stayed a minute: the web engine's graphics thread met
// the lost server and waited in the X library's handler for the stop's saves, holding the display
// that the main thread, making the main window, waited for. Now either is a normal stop: the
// process ends at once while the start has opened nothing, and that thread gives the display back.
// The X server ends once the web engine has started its processes: Qt's X11 plugin or the web
// engine's graphics thread meets the lost server before the start is done (a program still there
// 30 s later fails).
TEST(SessionEnd, StopFaultTheDisplaysEndDuringTheStartLeftTheProgramRunning) {
  if (VirtualDisplay probe; probe.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  const auto x_server_ends = [](pid_t, VirtualDisplay& display, const fs::path&) { display.stop(); };
  using enum Limits;
  const std::vector<SessionEnd> ends = {
      {"the X server ends during the start", x_server_ends, "", stop_only, 3, false, true},
      {"the X server ends during the start, started minimized", x_server_ends, "", stop_only, 3, true, true},
  };
  for (const SessionEnd& end : ends) {
    for (int t = 1; t <= end.tries; ++t) {
      SCOPED_TRACE(fmt::format("{}, try {} (checks {})", end.name, t, limits_text(end.limits)));
      ended_normally(end);
      if (HasFatalFailure()) return;
    }
  }
}

// How long a stop may take once the session's end came, whatever the name server does: the
// program gives up the look-ups under way at once and saves its stores in well under a second.
constexpr std::chrono::milliseconds kStopWithoutTheNetwork = 2s;

// The rows with a name server that takes the queries and never answers (see below).
std::vector<SessionEnd> silent_name_server_rows() {
  const auto sigterm = [](pid_t app, VirtualDisplay&, const fs::path&) { kill(app, SIGTERM); };
  // A logout: the stop signal while the X server goes.
  const auto logout = [](pid_t app, VirtualDisplay& display, const fs::path&) {
    kill(app, SIGTERM);
    display.stop();
  };
  const auto x_server_ends = [](pid_t, VirtualDisplay& display, const fs::path&) { display.stop(); };
  const auto row = [](const char* name, std::chrono::milliseconds after, const auto& end, Limits limits,
                      int tries = 1) {
    SessionEnd row{name, end, "fermeture : abandonné sans attendre le réseau : ", limits, tries};
    row.silent_name_server = true;
    row.end_after = after;
    row.stop_within = kStopWithoutTheNetwork;
    return row;
  };
  using enum Limits;
  return {
      row("SIGTERM 2 s after the ready line", 2s, sigterm, stop_and_teardown),
      row("SIGTERM 8 s after the ready line", 8s, sigterm, stop_and_teardown),
      row("a logout 2 s after the ready line", 2s, logout, stop_and_teardown_by_chance, 2),
      row("the X server ends 2 s after the ready line", 2s, x_server_ends, stop_only),
  };
}

// Mended: offline with a name server that takes the queries and never answers, the stop waited for
// the look-ups under way (the overlay link names' probe, the services' hosts): Asio's resolver
// thread, sitting in the system's look-up, was joined as the back end went, and curl's requests
// waited for theirs. The stop took 12 to 18 s, or the back end's stop limit ended it (« arrêt
// forcé ») when the look-ups waited longer, as they do here. Now what is under way is given up,
// the stop ends by itself within kStopWithoutTheNetwork, and its log line names what it gave up.
TEST(SessionEnd, StopFaultTheStopWaitedForASilentNameServer) {
  if (VirtualDisplay probe; probe.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  if (TempDir dir; !silent_name_server_possible(write_silent_resolv_conf(dir)))
    GTEST_SKIP() << "no mount and network namespace can be made here";
  for (SessionEnd end : silent_name_server_rows()) {
    for (int t = 1; t <= end.tries; ++t) {
      SCOPED_TRACE(fmt::format("{}, try {} (checks {})", end.name, t, limits_text(end.limits)));
      ended_normally(end);
      if (HasFatalFailure()) return;
    }
  }
}

// The check of those rows bounds the stop's time: a stop held 3 s after the program's last line
// (the fault once was an 18 s stop), within every limit, fails it, and fails it alone.
TEST(SessionEnd, TheCheckOfTheSilentNameServerRowsFailsAStopHeldAfterItsLine) {
  if (VirtualDisplay probe; probe.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  if (TempDir dir; !silent_name_server_possible(write_silent_resolv_conf(dir)))
    GTEST_SKIP() << "no mount and network namespace can be made here";
  SessionEnd held = silent_name_server_rows().front();
  held.held_stop = 3s;
  EXPECT_NONFATAL_FAILURE(ended_normally(held), "the stop took ");
}

}  // namespace
}  // namespace trovalen::session_end_test
