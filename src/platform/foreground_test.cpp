// The program in front, read from a virtual X server started by the test: windows of the test
// publish process ids of its own, of child processes, or none, and take the focus or become the
// window manager's active window.
#include "platform/foreground.h"

#include "fakes/child_process.h"
#include "fakes/temp_dir.h"
#include "fakes/virtual_display.h"
#include "platform/processes.h"

// gtest before the X11 headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::VirtualDisplay;

std::string own_name() { return fs::read_symlink("/proc/self/exe").filename().string(); }

// A program started by the test (it sleeps), stopped with the object, and with the test when the
// test's process is killed.
class Child {
 public:
  explicit Child(const fs::path& program) {
    std::string path = program.string();
    char* argv[] = {path.data(), const_cast<char*>("30"), nullptr};
    // Returns once the child runs the program: the pipe's end closes at its exec, or carries the
    // exec's failure.
    int exec_seen[2];
    if (::pipe2(exec_seen, O_CLOEXEC) != 0) return;
    pid_ = testing::fork_ending_with_the_test();
    if (pid_ == 0) {
      ::close(exec_seen[0]);
      ::execve(argv[0], argv, environ);
      const char failed = 1;
      (void)::write(exec_seen[1], &failed, 1);
      ::_exit(127);
    }
    ::close(exec_seen[1]);
    char failed = 0;
    ssize_t got = 0;
    while (pid_ > 0 && (got = ::read(exec_seen[0], &failed, 1)) < 0 && errno == EINTR) {
    }
    ::close(exec_seen[0]);
    if (got != 0) stop();
  }
  ~Child() { stop(); }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

fs::path sleep_program() {
  for (const char* path : {"/usr/bin/sleep", "/bin/sleep"}) {
    if (fs::exists(path)) return path;
  }
  return {};
}

// The test's own connection to the virtual server, where it makes windows and moves the focus.
class Screen {
 public:
  explicit Screen(const std::string& name) : on_server_(name) { display_ = XOpenDisplay(nullptr); }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  Window window(std::optional<unsigned long> pid, Window parent = None) {
    Window w =
        XCreateSimpleWindow(display_, parent == None ? DefaultRootWindow(display_) : parent, 0, 0, 50, 50, 0, 0, 0);
    if (pid) set_cardinal(w, "_NET_WM_PID", XA_CARDINAL, *pid);
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
  }
  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // What a window manager publishes: the window it made active.
  void activate(unsigned long w) {
    set_cardinal(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, w);
    XSync(display_, False);
  }

 private:
  void set_cardinal(Window w, const char* name, Atom type, unsigned long value) {
    XChangeProperty(display_, w, XInternAtom(display_, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }
  testing::ScopedDisplay on_server_;
  Display* display_ = nullptr;
};

TEST(ForegroundProbe, NamesTheProgramOfTheWindowInFront) {
  VirtualDisplay server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Screen screen(server.name());
  ASSERT_NE(screen.display(), nullptr);
  ForegroundProbe probe;

  // No window manager and the focus on the root window: nothing in front.
  EXPECT_EQ(probe.foreground_window(), std::nullopt);
  EXPECT_EQ(probe.foreground_process_name(), std::nullopt);

  // Our own window, without a window manager: the window with the focus. Twice the same.
  const Window own = screen.window(static_cast<unsigned long>(::getpid()));
  screen.focus(own);
  auto front = probe.foreground_window();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->window, own);
  EXPECT_EQ(front->pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(probe.foreground_process_name(), own_name());
  EXPECT_EQ(probe.foreground_process_name(), own_name());

  // The focus on a child of a window that publishes no process: its parent tells.
  const Window inner = screen.window(std::nullopt, own);
  screen.focus(inner);
  EXPECT_EQ(probe.foreground_process_name(), own_name());

  // A window that tells no process at all: a window in front, no program.
  const Window anonymous = screen.window(std::nullopt);
  screen.focus(anonymous);
  front = probe.foreground_window();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->pid, 0u);
  EXPECT_EQ(probe.foreground_process_name(), std::nullopt);

  // A window manager's active window wins over the focus: another program's window.
  const fs::path sleep = sleep_program();
  ASSERT_FALSE(sleep.empty());
  Child child(sleep);
  ASSERT_GT(child.pid(), 0);
  const Window other = screen.window(static_cast<unsigned long>(child.pid()));
  screen.activate(other);
  EXPECT_EQ(probe.foreground_process_name(), "sleep");

  // Its program ends while its window stays: nothing.
  child.stop();
  EXPECT_EQ(probe.foreground_process_name(), std::nullopt);

  // The active window closes before it is read: nothing, and the probe keeps working.
  XDestroyWindow(screen.display(), other);
  XSync(screen.display(), False);
  EXPECT_EQ(probe.foreground_window(), std::nullopt);
  screen.activate(own);
  EXPECT_EQ(probe.foreground_process_name(), own_name());
}

TEST(ForegroundProbe, SurvivesTheServerGoingAwayAndFindsTheNextOne) {
  ForegroundProbe probe;
  {
    VirtualDisplay first;
    if (first.name().empty()) GTEST_SKIP() << "Xvfb is not available";
    {
      Screen screen(first.name());
      ASSERT_NE(screen.display(), nullptr);
      screen.focus(screen.window(static_cast<unsigned long>(::getpid())));
      EXPECT_EQ(probe.foreground_process_name(), own_name());
    }
    first.stop();
    // The lost connection answers nothing instead of ending the program.
    testing::ScopedDisplay on_server(first.name());
    EXPECT_EQ(probe.foreground_process_name(), std::nullopt);
    EXPECT_EQ(probe.foreground_process_name(), std::nullopt);
  }
  VirtualDisplay second;
  ASSERT_FALSE(second.name().empty());
  Screen screen(second.name());
  ASSERT_NE(screen.display(), nullptr);
  screen.focus(screen.window(static_cast<unsigned long>(::getpid())));
  EXPECT_EQ(probe.foreground_process_name(), own_name());
}

TEST(ForegroundProbe, WithoutADisplayThereIsNothingInFront) {
  testing::ScopedDisplay no_display(std::nullopt);
  ForegroundProbe probe;
  EXPECT_EQ(probe.foreground_window(), std::nullopt);
  EXPECT_EQ(probe.foreground_process_name(), std::nullopt);
}

TEST(ProcessExecutableName, NamesOneProcessByItsExecutable) {
  EXPECT_EQ(process_executable_name(static_cast<std::uint32_t>(::getpid())), own_name());
  EXPECT_EQ(process_executable_name(0), std::nullopt);

  // Copies of a program under names that matter: one replaced on disk while it runs (an
  // update), one whose name is not UTF-8.
  const fs::path sleep = sleep_program();
  ASSERT_FALSE(sleep.empty());
  TempDir dir;
  struct Case {
    std::string file;
    bool remove_after_start;
    std::string expected;
  };
  const Case cases[] = {
      {"game-server", true, "game-server"},
      {"jeu\xff.bin", false, "jeu\xEF\xBF\xBD.bin"},
  };
  for (const Case& c : cases) {
    const fs::path copy = dir / c.file;
    fs::copy_file(sleep, copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
    Child child(copy);
    ASSERT_GT(child.pid(), 0) << c.file;
    // The child runs the copy already.
    if (c.remove_after_start) fs::remove(copy);
    EXPECT_EQ(process_executable_name(static_cast<std::uint32_t>(child.pid())), c.expected) << c.file;
    const auto pid = static_cast<std::uint32_t>(child.pid());
    child.stop();
    EXPECT_EQ(process_executable_name(pid), std::nullopt) << "the process has ended";
  }
}

}  // namespace
}  // namespace trovalen::platform
