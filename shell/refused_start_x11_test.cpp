// A start refused from the desktop's menu, where no terminal shows the program's error output, said
// why there and in its log alone: the streamer saw nothing happen. On a display, with its error
// output going nowhere a person reads, the refusal is now a message box that stays until it is
// read; started from a terminal, the terminal says it and no box waits. And a stop asked while the
// box waits (the session ending) ended nothing: the box held the process until someone pressed it.
#include "fakes/child_process.h"
#include "fakes/temp_dir.h"
#include "shell/x11_client_for_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace trovalen::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

// The start's exit status, once it ended (`limit` at most).
std::optional<int> ended(pid_t pid, trovalen::testing::ChildGroupGuard& guard, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      guard.reaped();
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(RefusedStartOnX11, WithNoTerminalToReadItTheRefusalIsAMessageBoxThatStaysUntilRead) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server of the tests' own";
  enum class Way { read_and_pressed, stopped_while_shown, from_a_terminal };
  for (const Way way : {Way::read_and_pressed, Way::stopped_while_shown, Way::from_a_terminal}) {
    const bool terminal = way == Way::from_a_terminal;
    SCOPED_TRACE(terminal                          ? "started from a terminal"
                 : way == Way::stopped_while_shown ? "stopped while the box waits"
                                                   : "started from the desktop's menu");
    TempDir dir;
    // A terminal of the test's own for the start's error output.
    int master = -1;
    std::string terminal_name;
    if (terminal) {
      master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      terminal_name = ptsname(master);
    }
    const fs::path err_file = dir / "start.err";
    const pid_t pid = trovalen::testing::fork_ending_with_the_test();
    if (pid == 0) {
      setenv("HOME", dir.path().c_str(), 1);
      setenv("APPDATA", (dir / "Roaming").c_str(), 1);
      setenv("LOCALAPPDATA", (dir / "Local").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
      // No runtime folder and a temporary folder that does not exist: no channel can be made.
      unsetenv("XDG_RUNTIME_DIR");
      setenv("TMPDIR", (dir / "gone").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      const int err = terminal ? open(terminal_name.c_str(), O_RDWR | O_NOCTTY)
                               : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int out = open("/dev/null", O_WRONLY);
      dup2(out, 1);
      dup2(err, 2);
      execl(TROVALEN_APP_PATH, TROVALEN_APP_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    trovalen::testing::ChildGroupGuard guard(pid);
    testing::XClient x;
    ASSERT_TRUE(x.ok());
    if (terminal) {
      // Nobody reads or presses anything: the start ends by itself.
      EXPECT_EQ(ended(pid, guard, 120s), 1);
      EXPECT_TRUE(x.shown_windows_titled("Trovalen ZEZA").empty());
      close(master);
      continue;
    }
    std::vector<std::uint64_t> boxes;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((boxes = x.shown_windows_titled("Trovalen ZEZA")).empty() && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "ended without showing it: " << read_file(err_file);
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(boxes.size(), 1u) << read_file(err_file);
    EXPECT_NE(read_file(err_file).find("Trovalen ZEZA ne peut pas démarrer : il ne peut pas savoir s'il tourne déjà ("),
              std::string::npos)
        << read_file(err_file);
    if (way == Way::stopped_while_shown) {
      // The session ends: the stop is heard, the box goes and the start ends as refused.
      ASSERT_EQ(kill(pid, SIGTERM), 0);
      EXPECT_EQ(ended(pid, guard, 120s), 1);
      const fs::path log = dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log";
      EXPECT_NE(read_file(log).find("signal SIGTERM reçu"), std::string::npos) << read_file(log);
      continue;
    }
    // The streamer reads it and presses Enter: « OK ».
    x.focus(boxes[0]);
    x.chord({"Return"});
    EXPECT_EQ(ended(pid, guard, 120s), 1);
  }
}

}  // namespace
}  // namespace trovalen::shell
