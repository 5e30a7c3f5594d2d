// A desktop notification service of the tests' own: on a private session bus
// (fakes/private_session_bus.h), a fake org.freedesktop.Notifications records what it is sent and
// asked (its capabilities, a notification taken back) and can report a click on one; and what a
// test needs to stall that bus under the program.
#pragma once

#include "fakes/private_session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::shell::testing {

using trovalen::testing::PrivateSessionBus;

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
  // The methods it was called for, in order ("GetCapabilities", "Notify", "CloseNotification").
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The numbers of the notifications it was asked to take off the screen.
  std::vector<unsigned> closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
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
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
        "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method><method name=\"Notify\">"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
        "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
        "</method><signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal></interface>");
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(message.member().toStdString());
    }
    if (message.member() == QStringLiteral("GetCapabilities")) {
      connection.send(message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
      return true;
    }
    if (message.member() == QStringLiteral("CloseNotification") && message.arguments().size() == 1) {
      {
        std::lock_guard lock(mutex_);
        closed_.push_back(message.arguments()[0].toUInt());
      }
      connection.send(message.createReply());
      return true;
    }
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
    }
    // Listed once answered: a click on a notice the test sees in `sent()` comes after the notice's
    // number, which the program needs to know the click as its own.
    connection.send(message.createReply(QVariant::fromValue(s.id)));
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(s);
    }
    return true;
  }

 private:
  QDBusConnection bus_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::vector<std::string> calls_;
  std::vector<unsigned> closed_;
  bool ready_ = false;
};

// A connection of the program's own to the bus at `address`, made while the bus answers (as the
// toolkit's is at the start), gone with the test.
struct BusConnection {
  QString name;
  QDBusConnection bus;
  BusConnection(const std::string& address, const QString& connection_name)
      : name(connection_name), bus(QDBusConnection::connectToBus(QString::fromStdString(address), name)) {}
  ~BusConnection() { QDBusConnection::disconnectFromBus(name); }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
};

// Resumes a stopped bus after `limit` unless the test did first: how a test tells a UI thread
// that waited for the bus (it moves again only once the bus is resumed) from one that did not.
class ResumeLater {
 public:
  ResumeLater(PrivateSessionBus& bus, std::chrono::milliseconds limit)
      : thread_([this, &bus, limit] {
          std::unique_lock lock(mutex_);
          if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
            fired_ = true;
            bus.resume();
          }
        }) {}
  ~ResumeLater() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ResumeLater(const ResumeLater&) = delete;
  ResumeLater& operator=(const ResumeLater&) = delete;

  // The limit passed before the test resumed the bus.
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace trovalen::shell::testing
