// A private D-Bus session bus for a test: a dbus-daemon child with a minimal configuration (no
// service activation, so nothing of the real system is started on it), ending with the test.
#pragma once

#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

namespace trovalen::testing {

// The D-Bus address of the Unix socket at `socket`: its path escaped as addresses want it (every
// byte but [-0-9A-Za-z_/.*] as %XX), so that a folder whose name holds a space, a comma or a
// semicolon (a TMPDIR given so) names the socket whole; the escaped form needs no quoting in XML
// either.
inline std::string dbus_unix_address(const std::filesystem::path& socket) {
  std::string address = "unix:path=";
  for (const unsigned char c : socket.string()) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                       c == '_' || c == '/' || c == '.' || c == '*';
    if (plain) {
      address += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      address += '%';
      address += kHex[c >> 4];
      address += kHex[c & 0xf];
    }
  }
  return address;
}

class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::filesystem::path& folder) {
    const std::filesystem::path socket = folder / "bus";
    const std::filesystem::path config = folder / "bus.conf";
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>" +
                   dbus_unix_address(socket) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
    std::string program = "/usr/bin/dbus-daemon";
    std::string config_arg = "--config-file=" + config.string();
    std::string no_fork = "--nofork";
    // The daemon prints its address on this descriptor once it accepts connections: its socket's
    // file is there a moment before (bound, not yet listening), and a connection then is refused.
    constexpr int kReadyFd = STDERR_FILENO + 1;
    std::string print_address = "--print-address=" + std::to_string(kReadyFd);
    char* const argv[] = {program.data(), config_arg.data(), no_fork.data(), print_address.data(), nullptr};
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The daemon ends with the test program, however it ends, its output out of the test log.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      ::dup2(ready[1], kReadyFd);
      ::close_range(kReadyFd + 1, ~0U, 0);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::close(ready[1]);
    if (pid_ > 0 && printed_address(ready[0])) address_ = dbus_unix_address(socket);
    ::close(ready[0]);
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);  // a bus stopped by the test ends too
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

  // The bus stops answering anyone, its connections left open (a desktop's bus that stalls), and
  // answers again what waited meanwhile once resumed.
  void stop() {
    if (pid_ <= 0 || stopped_.exchange(true) || ::kill(pid_, SIGSTOP) != 0) return;
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);  // returns once it is stopped
  }
  // From any thread.
  void resume() {
    if (pid_ <= 0 || !stopped_.exchange(false)) return;
    ::kill(pid_, SIGCONT);
  }

 private:
  // Whether the daemon printed a whole line on `fd` within 10 s (a loaded machine starts it late);
  // false when it ended, or failed, before.
  static bool printed_address(int fd) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd one{fd, POLLIN, 0};
      const int polled = ::poll(&one, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      char buffer[256];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  pid_t pid_ = -1;
  std::string address_;
  std::atomic<bool> stopped_{false};
};

}  // namespace trovalen::testing
