// Notifications sent straight to the desktop's notification service (org.freedesktop.Notifications
// on the session bus), for what must reach the streamer when no tray icon can carry it (a desktop
// without a system tray). A click on one runs the handler, as a click on the tray's balloon does.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace trovalen::shell {

class DesktopNotifier final : public QObject {
  Q_OBJECT
 public:
  // `bus`: the connection to the session bus (tests give one of their own).
  DesktopNotifier(QDBusConnection bus, std::function<void()> on_click, QObject* parent = nullptr);

  // Hands the notification to the service; whether one is there to take it.
  bool notify(const std::string& title, const std::string& text);

 private Q_SLOTS:
  void action_invoked(uint id, const QString& action);

 private:
  QDBusConnection bus_;
  std::function<void()> on_click_;
  uint last_id_ = 0;  // the service's number of the last notification sent
};

}  // namespace trovalen::shell
