// The keys of the server's own keyboard in the real shell on a virtual X server, with the real back
// end: in a wheel's editor, Enter held on « Monter » of the sixth case (the server repeating it as
// it does a held key) makes that case the first and no more, the keyboard kept on its « Monter »;
// Enter pressed once too often does the same; a new press, once Tab has gone on to « Descendre »,
// moves it down once.
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/x11_client_for_test.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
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

TEST(KeysOnX11, EnterHeldOrPressedOnceTooOftenOnMonterMakesTheCaseTheFirstAndNoMore) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  main->show();
  main->activateWindow();
  ASSERT_TRUE(wait_until([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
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

  // Enter held 1.5 s on the sixth case's « Monter ».
  focus_up(typist, main, 6);
  ASSERT_TRUE(wait_until([&] { return keyboard(main->page()) == "F Monter"; })) << keyboard(main->page()).toStdString();
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "document.hasFocus()").toBool(); }));
  typist.press("Return");
  spin(1500ms);
  typist.release("Return");
  spin(300ms);
  EXPECT_EQ(order(main->page()).toStdString(), "FABCDE") << "Enter held";
  EXPECT_EQ(keyboard(main->page()).toStdString(), "F Monter") << "Enter held";
  EXPECT_GT(run_js(main->page(), "window.__pressed").toInt(), 10) << "the server repeated the held key";

  // Enter ×7 on the sixth case (now E): it ends first, the keyboard on its « Monter ».
  focus_up(typist, main, 6);
  ASSERT_TRUE(wait_until([&] { return keyboard(main->page()) == "E Monter"; })) << keyboard(main->page()).toStdString();
  for (int n = 0; n < 7; ++n) {
    typist.chord({"Return"});
    spin(150ms);
  }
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

}  // namespace
}  // namespace keyboard_x11
}  // namespace trovalen::shell
