#include "shell/desktop_notifier.h"

#include "base/logging.h"
#include "base/version.h"
#include "shell/qt_text.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace trovalen::shell {
namespace {

constexpr auto desktop_notifier_log = logging::logger<"trovalen_app">;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// How long the desktop shows it, in milliseconds, as the tray's balloon does.
constexpr int kShownMs = 15000;

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, std::function<void()> on_click, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), on_click_(std::move(on_click)) {
  if (bus_.isConnected()) {
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(action_invoked(uint, QString)));
  }
}

bool DesktopNotifier::notify(const std::string& title, const std::string& text) {
  if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->isServiceRegistered(kService)) {
    desktop_notifier_log().info("pas de service de notifications du bureau : message non affiché");
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The "default" action is a click on the notification itself.
  call << qs(kProductTitle) << uint(0) << QString() << qs(title) << qs(text)
       << QStringList{QStringLiteral("default"), QStringLiteral("Ouvrir")} << QVariantMap() << kShownMs;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      desktop_notifier_log().warn("notification du bureau refusée : {}", reply.error().message().toStdString());
    } else {
      last_id_ = reply.value();
    }
    w->deleteLater();
  });
  return true;
}

void DesktopNotifier::action_invoked(uint id, const QString& action) {
  if (id != last_id_ || id == 0 || action != QStringLiteral("default")) return;
  if (on_click_) on_click_();
}

}  // namespace trovalen::shell
