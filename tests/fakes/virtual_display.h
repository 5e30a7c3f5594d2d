// A virtual X server (Xvfb) on a display number it chooses itself, stopped with the object.
// name() is empty when Xvfb cannot be started; the tests then skip. The server also ends when the
// thread that started it ends, so that a test process killed or crashed leaves no X server behind.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace trovalen::testing {

class VirtualDisplay {
 public:
  // `screen`: the first screen's size and depth, as Xvfb's -screen option takes it.
  explicit VirtualDisplay(const char* screen = "320x240x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // The kernel's signal at the parent's end is kept through exec; a parent gone before it
      // was set is seen by the parent id that changed.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() { stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }
  // Asks the server to end, and kills it if it has not within 5 s (a server that no longer runs:
  // stopped, or stuck in a driver), so that a test never waits on it for ever.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int waited_ms = 0;; waited_ms += 10) {
      const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) break;
      if (waited_ms >= 5000) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      ::usleep(10'000);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// DISPLAY names the given display (none: unset) for the object's life, then what it named before.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::optional<std::string>& name) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    if (name) {
      ::setenv("DISPLAY", name->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  ~ScopedDisplay() {
    if (old_) {
      ::setenv("DISPLAY", old_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace trovalen::testing
