// One start of the real shell over a throw-away data folder, for the tests of the tool windows
// (the floating dock, the IRL display): the shell set up with the real back end on a given overlay
// port, a page's promise settled, and the exit sequence run without ending the event loop.
#pragma once

#include "async/runtime.h"
#include "fakes/loopback_port.h"
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/setup_env_for_test.h"
#include "shell/web_storage_for_test.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace trovalen::shell::testing {

// A loopback port free at the moment it is asked for (the same port serves both starts of a test).
using trovalen::testing::unused_loopback_port;

// One start of the shell over `dir`, until `stop`.
struct ToolWindowRun {
  WebStorageSettles web_storage;  // goes last
  async::Runtime runtime;
  async::CancellationToken token;
  std::unique_ptr<Shell> shell;

  // `overrides`: the features' outside services the test puts in place (see TestOverrides);
  // `before_setup`: what the test does to the shell before the program starts in it (a script of
  // its own in the pages, say).
  ToolWindowRun(const trovalen::testing::TempDir& dir, std::uint16_t port, TestOverrides overrides = {},
                const std::function<void(Shell&)>& before_setup = {})
      : web_storage(dir.path()) {
    ShellOptions options;
    options.runtime = &runtime;
    options.token = token;
    options.web_data_dir = dir / "web";
    options.memory_http_cache_for_testing = true;
    options.notification_area = true;
    shell = std::make_unique<Shell>(std::move(options));
    if (before_setup) before_setup(*shell);
    SetupEnv env = test_env(dir, runtime, shell->ui_events());
    env.overlay_port = port;
    env.test_overrides = std::move(overrides);
    resolve_link_names_locally(env.test_overrides);
    EXPECT_TRUE(shell->setup(env));
  }
  // `before_exit` (a feature's own part of the exit request), then the exit sequence. (The
  // shell's own request would end the application's event loop for good: no later test of this
  // process could run one.)
  void stop(const std::function<void()>& before_exit = {}) {
    if (before_exit) before_exit();
    shell->run_exit_sequence();
    runtime.stop_and_join();
    shell.reset();
  }
  // Runs `call` (a promise, through the page's bridge) in `view`'s page and gives what it settled
  // with: "ok:<json>" or "error:<text>" (empty when it did not settle within a minute). The page is
  // read from the window at each step, never held: the program replaces a page whose process ended
  // and deletes the old one, and the call then runs again in the new page once its bridge is there.
  std::string settle(QWebEngineView* view, const QString& call) {
    QPointer<QWebEnginePage> started;  // the page the call runs in
    std::string settled;
    wait_until([&] {
      QWebEnginePage* page = view->page();
      if (started != page) {
        if (run_js(page, "typeof window.__TROVALEN__").toString() != "object" || view->page() != page) return false;
        started = page;
        run_js(page, "window.__settled = undefined; (" + call +
                         ").then(r => window.__settled = 'ok:' + JSON.stringify(r), e => window.__settled = 'error:' + "
                         "e);");
        return false;
      }
      const QVariant done = run_js(page, "window.__settled === undefined ? null : String(window.__settled)");
      if (started != view->page() || done.typeId() != QMetaType::QString) return false;
      settled = done.toString().toStdString();
      return true;
    });
    return settled;
  }
};

}  // namespace trovalen::shell::testing
