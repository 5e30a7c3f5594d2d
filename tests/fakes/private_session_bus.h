// A private D-Bus session bus for a test: a dbus-daemon child with a minimal configuration (no
// service activation, so nothing of the real system is started on it), ending with the test.
#pragma once

#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace trovalen::testing {

class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::filesystem::path& folder) {
    const std::filesystem::path socket = folder / "bus";
    const std::filesystem::path config = folder / "bus.conf";
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=" +
                   socket.string() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
    std::string program = "/usr/bin/dbus-daemon";
    std::string config_arg = "--config-file=" + config.string();
    std::string no_fork = "--nofork";
    char* const argv[] = {program.data(), config_arg.data(), no_fork.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      // The daemon ends with the test program, however it ends, its output out of the test log.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      ::close_range(STDERR_FILENO + 1, ~0U, 0);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    if (pid_ < 0) return;
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::filesystem::exists(socket)) address_ = "unix:path=" + socket.string();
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
  pid_t pid_ = -1;
  std::string address_;
  std::atomic<bool> stopped_{false};
};

}  // namespace trovalen::testing
