// The keys of the server's own keyboard in the real shell on a virtual X server, with the real back
// end: in a wheel's editor, Enter held on « Monter » of the sixth case (the server repeating it as
// it does a held key) makes that case the first and no more, the keyboard kept on its « Monter »;
// Enter pressed once too often does the same; a new press, once Tab has gone on to « Descendre »,
// moves it down once. In Paramètres, Enter held on « Enregistrer » of « Compte TikTok » (a pseudo
// typed) and on « Tester » of « Sortie audio » sends its command once, and a new press once more.
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/x11_client_for_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QWebEnginePage>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <string>

namespace trovalen::shell {
namespace keyboard_x11 {
namespace {

using namespace std::chrono_literals;
using testing::page_shown;
using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using testing::XClient;
using trovalen::testing::TempDir;

bool on_x_server() { return std::getenv("DISPLAY") != nullptr && QGuiApplication::platformName() == "xcb"; }

// Lets the page and the server's repeats run for `period`.
void spin(std::chrono::milliseconds period) {
  wait_until([] { return false; }, period);
}

// The cases of the wheel's editor in their order, their texts joined.
QString order(QWebEnginePage* page) {
  return run_js(page,
                "[...document.querySelectorAll('.ove-editor .ovk-case')].map((c) => c.querySelector('input').value)"
                ".join('')")
      .toString();
}

// The case and the button that have the keyboard.
QString keyboard(QWebEnginePage* page) {
  return run_js(page,
                "(() => { const a = document.activeElement; const r = a.closest('.ovk-case');"
                " return r ? `${r.querySelector('input').value} ${a.getAttribute('aria-label')}` : a.localName; })()")
      .toString();
}

// Gives the keyboard to the `n`th case's « Monter », the server's keyboard on the window.
void focus_up(XClient& typist, ShellWindow* main, int n) {
  typist.focus(main->winId());
  run_js(main->page(), QString("document.querySelector('.ove-editor .ovk-case:nth-child(%1) [aria-label=\"Monter\"]')"
                               ".focus()")
                           .arg(n));
}

// The page hears the keys in a process of its own, which a busy machine makes late: what a test
// reads of it after keys were pressed is read once it heard them all. The page counts the releases
// of Shift, a key that acts on nothing here; caught_up presses it and waits until the page heard
// its release, which comes after every key pressed before it. (A held Enter's release cannot be
// waited for so: the server slips releases into a hold.)
void count_marks(QWebEnginePage* page) {
  run_js(page,
         "window.__marks = 0; window.addEventListener('keyup', (e) => e.key === 'Shift' && window.__marks++, true)");
}

bool caught_up(XClient& typist, QWebEnginePage* page) {
  const int before = run_js(page, "window.__marks").toInt();
  typist.chord({"Shift_L"});
  return wait_until([&] { return run_js(page, "window.__marks").toInt() > before; });
}

// The main window of `run`, its page's bridge there, shown on the server (null if it is not).
ShellWindow* shown_main(ToolWindowRun& run) {
  ShellWindow* main = run.shell->window("main");
  if (!main || !wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }))
    return nullptr;
  main->show();
  main->activateWindow();
  if (!wait_until([&] { return main->windowHandle() && main->windowHandle()->isExposed(); })) return nullptr;
  return main;
}

TEST(KeysOnX11, EnterHeldOrPressedOnceTooOftenOnMonterMakesTheCaseTheFirstAndNoMore) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = shown_main(run);
  ASSERT_NE(main, nullptr);
  XClient typist;
  ASSERT_TRUE(typist.ok());

  // A wheel of six cases, A to F, made and stored by the program's own commands.
  const std::string made =
      run.settle(main,
                 "(async () => { const inv = window.__TROVALEN__.invoke;"
                 " let w = await inv('overlays_create', {kind: 'wheel', name: 'Roue', metric: null});"
                 " if (!w || !w.id) w = (await inv('overlays_list', {legacy: null}))"
                 "   .find((i) => i.name === 'Roue');"
                 " const segments = [...'ABCDEF'].map((text) => ({text, color: '#ff0000', weight: 10}));"
                 " await inv('overlays_update', {instance: {...w, settings: {...w.settings, segments}}});"
                 " return w.id; })()");
  ASSERT_TRUE(made.starts_with("ok:\"")) << made;
  const QString id = QString::fromStdString(made.substr(4, made.size() - 5));
  // Its editor, opened from its card's « ⋯ » menu.
  run_js(main->page(), "document.querySelector('.nav-item[data-page=\"overlay\"]').click()");
  const QString more = QString(".ov-card[data-id=\"%1\"] .ov-more").arg(id);
  ASSERT_TRUE(
      wait_until([&] { return run_js(main->page(), QString("!!document.querySelector('%1')").arg(more)).toBool(); }));
  run_js(main->page(), QString("document.querySelector('%1').click()").arg(more));
  ASSERT_TRUE(wait_until([&] {
    return run_js(main->page(), "!!document.querySelector('.ctx-menu .ctx-item[data-id=\"edit\"]')").toBool();
  }));
  run_js(main->page(), "document.querySelector('.ctx-menu .ctx-item[data-id=\"edit\"]').click()");
  ASSERT_TRUE(wait_until([&] { return order(main->page()) == "ABCDEF"; })) << order(main->page()).toStdString();
  // The presses the page sees: the server's repeats, a held key's, come as more presses. (The
  // button that keeps the keyboard moves it nowhere: none of them is dropped.)
  run_js(
      main->page(),
      "window.__pressed = 0; window.addEventListener('keydown', (e) => e.key === 'Enter' && window.__pressed++, true)");
  count_marks(main->page());

  // Enter held 1.5 s on the sixth case's « Monter ».
  focus_up(typist, main, 6);
  ASSERT_TRUE(wait_until([&] { return keyboard(main->page()) == "F Monter"; })) << keyboard(main->page()).toStdString();
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "document.hasFocus()").toBool(); }));
  typist.press("Return");
  spin(1500ms);
  typist.release("Return");
  ASSERT_TRUE(caught_up(typist, main->page()));
  EXPECT_EQ(order(main->page()).toStdString(), "FABCDE") << "Enter held";
  EXPECT_EQ(keyboard(main->page()).toStdString(), "F Monter") << "Enter held";
  EXPECT_GT(run_js(main->page(), "window.__pressed").toInt(), 10) << "the server repeated the held key";

  // Enter ×7 on the sixth case (now E): it ends first, the keyboard on its « Monter ». (New presses,
  // a while after the held key's release, as a streamer's.)
  spin(400ms);
  focus_up(typist, main, 6);
  ASSERT_TRUE(wait_until([&] { return keyboard(main->page()) == "E Monter"; })) << keyboard(main->page()).toStdString();
  for (int n = 0; n < 7; ++n) {
    typist.chord({"Return"});
    spin(150ms);
  }
  ASSERT_TRUE(caught_up(typist, main->page()));
  EXPECT_EQ(order(main->page()).toStdString(), "EFABCD") << "Enter ×7";
  EXPECT_EQ(keyboard(main->page()).toStdString(), "E Monter") << "Enter ×7";

  // Tab goes on to its « Descendre »; a new press moves it down once.
  typist.chord({"Tab"});
  ASSERT_TRUE(wait_until([&] { return keyboard(main->page()) == "E Descendre"; }))
      << keyboard(main->page()).toStdString();
  typist.chord({"Return"});
  EXPECT_TRUE(wait_until([&] { return order(main->page()) == "FEABCD"; })) << order(main->page()).toStdString();
  EXPECT_EQ(keyboard(main->page()).toStdString(), "E Descendre");

  run.stop();
}

// Counts the presses of Return that reach the application from the server (a held key's repeats
// come as more presses), before any page sees them.
class ReturnPresses : public QObject {
 public:
  ReturnPresses() { QCoreApplication::instance()->installEventFilter(this); }
  ~ReturnPresses() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // (One press goes through the filter once per object it is sent to: the window's counted.)
    if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
      ++count;
    return false;
  }
};

// How many times the page sent the command `name` on its channel to the shell.
int sent(QWebEnginePage* page, const char* name) {
  return run_js(page, QString("window.__sent['%1'] || 0").arg(name)).toInt();
}

TEST(KeysOnX11, ReturnHeldOnABusyButtonThatSavesOrTestsSendsItsCommandOnce) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = shown_main(run);
  ASSERT_NE(main, nullptr);
  XClient typist;
  ASSERT_TRUE(typist.ok());
  // (The page is read from the window at each step: the program replaces one whose process ended.)
  const auto page = [&] { return main->page(); };

  run_js(page(), "document.querySelector('.nav-item[data-page=\"parametres\"]').click()");
  ASSERT_TRUE(wait_until([&] {
    return run_js(page(),
                  "!!document.querySelector('#set-user') && !!document.querySelector('[title=\"Joue un court bip "
                  "sur cette sortie\"]')")
        .toBool();
  }));
  // (The page takes the keyboard once shown: until its first answers have come it is drawn unseen.)
  ASSERT_TRUE(page_shown(page()));
  // The commands the page sends, counted on the channel as they go.
  run_js(page(),
         "window.__sent = {};"
         " { const channel = window.qt.webChannelTransport; const send = channel.send.bind(channel);"
         "   channel.send = (message) => {"
         "     const m = /\"(set_tiktok_username|sounds_output_test)\"/.exec(String(message));"
         "     if (m) window.__sent[m[1]] = (window.__sent[m[1]] || 0) + 1;"
         "     return send(message); }; }");
  count_marks(page());

  // A pseudo typed in « Compte TikTok », then Tab to its « Enregistrer ».
  typist.focus(main->winId());
  run_js(page(), "document.querySelector('#set-user').focus()");
  ASSERT_TRUE(wait_until([&] { return run_js(page(), "document.hasFocus()").toBool(); }));
  for (const char* key : {"l", "i", "n", "a"}) typist.chord({key});
  ASSERT_TRUE(
      wait_until([&] { return run_js(page(), "document.querySelector('#set-user').value").toString() == "lina"; }));
  typist.chord({"Tab"});
  const QString on_save = "document.activeElement.textContent.trim() === 'Enregistrer'";
  ASSERT_TRUE(wait_until([&] { return run_js(page(), on_save).toBool(); }));

  struct Case {
    const char* what;
    const char* command;
    QString focus;  // gives the keyboard to the button, or empty where it is already
    QString on;     // whether the button has the keyboard
  };
  const QString test_button = "document.querySelector('[title=\"Joue un court bip sur cette sortie\"]')";
  const Case cases[] = {
      {"« Enregistrer »", "set_tiktok_username", {}, on_save},
      {"« Tester »", "sounds_output_test", test_button + ".focus()", "document.activeElement === " + test_button},
  };
  for (const Case& c : cases) {
    if (!c.focus.isEmpty()) run_js(page(), c.focus);
    ASSERT_TRUE(wait_until([&] { return run_js(page(), c.on).toBool(); })) << c.what;
    // Return held 1.5 s: the save or the test sent once, however many presses the server made of it.
    ReturnPresses presses;
    typist.press("Return");
    spin(1500ms);
    typist.release("Return");
    ASSERT_TRUE(caught_up(typist, page())) << c.what;
    EXPECT_GT(presses.count, 10) << c.what << ": the server repeated the held key";
    // Once its work is done, the button is free again (no longer busy), with the keyboard.
    const QString free = c.on + " && document.activeElement.getAttribute('aria-disabled') !== 'true'";
    EXPECT_TRUE(wait_until([&] { return run_js(page(), free).toBool(); })) << c.what;
    EXPECT_EQ(sent(page(), c.command), 1) << c.what << " held";
    // A new press sends it once more. (A streamer's new press comes a while after the release: one
    // at once would be taken for the server's release and press inside the hold.)
    spin(400ms);
    typist.chord({"Return"});
    ASSERT_TRUE(caught_up(typist, page())) << c.what;
    EXPECT_TRUE(wait_until([&] { return sent(page(), c.command) == 2; })) << c.what;
    EXPECT_TRUE(wait_until([&] { return run_js(page(), free).toBool(); })) << c.what;
    EXPECT_EQ(sent(page(), c.command), 2) << c.what << " pressed anew";
  }

  run.stop();
}

}  // namespace
}  // namespace keyboard_x11
}  // namespace trovalen::shell
