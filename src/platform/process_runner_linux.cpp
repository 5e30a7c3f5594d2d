#include "platform/process_runner.h"
#include "platform/run_program.h"
#include "platform/spawn_attributes_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace trovalen::platform {
namespace {

using Clock = std::chrono::steady_clock;

PlatformError system_error(int error) {
  return PlatformError{PlatformErrorKind::system, std::system_category().message(error), {}, 0};
}

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfd_send_signal(int fd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0));
}

// A started program known by a descriptor of its own (a pidfd), so that a signal never reaches
// another process that got the same id after this one ended and was reaped.
class LinuxChild final : public ChildProcess {
 public:
  LinuxChild(pid_t pid, int pidfd, std::chrono::milliseconds kill_wait)
      : pid_(pid), pidfd_(pidfd), kill_wait_(kill_wait) {}
  LinuxChild(const LinuxChild&) = delete;
  LinuxChild& operator=(const LinuxChild&) = delete;

  // The program keeps running; a thread of its own collects its end so that it leaves no zombie.
  ~LinuxChild() override {
    if (reap()) {
      ::close(pidfd_);
      return;
    }
    const int fd = pidfd_;
    try {
      std::thread([fd] {
        siginfo_t info{};
        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED) < 0 && errno == EINTR) {
        }
        ::close(fd);
      }).detach();
    } catch (const std::system_error&) {
      ::close(fd);  // no thread to spare: the program is collected when this program ends
    }
  }

  std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }

  bool is_running() override { return !reap(); }

  std::expected<void, PlatformError> kill() override {
    if (reap()) return {};
    // The program first, through its descriptor, then its whole group: it leads a session of
    // its own, so the group id is its process id, and what it started stays in that group unless
    // it left it.
    if (pidfd_send_signal(pidfd_, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(system_error(errno));
    if (::killpg(pid_, SIGKILL) != 0 && errno != ESRCH && errno != EPERM) return std::unexpected(system_error(errno));
    const auto deadline = Clock::now() + kill_wait_;
    while (!reap()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::unexpected(system_error(ETIMEDOUT));
      pollfd watched{pidfd_, POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        return std::unexpected(system_error(errno));
      }
    }
    return {};
  }

 private:
  // Whether the program has ended, collecting its end when it has.
  bool reap() {
    if (ended_) return true;
    siginfo_t info{};
    info.si_pid = 0;
    int result = 0;
    do {
      result = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
    } while (result < 0 && errno == EINTR);
    // ECHILD: it was collected elsewhere, so it has ended too.
    if ((result == 0 && info.si_pid != 0) || (result < 0 && errno == ECHILD)) ended_ = true;
    return ended_;
  }

  pid_t pid_;
  int pidfd_;
  std::chrono::milliseconds kill_wait_;
  bool ended_ = false;
};

class LinuxRunner final : public ProcessRunner {
 public:
  explicit LinuxRunner(std::chrono::milliseconds kill_wait) : kill_wait_(kill_wait) {}

  std::expected<void, PlatformError> start_steam_game(std::uint32_t app_id) override {
    const auto opener = find_program("xdg-open");
    if (!opener) return std::unexpected(system_error(ENOENT));
    auto child = spawn(*opener, {"steam://rungameid/" + std::to_string(app_id)}, {});
    if (!child) return std::unexpected(std::move(child.error()));
    return {};  // the opener's answer is not awaited: it ran
  }

  std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn_console(
      const std::filesystem::path& program, const std::filesystem::path& folder) override {
    return spawn(program, {}, folder);
  }

  std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn_hidden(
      const std::filesystem::path& program, const std::filesystem::path& folder) override {
    return spawn(program, {}, folder);
  }

  std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn_hidden_with_args(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::filesystem::path& folder) override {
    return spawn(program, arguments, folder);
  }

 private:
  // posix_spawn, not fork: the child of a multithreaded process must run nothing of ours before
  // exec. The program leads a new session, so that its tree is one process group and a signal
  // from the terminal this program was started from does not reach it.
  std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn(const std::filesystem::path& program,
                                                                    const std::vector<std::string>& arguments,
                                                                    const std::filesystem::path& folder) {
    std::string name = program.string();
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(name.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) return std::unexpected(system_error(error));
    int error = 0;
    if (!folder.empty()) error = ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const SpawnAttributes attributes({SIGPIPE}, SpawnSession::new_session);
    if (error == 0) error = attributes.error();
    pid_t pid = -1;
    if (error == 0) error = ::posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::unexpected(system_error(error));
    const int pidfd = pidfd_open(pid);
    if (pidfd < 0) {
      // Without a descriptor the program could not be followed safely: it is ended now, while
      // its id is still its own (it is not collected yet).
      const int saved = errno;
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::unexpected(system_error(saved));
    }
    return std::make_unique<LinuxChild>(pid, pidfd, kill_wait_);
  }

  std::chrono::milliseconds kill_wait_;
};

}  // namespace

std::shared_ptr<ProcessRunner> make_system_process_runner(std::chrono::milliseconds kill_wait) {
  return std::make_shared<LinuxRunner>(kill_wait);
}

}  // namespace trovalen::platform
