// The desktop's notifications over a private session bus whose daemon the test can stop (SIGSTOP),
// as a desktop's bus that stalls: the UI thread never waits for it.
#include "shell/desktop_notifier.h"

#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "shell/event_loop_for_test.h"
#include "shell/notifications_for_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace trovalen::shell {
namespace {

using namespace std::chrono_literals;
using testing::BusConnection;
using testing::FakeNotifications;
using testing::PrivateSessionBus;
using testing::ResumeLater;
using testing::wait_until;
using trovalen::testing::LogCapture;
using trovalen::testing::TempDir;

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Counts the clicks on notifications a connection hears, whoever says them.
class ClickSpy final : public QObject {
  Q_OBJECT
 public:
  int count = 0;
 public Q_SLOTS:
  void heard(uint, const QString&) { ++count; }
};

// Whether the UI thread's event loop runs a call posted now, before `resume` gives the bus back.
bool ui_thread_moves_while_stopped(const ResumeLater& resume) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  return wait_until([&] { return ran; }) && !resume.fired();
}

// A session bus that stopped answering just after the window came froze the whole interface for
// two D-Bus time-outs (50 s), then dropped the notification though the service was there. Now
// nothing waits: the notification goes out once the bus moves again, its answer is heard then,
// and a click on it from the service opens the window, a click from anyone else nothing.
TEST(DesktopNotifier, ABusThatStallsFreezesNothingAndItsLateAnswerCounts) {
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotifications service(bus.address());
  ASSERT_TRUE(service.ready());
  BusConnection own(bus.address(), QStringLiteral("notifier-under-test"));
  ASSERT_TRUE(own.bus.isConnected());
  int clicks = 0;
  std::unique_ptr<DesktopNotifier> notifier;
  std::vector<bool> answers;

  bus.stop();
  {
    ResumeLater resume(bus, 20s);
    // Made once the bus stalled, as the program makes it at its first notification.
    notifier = std::make_unique<DesktopNotifier>(own.bus, [&] { ++clicks; });
    notifier->notify("Trovalen ZEZA", "2 messages à lire", [&](bool taken) { answers.push_back(taken); });
    notifier->notify("Trovalen ZEZA", "2 messages à lire", [&](bool taken) { answers.push_back(taken); });
    EXPECT_TRUE(ui_thread_moves_while_stopped(resume)) << "the UI thread waited for the stopped bus";
    EXPECT_TRUE(answers.empty()) << "no answer from a stopped bus";
    bus.resume();
  }
  ASSERT_TRUE(wait_until([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<bool>{true, true})) << "the late answer counts, for both asks";
  const auto sent = service.sent();
  ASSERT_EQ(sent.size(), 1u) << "the same notification asked twice while it waited goes out once";
  EXPECT_EQ(sent[0].body, "2 messages à lire");

  // A click said by another program on the bus, for the same number, is not the service's.
  BusConnection other(bus.address(), QStringLiteral("another-program"));
  ClickSpy spy;
  ASSERT_TRUE(
      own.bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), &spy, SLOT(heard(uint, QString))));
  QDBusMessage impostor = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
  impostor << sent[0].id << QStringLiteral("default");
  ASSERT_TRUE(other.bus.send(impostor));
  // The notifier's connection heard it with the spy: once the spy has, so has the notifier.
  ASSERT_TRUE(wait_until([&] { return spy.count == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  service.click(sent[0].id);
  ASSERT_TRUE(wait_until([&] { return clicks > 0; }));
  EXPECT_EQ(clicks, 1);
}

// What no service takes is answered « not taken » without waiting on the UI thread: the warnings
// it spoke of then wait for the window, as when no service exists. One the stalled bus hands on
// later still reaches the streamer.
TEST(DesktopNotifier, WhatNoServiceTakesInTimeIsAnsweredNotTaken) {
  struct Case {
    const char* name;
    bool service;  // a notification service is on the bus
    bool stalled;  // the bus stops once the program is connected
    std::chrono::milliseconds answer_limit;
    const char* logged;
  };
  const Case cases[] = {
      {"no service on the bus", false, false, DesktopNotifier::kDefaultAnswerLimit,
       "pas de service de notifications du bureau"},
      {"a bus stalled past the time limit", true, true, 300ms, "n'a pas répondu à temps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PrivateSessionBus bus(dir.path());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    std::optional<FakeNotifications> service;
    if (c.service) {
      service.emplace(bus.address());
      ASSERT_TRUE(service->ready());
    }
    BusConnection own(bus.address(), QStringLiteral("notifier-under-test"));
    ASSERT_TRUE(own.bus.isConnected());
    DesktopNotifier notifier(
        own.bus, [] {}, nullptr, c.answer_limit);
    LogCapture logs;
    std::optional<bool> answer;

    if (c.stalled) bus.stop();
    {
      ResumeLater resume(bus, 20s);
      notifier.notify("Trovalen ZEZA", "1 message à lire", [&](bool taken) { answer = taken; });
      ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
      EXPECT_FALSE(*answer);
      EXPECT_FALSE(resume.fired()) << "answered while the bus was still stopped";
      EXPECT_EQ(logs.find(spdlog::level::info, c.logged).size() + logs.find(spdlog::level::warn, c.logged).size(), 1u);
      bus.resume();
    }
    if (service) {
      ASSERT_TRUE(wait_until([&] { return service->sent().size() == 1; })) << "handed on once the bus moved";
      EXPECT_EQ(service->sent()[0].body, "1 message à lire");
    }
  }
}

// After a bus that stalled past the limit, the notification that came was shown but its click did
// nothing: its number came with the answer, which was no longer heard. The late answer now counts:
// the click opens the window.
TEST(DesktopNotifier, AnAnswerAfterTheLimitStillCountsForItsClick) {
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotifications service(bus.address());
  ASSERT_TRUE(service.ready());
  BusConnection own(bus.address(), QStringLiteral("notifier-under-test"));
  ASSERT_TRUE(own.bus.isConnected());
  int clicks = 0;
  DesktopNotifier notifier(
      own.bus, [&] { ++clicks; }, nullptr, 300ms);
  LogCapture logs;
  std::optional<bool> answer;

  bus.stop();
  {
    ResumeLater resume(bus, 20s);
    notifier.notify("Trovalen ZEZA", "1 message à lire", [&](bool taken) { answer = taken; });
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << "not taken within the limit";
    EXPECT_FALSE(resume.fired()) << "answered while the bus was still stopped";
    bus.resume();
  }
  ASSERT_TRUE(wait_until([&] {
    return !logs.find(spdlog::level::info, "le service de notifications du bureau a répondu : message affiché").empty();
  })) << "the late answer is heard";
  const auto sent = service.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "1 message à lire");
  service.click(sent[0].id);
  ASSERT_TRUE(wait_until([&] { return clicks > 0; })) << "the click opens the window";
  EXPECT_EQ(clicks, 1);
}

// A notification asked while the bus stalled reached the desktop once the bus moved again, after
// the program had ended, and one shown stayed there with a click that opened nothing. Now what was
// shown is taken back at the end (the connection closed right after, as the shell closes its own),
// and what waited for the bus never goes out.
TEST(DesktopNotifier, NothingIsShownForAProgramThatHasEnded) {
  struct Case {
    const char* name;
    bool stalled;  // the bus stops before the notification is asked, and moves again after the end
  };
  for (const Case& c : {Case{"shown, then the program ends", false},
                        Case{"asked while the bus stalls, the program ends before it moves", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PrivateSessionBus bus(dir.path());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    FakeNotifications service(bus.address());
    ASSERT_TRUE(service.ready());
    auto own = std::make_unique<BusConnection>(bus.address(), QStringLiteral("notifier-under-test"));
    ASSERT_TRUE(own->bus.isConnected());
    auto notifier = std::make_unique<DesktopNotifier>(own->bus, [] {});
    std::optional<bool> answer;

    if (c.stalled) bus.stop();
    notifier->notify("Trovalen ZEZA", "1 message à lire", [&](bool taken) { answer = taken; });
    if (!c.stalled) {
      ASSERT_TRUE(wait_until([&] { return answer == true; }));
    }
    notifier->withdraw();  // the exit
    notifier.reset();
    own.reset();
    bus.resume();

    if (c.stalled) {
      // Everything the ended program had handed the bus is through once another program's call,
      // made after the bus moved, has its answer.
      BusConnection other(bus.address(), QStringLiteral("another-program"));
      QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), kPath,
                                                        kInterface, QStringLiteral("GetCapabilities"));
      std::optional<QDBusMessage> reply;
      auto* watcher = new QDBusPendingCallWatcher(other.bus.asyncCall(ask, 20000));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
        reply = w->reply();
        w->deleteLater();
      });
      ASSERT_TRUE(wait_until([&] { return reply.has_value(); }));
      EXPECT_EQ(reply->type(), QDBusMessage::ReplyMessage);
      EXPECT_TRUE(service.sent().empty()) << "nothing reached the desktop after the end";
      EXPECT_FALSE(answer.has_value()) << "nobody told of it after the end";
    } else {
      ASSERT_TRUE(wait_until([&] { return !service.closed().empty(); })) << "taken off the desktop";
      ASSERT_EQ(service.sent().size(), 1u);
      EXPECT_EQ(service.closed(), std::vector<unsigned>{service.sent()[0].id});
    }
  }
}

}  // namespace
}  // namespace trovalen::shell

#include "desktop_notifier_test.moc"
