// Notifications sent straight to the desktop's notification service (org.freedesktop.Notifications
// on the session bus), for what must reach the streamer when no tray icon can carry it (a desktop
// without a system tray). A click on one runs the handler, as a click on the tray's balloon does.
// Nothing here waits for the bus: a bus that stops answering freezes no window.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace trovalen::shell {

class DesktopNotifier final : public QObject {
  Q_OBJECT
 public:
  // Whether the service took the notification: false when no service is there, when it refused
  // it, or when it had not answered within the time limit (a stalled bus; the service may still
  // show it once the bus moves again).
  using Taken = std::function<void(bool taken)>;

  // How long a notification waits for the service's answer by default: D-Bus's own time-out.
  static constexpr std::chrono::milliseconds kDefaultAnswerLimit{25000};

  // `bus`: the connection to the session bus (tests give one of their own).
  DesktopNotifier(QDBusConnection bus, std::function<void()> on_click, QObject* parent = nullptr,
                  std::chrono::milliseconds answer_limit = kDefaultAnswerLimit);

  // Hands the notification to the service and returns at once; `taken` runs later on this thread
  // with the service's answer (never once the notifier is gone). The same notification asked again
  // while the first waits for its answer is not sent twice: it shares that answer.
  void notify(const std::string& title, const std::string& text, Taken taken = {});

 private Q_SLOTS:
  void action_invoked(uint id, const QString& action, const QDBusMessage& signal);

 private:
  struct Waiting {
    QString title;
    QString text;
    std::vector<Taken> taken;
  };
  void answered(const QString& title, const QString& text, const QDBusMessage& reply);

  QDBusConnection bus_;
  std::function<void()> on_click_;
  std::chrono::milliseconds answer_limit_;
  std::vector<Waiting> waiting_;  // the notifications sent whose answer has not come yet
  uint last_id_ = 0;              // the service's number of the last notification it took
  QString last_sender_;           // the bus name of the service that took it
};

}  // namespace trovalen::shell
