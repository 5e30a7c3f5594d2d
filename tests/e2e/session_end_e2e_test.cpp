// The desktop session ending with the program open, on a display of its own: the X server goes
// away, or the terminal the program was started from closes (SIGHUP). Either is a normal stop:
// the stores are saved, their change logs folded, and the status is 0.
#include "base/change_log.h"
#include "base/clock.h"
#include "fakes/loopback_port.h"
#include "fakes/temp_dir.h"
#include "fakes/virtual_display.h"
#include "points/store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
// What the log says when the teardown limit, not the program itself, ended the process.
const std::string kTeardownLimitEnded = "fin forcée";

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

pid_t start_app(const TempDir& dir, const std::string& display, bool minimized) {
  // An overlay port of its own: the program's default one is also the one of the tests that run
  // beside this one, and a program started and stopped there again and again answered their
  // pages' frames in their place.
  const std::string overlay_port = std::to_string(testing::unused_loopback_port());
  pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own, as a program started from a terminal has: the terminal's close
    // sends SIGHUP to the whole group (the web engine's processes too).
    setpgid(0, 0);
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
    // Another build of the program may be named (the release one, an older version's).
    const char* program = std::getenv("TROVALEN_SESSION_END_APP");
    if (program == nullptr || *program == '\0') program = TROVALEN_APP_PATH;
    if (minimized) {
      execl(program, program, "--minimized", static_cast<char*>(nullptr));
    } else {
      execl(program, program, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  return pid;
}

bool wait_for_text(const fs::path& path, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path) && read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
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

struct SessionEnd {
  const char* name;
  std::function<void(pid_t app, VirtualDisplay& display, const fs::path& log)> end;
  const char* logged;      // what the program's log says of it (empty: nothing checked)
  int tries = 1;           // a race is tried again on a fresh start each time
  bool minimized = false;  // started with "--minimized": no window shown, nothing drawn
  // The end comes at the log's first line, while the back end and the windows are still being
  // built, instead of once the start is done.
  bool during_start = false;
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

  pid_t app = start_app(dir, display.name(), end.minimized);
  Reaper reaper{app};
  const fs::path log = data / "logs" / "trovalen.log";
  ASSERT_TRUE(wait_for_text(log, end.during_start ? "\n" : "Trovalen ZEZA ready; overlays on "))
      << (fs::exists(log) ? read_file(log) : "");
  end.end(app, display, log);
  std::optional<int> status = wait_exit(app);
  reaper.ended = true;
  ASSERT_TRUE(status) << "the program did not end: " << read_file(log);
  EXPECT_EQ(*status, 0) << read_file(dir / "app.err") << read_file(log);
  // The teardown limit ends a program that saved everything but did not end by itself with
  // status 0 too: that is no normal stop, and its log line says so.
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
// thread's close of it waited for ever); those rows are tried several times. The display's end
// while the start was still under way ended the process with status 1, its statics going under
// the threads still starting (a hang once under the address checker); it is a normal stop too.
TEST(SessionEnd, StopFaultTheDisplaysEndOrSighupKilledTheProgramWithoutSaving) {
  if (VirtualDisplay probe; probe.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  const auto x_server_ends = [](pid_t, VirtualDisplay& display, const fs::path&) { display.stop(); };
  const auto sigterm_with_x_end = [](pid_t app, VirtualDisplay& display, const fs::path&) {
    kill(app, SIGTERM);
    display.stop();
  };
  const auto sigterm_then_x_end = [](pid_t app, VirtualDisplay& display, const fs::path& log) {
    kill(app, SIGTERM);
    wait_for_text(log, "signal SIGTERM reçu");
    display.stop();
  };
  const auto sighup_with_x_end = [](pid_t app, VirtualDisplay& display, const fs::path&) {
    kill(-app, SIGHUP);
    display.stop();
  };
  // A logout sends the stop signal while the X server goes: which of the two the program meets
  // first is left to chance, so those rows are tried several times, with the window shown (the
  // web engine draws on the display) and started in the tray (nothing drawn).
  const std::vector<SessionEnd> ends = {
      {"the X server ends", x_server_ends, ""},
      {"SIGHUP to its process group", [](pid_t app, VirtualDisplay&, const fs::path&) { kill(-app, SIGHUP); },
       "INFO trovalen_app: signal SIGHUP reçu"},
      {"SIGTERM with the X server's end", sigterm_with_x_end, "", 6},
      {"SIGTERM with the X server's end, started minimized", sigterm_with_x_end, "", 6, true},
      {"SIGTERM, then the X server's end once the signal is read", sigterm_then_x_end, "", 3},
      {"SIGTERM, then the X server's end once the signal is read, started minimized", sigterm_then_x_end, "", 3, true},
      {"SIGHUP to its process group with the X server's end", sighup_with_x_end, "", 6},
      {"SIGHUP to its process group with the X server's end, started minimized", sighup_with_x_end, "", 6, true},
      // Qt's X11 plugin or the web engine's graphics thread meets the lost server before the
      // start is done.
      {"the X server ends during the start", x_server_ends, "", 3, false, true},
      {"the X server ends during the start, started minimized", x_server_ends, "", 3, true, true},
  };
  for (const SessionEnd& end : ends) {
    for (int t = 1; t <= end.tries; ++t) {
      SCOPED_TRACE(fmt::format("{}, try {}", end.name, t));
      ended_normally(end);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace trovalen::session_end_test
