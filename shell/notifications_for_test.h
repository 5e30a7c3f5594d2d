// A desktop notification service of the tests' own: a private session bus (a dbus-daemon child,
// with no service activation, so nothing of the real desktop starts on it) on which a fake
// org.freedesktop.Notifications records what it is sent and can report a click on one.
#pragma once

#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::shell::testing {

class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::filesystem::path& folder) {
    const std::filesystem::path socket = folder / "bus";
    const std::filesystem::path config = folder / "bus.conf";
    trovalen::testing::write_file(config,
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
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The notification service on `address`, answering on the UI thread's event loop.
class FakeNotifications final : public QDBusVirtualObject {
 public:
  struct Sent {
    std::string app;
    std::string summary;
    std::string body;
    QStringList actions;
    unsigned id = 0;
  };

  explicit FakeNotifications(const std::string& address)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-notifications"))) {
    ready_ = bus_.isConnected() && bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
             bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~FakeNotifications() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
  }

  bool ready() const { return ready_; }
  // What it was sent so far (the bus may hand calls over on a thread of its own).
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // The streamer clicks the notification numbered `id`.
  void click(unsigned id) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    bus_.send(signal);
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\">"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
        "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
        "</method><signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal></interface>");
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                               QStringLiteral("unknown")));
      return true;
    }
    const QList<QVariant> args = message.arguments();
    Sent s{args[0].toString().toStdString(), args[3].toString().toStdString(), args[4].toString().toStdString(),
           args[5].toStringList(), 0};
    {
      std::lock_guard lock(mutex_);
      s.id = static_cast<unsigned>(sent_.size() + 1);
      sent_.push_back(s);
    }
    connection.send(message.createReply(QVariant::fromValue(s.id)));
    return true;
  }

 private:
  QDBusConnection bus_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  bool ready_ = false;
};

}  // namespace trovalen::shell::testing
