#include "shell/desktop_notifier.h"

#include "base/logging.h"
#include "base/version.h"
#include "shell/qt_text.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <climits>
#include <utility>

namespace trovalen::shell {
namespace {

constexpr auto desktop_notifier_log = logging::logger<"trovalen_app">;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// How long the desktop shows it, in milliseconds, as the tray's balloon does.
constexpr int kShownMs = 15000;
// The calls wait for their answer as long as it takes (D-Bus's "infinite"): an answer that comes
// after the notifier's own limit still tells which notification a click is for.
constexpr int kNoTimeout = INT_MAX;
// The notifications whose click is heard: the last ones shown (they go from the screen by
// themselves after kShownMs, a few are enough).
constexpr std::size_t kShownKept = 16;

bool no_service(const QDBusError& error) { return error.type() == QDBusError::ServiceUnknown; }

bool no_answer(const QDBusError& error) {
  return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
         error.type() == QDBusError::TimedOut;
}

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

DesktopNotifier::~DesktopNotifier() { withdraw(); }

DesktopNotifier::Waiting* DesktopNotifier::find(std::uint64_t serial) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.serial == serial; });
  return it == waiting_.end() ? nullptr : &*it;
}

void DesktopNotifier::drop(std::uint64_t serial) {
  waiting_.remove_if([&](const Waiting& w) {
    if (w.serial != serial) return false;
    if (w.limit) w.limit->deleteLater();
    return true;
  });
}

void DesktopNotifier::notify(const std::string& title, const std::string& text, Taken taken) {
  const QString summary = qs(title);
  const QString body = qs(text);
  if (withdrawn_) return;
  if (!bus_.isConnected()) {
    desktop_notifier_log().info("pas de service de notifications du bureau : message non affiché");
    if (taken) taken(false);
    return;
  }
  auto same = std::find_if(waiting_.begin(), waiting_.end(),
                           [&](const Waiting& w) { return w.title == summary && w.text == body; });
  if (same != waiting_.end()) {
    if (taken) {
      same->taken.push_back(std::move(taken));
      // An ask after the limit ran out for the first ones has a limit of its own.
      if (!same->limit->isActive()) same->limit->start();
    }
    return;
  }
  Waiting& waiting = waiting_.emplace_back();
  waiting.serial = ++serial_;
  waiting.title = summary;
  waiting.text = body;
  if (taken) waiting.taken.push_back(std::move(taken));
  waiting.limit = new QTimer(this);
  waiting.limit->setSingleShot(true);
  waiting.limit->setInterval(answer_limit_);
  const std::uint64_t serial = waiting.serial;
  connect(waiting.limit, &QTimer::timeout, this, [this, serial] { limit_passed(serial); });
  waiting.limit->start();
  // The service is asked what it can do first, and the notification goes out only once it has
  // answered: a notification sent into a bus that stalls would be handed on whenever the bus
  // moves again, also after the program has ended, and could no longer be taken back. The bus
  // answers an error at once when no service is there; the calls are the only wait, on the bus's
  // own thread.
  QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kNoTimeout), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    service_answered(serial, w->reply());
  });
}

void DesktopNotifier::limit_passed(std::uint64_t serial) {
  Waiting* waiting = find(serial);
  if (!waiting) return;
  waiting->late = true;
  desktop_notifier_log().warn(
      "le service de notifications du bureau n'a pas répondu à temps : le message sera affiché s'il répond plus tard");
  std::vector<Taken> taken = std::move(waiting->taken);
  waiting->taken.clear();
  for (Taken& t : taken) t(false);
}

void DesktopNotifier::service_answered(std::uint64_t serial, const QDBusMessage& reply) {
  Waiting* waiting = find(serial);
  if (!waiting || withdrawn_) return;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    const QDBusError error(reply);
    // Any other refusal (a service that does not know the question) still says it is there.
    if (no_service(error)) {
      answered(serial, reply);
      return;
    }
    if (no_answer(error)) {
      desktop_notifier_log().warn("le service de notifications du bureau ne répond pas : message non affiché");
      std::vector<Taken> taken = std::move(waiting->taken);
      drop(serial);
      for (Taken& t : taken) t(false);
      return;
    }
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The "default" action is a click on the notification itself.
  call << qs(kProductTitle) << uint(0) << QString() << waiting->title << waiting->text
       << QStringList{QStringLiteral("default"), QStringLiteral("Ouvrir")} << QVariantMap() << kShownMs;
  waiting->sent = true;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kNoTimeout), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    answered(serial, w->reply());
  });
}

void DesktopNotifier::answered(std::uint64_t serial, const QDBusMessage& reply) {
  Waiting* waiting = find(serial);
  if (!waiting) return;
  std::vector<Taken> taken = std::move(waiting->taken);
  const bool late = waiting->late;
  drop(serial);

  bool ok = false;
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    const uint id = reply.arguments().first().toUInt();
    // Shown while the program was ending: taken back at once.
    if (withdrawn_) {
      sender_ = reply.service();
      close_on_desktop(id);
      return;
    }
    if (reply.service() != sender_) shown_.clear();  // another service: the first one's are gone
    sender_ = reply.service();
    shown_.push_back(id);
    if (shown_.size() > kShownKept) shown_.erase(shown_.begin());
    ok = true;
    if (late) desktop_notifier_log().info("le service de notifications du bureau a répondu : message affiché");
  } else {
    const QDBusError error(reply);
    if (no_service(error)) {
      desktop_notifier_log().info("pas de service de notifications du bureau : message non affiché");
    } else if (no_answer(error)) {
      desktop_notifier_log().warn(
          "le service de notifications du bureau n'a pas répondu à temps : message peut-être non affiché");
    } else {
      desktop_notifier_log().warn("notification du bureau refusée : {}", error.message().toStdString());
    }
  }
  for (Taken& t : taken) t(ok);
}

void DesktopNotifier::close_on_desktop(uint id) {
  QDBusMessage close = QDBusMessage::createMethodCall(sender_.isEmpty() ? kService : sender_, kPath, kInterface,
                                                      QStringLiteral("CloseNotification"));
  close << id;
  close.setAutoStartService(false);
  bus_.send(close);
}

void DesktopNotifier::withdraw() {
  if (withdrawn_) return;
  withdrawn_ = true;
  // Those not sent yet never go; one sent whose answer has not come is taken back once it comes,
  // should the program still run then. Nobody waits for an answer any more.
  for (Waiting& w : waiting_) {
    w.taken.clear();
    if (w.limit) w.limit->stop();
  }
  waiting_.remove_if([](const Waiting& w) {
    if (w.sent) return false;
    if (w.limit) w.limit->deleteLater();
    return true;
  });
  if (!bus_.isConnected()) return;
  for (const uint id : shown_) close_on_desktop(id);
  shown_.clear();
}

void DesktopNotifier::action_invoked(uint id, const QString& action, const QDBusMessage& signal) {
  if (withdrawn_ || id == 0 || action != QStringLiteral("default")) return;
  if (signal.service() != sender_ || std::find(shown_.begin(), shown_.end(), id) == shown_.end()) return;
  if (on_click_) on_click_();
}

}  // namespace trovalen::shell
