#include "shell/desktop_notifier.h"

#include "base/logging.h"
#include "base/version.h"
#include "shell/qt_text.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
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

DesktopNotifier::DesktopNotifier(QDBusConnection bus, std::function<void()> on_click, QObject* parent,
                                 std::chrono::milliseconds answer_limit)
    : QObject(parent), bus_(std::move(bus)), on_click_(std::move(on_click)), answer_limit_(answer_limit) {
  // Clicks are heard from any sender and kept only when they come from the service that took the
  // notification (action_invoked): naming the service here would make Qt ask the bus for its
  // owner and wait for the answer, which a stalled bus never gives.
  if (bus_.isConnected()) {
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(action_invoked(uint, QString, QDBusMessage)));
  }
}

void DesktopNotifier::notify(const std::string& title, const std::string& text, Taken taken) {
  const QString summary = qs(title);
  const QString body = qs(text);
  if (!bus_.isConnected()) {
    desktop_notifier_log().info("pas de service de notifications du bureau : message non affiché");
    if (taken) taken(false);
    return;
  }
  auto same = std::find_if(waiting_.begin(), waiting_.end(),
                           [&](const Waiting& w) { return w.title == summary && w.text == body; });
  if (same != waiting_.end()) {
    if (taken) same->taken.push_back(std::move(taken));
    return;
  }
  // Straight to the service, without asking the bus first whether it is there: the bus answers an
  // error at once when it is not, and the one call is the only wait, on the bus's own thread.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The "default" action is a click on the notification itself.
  call << qs(kProductTitle) << uint(0) << QString() << summary << body
       << QStringList{QStringLiteral("default"), QStringLiteral("Ouvrir")} << QVariantMap() << kShownMs;
  Waiting waiting{summary, body, {}};
  if (taken) waiting.taken.push_back(std::move(taken));
  waiting_.push_back(std::move(waiting));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, static_cast<int>(answer_limit_.count())), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, summary, body](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    answered(summary, body, w->reply());
  });
}

void DesktopNotifier::answered(const QString& title, const QString& text, const QDBusMessage& reply) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(),
                         [&](const Waiting& w) { return w.title == title && w.text == text; });
  if (it == waiting_.end()) return;
  std::vector<Taken> taken = std::move(it->taken);
  waiting_.erase(it);

  bool ok = false;
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    last_id_ = reply.arguments().first().toUInt();
    last_sender_ = reply.service();
    ok = true;
  } else {
    const QDBusError error(reply);
    switch (error.type()) {
      case QDBusError::ServiceUnknown:
        desktop_notifier_log().info("pas de service de notifications du bureau : message non affiché");
        break;
      case QDBusError::NoReply:
      case QDBusError::Timeout:
      case QDBusError::TimedOut:
        desktop_notifier_log().warn(
            "le service de notifications du bureau n'a pas répondu à temps : message peut-être non affiché");
        break;
      default: desktop_notifier_log().warn("notification du bureau refusée : {}", error.message().toStdString()); break;
    }
  }
  for (Taken& t : taken) t(ok);
}

void DesktopNotifier::action_invoked(uint id, const QString& action, const QDBusMessage& signal) {
  if (id != last_id_ || id == 0 || action != QStringLiteral("default")) return;
  if (signal.service() != last_sender_) return;
  if (on_click_) on_click_();
}

}  // namespace trovalen::shell
