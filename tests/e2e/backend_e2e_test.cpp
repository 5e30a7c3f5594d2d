// The back end as a user runs it: a fresh data folder, a damaged store, a stop signal.
#include "fakes/child_process.h"
#include "fakes/loopback_port.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trovalen {
namespace {

namespace fs = std::filesystem;
using testing::ChildGroupGuard;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Child {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
  // The program and what it started end with the test, whatever its checks found.
  std::unique_ptr<ChildGroupGuard> guard;
};

// Starts the program with the given environment (on top of the test's own and an overlay port of
// its own), its standard output and error going to files. No display: its windows are drawn off
// screen, never on the desktop the test was started from. Under the open-file limit a desktop
// session gives by default (1,024, the hard limit higher).
Child start(const TempDir& dir, const std::vector<std::string>& env) {
  Child c{-1, dir / "stdout.txt", dir / "stderr.txt", nullptr};
  const std::string overlay_port = std::to_string(testing::unused_loopback_port());
  c.pid = testing::fork_ending_with_the_test();
  if (c.pid == 0) {
    setenv("TROVALEN_OVERLAY_PORT", overlay_port.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
    setrlimit(RLIMIT_NOFILE, &files);
    for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
    int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    execl(TROVALEN_APP_PATH, TROVALEN_APP_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  c.guard = std::make_unique<ChildGroupGuard>(c.pid);
  return c;
}

// Waits until `path` holds `text` (the program is slow to start under the sanitizers).
bool wait_for_text(const fs::path& path, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path) && read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The soft open-file limit of each process of the web engine below `pid`.
std::vector<std::string> engine_processes_limits(pid_t pid) {
  std::vector<std::string> out;
  std::vector<pid_t> below{pid};
  for (std::size_t i = 0; i < below.size(); ++i) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto closing = text.rfind(") ");
      if (closing == std::string::npos) continue;
      std::istringstream after(text.substr(closing + 2));
      std::string state;
      pid_t parent = 0;
      after >> state >> parent;
      if (parent == below[i]) below.push_back(std::stoi(name));
    }
  }
  for (pid_t p : below) {
    std::ifstream cmdline("/proc/" + std::to_string(p) + "/cmdline");
    std::string command;
    std::getline(cmdline, command, '\0');
    if (command.find("QtWebEngineProcess") == std::string::npos) continue;
    std::ifstream limits("/proc/" + std::to_string(p) + "/limits");
    for (std::string line; std::getline(limits, line);) {
      if (!line.starts_with("Max open files")) continue;
      std::istringstream fields(line.substr(std::string("Max open files").size()));
      std::string soft;
      fields >> soft;
      out.push_back(soft);
    }
  }
  return out;
}

int stop(const Child& c, int sig) {
  kill(c.pid, sig);
  int status = 0;
  waitpid(c.pid, &status, 0);
  c.guard->reaped();
  return status;
}

TEST(Backend, FreshStartLogsToTheDataFolderSetsAsideADamagedStoreAndStopsCleanly) {
  TempDir dir;
  fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  write_file(data / "settings.json", "{\"auto_connect\": nul");
  // A runtime folder of its own: one instance runs per session, and other tests start the program too.
  // Private, as a session's is: Qt refuses another and makes one of its own in the temporary folder.
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> env = {
      "APPDATA=" + (dir / "Roaming").string(),     "LOCALAPPDATA=" + (dir / "Local").string(),
      "USERPROFILE=" + dir.path().string(),        "XDG_CONFIG_HOME=" + (dir / "config").string(),
      "XDG_RUNTIME_DIR=" + (dir / "run").string(), "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=x"};
  Child c = start(dir, env);
  fs::path log = data / "logs" / "trovalen.log";
  ASSERT_TRUE(wait_for_text(log, "Trovalen ZEZA ready; overlays on ")) << (fs::exists(log) ? read_file(log) : "");
  // The web engine's processes, which start its page processes, run under the open-file limit the
  // program raised before it started them (platform/open_files.h), as far as the hard limit allows.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const std::string raised =
      files.rlim_max == RLIM_INFINITY ? "8192" : std::to_string(std::min<rlim_t>(files.rlim_max, 8192));
  std::vector<std::string> engine;
  ASSERT_TRUE(testing::wait_until([&] { return !(engine = engine_processes_limits(c.pid)).empty(); }));
  for (const std::string& soft : engine) EXPECT_EQ(soft, raised);
  int status = stop(c, SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::string text = read_file(log);
  EXPECT_NE(text.find(" WARN trovalen_app: variables WebView2 ignorées : WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Le fichier settings.json était illisible : il a été mis de côté (settings.json.bak-"),
            std::string::npos)
      << text;
  bool set_aside = false;
  for (auto& e : fs::directory_iterator(data))
    set_aside |= e.path().filename().string().starts_with("settings.json.bak-");
  EXPECT_TRUE(set_aside);
  EXPECT_EQ(read_file(c.out), "") << "with a log file nothing goes to standard output";
}

TEST(Backend, WithoutALogFileABadFilterIsReportedAndIgnored) {
  TempDir dir;
  write_file(dir / "not-a-folder", "x");
  // A runtime folder of its own, whose single-instance channel fits a socket's path wherever the
  // build tree is.
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  // The data folder cannot be created under a file: no log file, and the start stops. With no
  // display (a refused start shows a message box on one, which no test would close).
  Child c = start(dir, {"APPDATA=" + (dir / "not-a-folder").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                        "SPDLOG_LEVEL=trovalen_app=debug=info", "NO_COLOR=1", "DISPLAY=", "WAYLAND_DISPLAY="});
  int status = 0;
  waitpid(c.pid, &status, 0);
  c.guard->reaped();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  std::string err = read_file(c.err);
  EXPECT_NE(err.find("Ignoring SPDLOG_LEVEL=trovalen_app=debug=info: "), std::string::npos) << err;
  EXPECT_NE(err.find("Trovalen ZEZA ne peut pas démarrer : "), std::string::npos) << err;
}

}  // namespace
}  // namespace trovalen
