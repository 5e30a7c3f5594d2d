// A program that a test starts as a child process ends with the test, whatever its result: a
// check that fails returns from the test at once, and a test program that is killed (its time
// limit, a stopped run) runs no destructor at all. A program left running keeps its ports and its
// session's single-instance lock, and made the next run of the same test wait for them.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace trovalen::testing {

// Forks as fork() does (0 in the child, its id in the test): the child leads a process group of
// its own, so that what it starts in turn (a web engine's processes, say) ends with it, and the
// kernel kills it when the test's process ends. Both sides make the group, so that it exists
// whichever runs first; a test that ended before the child told the kernel is seen by the
// parent's id that changed.
inline pid_t fork_ending_with_the_test() {
  const pid_t test = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test) ::_exit(127);
  } else if (pid > 0) {
    ::setpgid(pid, pid);
  }
  return pid;
}

// Kills the process group of the child `pid` (forked by fork_ending_with_the_test) when it goes,
// and reaps the child unless the test did.
class ChildGroupGuard {
 public:
  explicit ChildGroupGuard(pid_t pid = -1) : pid_(pid) {}
  ~ChildGroupGuard() { end(); }
  ChildGroupGuard(const ChildGroupGuard&) = delete;
  ChildGroupGuard& operator=(const ChildGroupGuard&) = delete;

  // The test reaped the child: what is left of its group still ends with the guard.
  void reaped() { reaped_ = true; }

  void end() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!reaped_) {
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace trovalen::testing
