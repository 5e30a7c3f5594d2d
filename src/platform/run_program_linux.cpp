// Paths of the standard library in the process library's interface (no Boost.Filesystem); this
// file compiles on its own so that the choice reaches every Boost header it includes.
#define BOOST_PROCESS_USE_STD_FS 1

#include "platform/run_program.h"
#include "platform/spawn_attributes_linux.h"

// What the process library's headers use without including it in that mode, first.
// clang-format off
#include <boost/optional.hpp>
#include <boost/type_traits.hpp>
// clang-format on

#include <boost/process/v2/environment.hpp>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace trovalen::platform {
namespace {

namespace bp = boost::process::v2;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kErrorExcerptBytes = 4096;

std::string errno_text(int error) { return std::system_category().message(error); }

// A pipe whose ends close with it.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open() {
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Writes to a pipe whose reader may have gone without the process receiving SIGPIPE: the signal
// is blocked on this thread for the write and a pending one it caused is taken back.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  const ssize_t written = ::write(fd, data, size);
  const int saved = errno;
  if (written < 0 && saved == EPIPE && !already_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return written;
}

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Starts `program` with the pipes' ends as its standard input, output and error. posix_spawn,
// not fork: the child of a multithreaded process must not allocate before exec (another thread
// may hold the allocator's lock at the fork, and the child would wait for it forever);
// posix_spawn runs nothing of ours in the child. The pipes are close-on-exec: the child keeps
// only the three ends it is given.
std::expected<pid_t, ProgramFailure> spawn(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments, int in, int out, int err,
                                           const std::optional<std::filesystem::path>& working_directory) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> args = arguments;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
    return std::unexpected(ProgramFailure{ProgramFailureKind::start_failed, errno_text(error)});
  }
  int error = ::posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  if (error == 0 && working_directory) {
    error = ::posix_spawn_file_actions_addchdir_np(&actions, working_directory->c_str());
  }
  const SpawnAttributes attributes({SIGPIPE}, SpawnSession::same);
  if (error == 0) error = attributes.error();
  pid_t pid = -1;
  if (error == 0) error = ::posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    const auto kind = error == ENOENT ? ProgramFailureKind::not_found : ProgramFailureKind::start_failed;
    return std::unexpected(ProgramFailure{kind, errno_text(error)});
  }
  return pid;
}

// The program's exit code as a shell gives it: its own, or 128 plus the signal that ended it.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::optional<std::filesystem::path> find_program(const std::string& name) {
  const std::filesystem::path found = bp::environment::find_executable(name);
  if (found.empty()) return std::nullopt;
  return found;
}

std::expected<ProgramOutput, ProgramFailure> run_program(const ProgramRun& run) {
  std::filesystem::path program = run.program;
  if (!program.has_parent_path()) {
    auto found = find_program(program.string());
    if (!found) return std::unexpected(ProgramFailure{ProgramFailureKind::not_found, program.string()});
    program = *found;
  } else if (std::error_code missing; !std::filesystem::exists(program, missing)) {
    return std::unexpected(ProgramFailure{ProgramFailureKind::not_found, program.string()});
  }
  Pipe in;
  Pipe out;
  Pipe err;
  if (!in.open() || !out.open() || !err.open()) {
    return std::unexpected(ProgramFailure{ProgramFailureKind::io, errno_text(errno)});
  }

  // An output nobody reads goes to the null device.
  int discarded = -1;
  if (run.discard_output) {
    discarded = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (discarded < 0) return std::unexpected(ProgramFailure{ProgramFailureKind::io, errno_text(errno)});
    out.close_write();
    out.close_read();
  }
  auto child =
      spawn(program, run.arguments, in.read, discarded >= 0 ? discarded : out.write, err.write, run.working_directory);
  if (discarded >= 0) ::close(discarded);
  if (!child) return std::unexpected(std::move(child.error()));
  const pid_t pid = *child;
  // The child holds its own copies of these ends.
  in.close_read();
  out.close_write();
  err.close_write();
  if (!set_nonblocking(in.write) || (out.read >= 0 && !set_nonblocking(out.read)) || !set_nonblocking(err.read)) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(ProgramFailure{ProgramFailureKind::io, errno_text(error)});
  }
  if (run.input.empty()) in.close_write();

  ProgramOutput result;
  std::size_t input_sent = 0;
  const Clock::time_point deadline = Clock::now() + run.time_limit;
  std::optional<ProgramFailure> failure;
  std::array<char, 16 * 1024> buffer{};
  while (out.read >= 0 || err.read >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      failure = ProgramFailure{ProgramFailureKind::timed_out, {}};
      break;
    }
    std::array<pollfd, 3> watched{};
    nfds_t count = 0;
    auto watch = [&](int fd, short events) {
      if (fd >= 0) watched[count++] = pollfd{fd, events, 0};
    };
    watch(out.read, POLLIN);
    watch(err.read, POLLIN);
    watch(in.write, POLLOUT);
    const int ready = ::poll(watched.data(), count, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = ProgramFailure{ProgramFailureKind::io, errno_text(errno)};
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      const pollfd& p = watched[i];
      if (p.revents == 0) continue;
      if (p.fd == in.write) {
        const ssize_t n = write_without_sigpipe(in.write, run.input.data() + input_sent, run.input.size() - input_sent);
        if (n > 0) input_sent += static_cast<std::size_t>(n);
        // A reader that left (EPIPE) takes no more: what it wrote so far still counts.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || input_sent >= run.input.size()) in.close_write();
        continue;
      }
      const bool is_out = p.fd == out.read;
      const ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
      if (n > 0) {
        if (is_out) {
          if (result.output.size() + static_cast<std::size_t>(n) > run.max_output_bytes) {
            failure = ProgramFailure{ProgramFailureKind::too_large, {}};
            break;
          }
          result.output.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (run.keep_last_errors) {
          result.errors.append(buffer.data(), static_cast<std::size_t>(n));
          if (result.errors.size() > kErrorExcerptBytes)
            result.errors.erase(0, result.errors.size() - kErrorExcerptBytes);
        } else if (result.errors.size() < kErrorExcerptBytes) {
          result.errors.append(buffer.data(),
                               std::min(static_cast<std::size_t>(n), kErrorExcerptBytes - result.errors.size()));
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        (is_out ? out : err).close_read();
      }
    }
    if (failure) break;
  }
  in.close_write();
  out.close_read();
  err.close_read();

  // A program that closed its output may still run: it has what is left of its time.
  int status = 0;
  bool reaped = false;
  while (!failure) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      reaped = true;
      break;
    }
    if (ended < 0 && errno != EINTR) {
      failure = ProgramFailure{ProgramFailureKind::io, errno_text(errno)};
    } else if (Clock::now() >= deadline) {
      failure = ProgramFailure{ProgramFailureKind::timed_out, {}};
    } else {
      ::usleep(2'000);
    }
  }
  if (!reaped) {
    if (failure) ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  result.exit_code = exit_code_of(status);
  return result;
}

}  // namespace trovalen::platform
