// Notifications sent straight to the desktop's notification service (org.freedesktop.Notifications
// on the session bus), for what must reach the streamer when no tray icon can carry it (a desktop
// without a system tray). A click on one runs the handler, as a click on the tray's balloon does.
// Nothing here waits for the bus: a bus that stops answering freezes no window. And nothing is
// shown for a program that has ended: a notification goes out only once the service answers, so
// that one asked while the bus stalls is never handed on after the exit, and what was shown is
// taken back at the exit.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

class QTimer;

namespace trovalen::shell {

class DesktopNotifier final : public QObject {
  Q_OBJECT
 public:
  // Whether the service took the notification: false when no service is there, when it refused
  // it, or when it had not answered within the time limit (a stalled bus; the notification still
  // goes out once the bus moves again, and a click on it still counts).
  using Taken = std::function<void(bool taken)>;

  // How long a notification waits for the service's answer by default: D-Bus's own time-out.
  static constexpr std::chrono::milliseconds kDefaultAnswerLimit{25000};

  // `bus`: the connection to the session bus (tests give one of their own).
  DesktopNotifier(QDBusConnection bus, std::function<void()> on_click, QObject* parent = nullptr,
                  std::chrono::milliseconds answer_limit = kDefaultAnswerLimit);
  ~DesktopNotifier() override;

  // Hands the notification to the service and returns at once; `taken` runs later on this thread
  // with the service's answer, or "not taken" once the limit passed (never once the notifier is
  // gone or withdrawn). The same notification asked again while the first waits for its answer is
  // not sent twice: it shares that answer.
  void notify(const std::string& title, const std::string& text, Taken taken = {});

  // The program ends: the notifications shown are taken off the desktop, those that wait for the
  // service never go out, and nothing more is sent.
  void withdraw();

 private Q_SLOTS:
  void action_invoked(uint id, const QString& action, const QDBusMessage& signal);

 private:
  struct Waiting {
    std::uint64_t serial = 0;
    QString title;
    QString text;
    std::vector<Taken> taken;
    QTimer* limit = nullptr;  // answers "not taken" to those waiting once it runs out
    bool late = false;        // the limit ran out before the service answered
    bool sent = false;        // the notification itself went out
  };
  Waiting* find(std::uint64_t serial);
  void drop(std::uint64_t serial);
  void limit_passed(std::uint64_t serial);
  void service_answered(std::uint64_t serial, const QDBusMessage& reply);
  void answered(std::uint64_t serial, const QDBusMessage& reply);
  void close_on_desktop(uint id);

  QDBusConnection bus_;
  std::function<void()> on_click_;
  std::chrono::milliseconds answer_limit_;
  std::list<Waiting> waiting_;  // the notifications asked whose answer has not come yet
  std::uint64_t serial_ = 0;
  std::vector<uint> shown_;  // the service's numbers of the notifications it took
  QString sender_;           // the bus name of the service that took them
  bool withdrawn_ = false;
};

}  // namespace trovalen::shell
