// One run of the program in the shell's tests: the real shell on the offscreen platform with the
// real back end on the data of a temporary folder, its credentials in a file there, so that a
// second run on the same folder sees what the first kept.
#pragma once

#include "async/runtime.h"
#include "fakes/temp_dir.h"
#include "platform/secret_store.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/setup_env_for_test.h"
#include "shell/shell_identity.h"
#include "shell/web_storage_for_test.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::shell::testing {

// Whether an element matching `selector` shows up in `page`.
inline bool shows(QWebEnginePage* page, const QString& selector) {
  return wait_until([&] { return run_js(page, "!!document.querySelector('" + selector + "')").toBool(); });
}

// Waits while the element matching `selector` is on a page the frame still draws unseen (taking
// neither a click nor the keyboard until it shows it, see page_shown): a click or typing there
// would reach nothing a streamer can reach. The helpers below act on an element once it is in
// sight, as a streamer can (on one that is not there at all, at once, as before).
inline bool in_sight(QWebEnginePage* page, const QString& selector) {
  return wait_until([&] {
    return run_js(page, "(() => { const n = document.querySelector('" + selector +
                            "'); return !n || !n.closest('.first-drawing'); })()")
        .toBool();
  });
}

inline QString text_of(QWebEnginePage* page, const QString& selector) {
  return run_js(page, "(document.querySelector('" + selector + "') || {}).textContent || ''").toString();
}

// The body's data attribute `name` (as `dataset` spells it), empty while the page has no body: a
// window's first load can still be under way when a test first reads it (its document made, its
// body not parsed yet), and a script of the test that throws there is written to the console
// under the window's name, as if the page itself had failed.
inline QString body_data(QWebEnginePage* page, const QString& name) {
  return run_js(page, "document.body?.dataset['" + name + "'] ?? ''").toString();
}

// Types `value` into the field `selector` as the streamer would, once it is in sight: its input
// and change events fire.
inline void fill(QWebEnginePage* page, const QString& selector, const QString& value) {
  in_sight(page, selector);
  QString quoted = value;
  quoted.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n");
  run_js(page, "{ const f = document.querySelector('" + selector + "'); f.value = '" + quoted +
                   "'; f.dispatchEvent(new Event('input', {bubbles: true}));"
                   " f.dispatchEvent(new Event('change', {bubbles: true})); }");
}

// Closes any notice of the frame (the overlay links' repair offer may open at any time) that is
// not the dialog titled `keep`, until `ready` (a selector) shows; whether it did.
inline bool dialog_ready(QWebEnginePage* page, const QString& keep, const QString& ready) {
  return wait_until([&] {
    return run_js(page,
                  "for (const h of document.querySelectorAll('.modal-header h3'))"
                  "  if (h.textContent !== '" +
                      keep +
                      "') h.parentNode.querySelector('.modal-close').click();"
                      "!!document.querySelector('" +
                      ready + "')")
        .toBool();
  });
}

// The titles of the dialogs open in `page`, for a failure's message.
inline std::string open_dialogs(QWebEnginePage* page) {
  return "dialogs: " + run_js(page,
                              "[...document.querySelectorAll('.modal-header h3')].map(h => h.textContent).join(' | ')"
                              " || '(none)'")
                           .toString()
                           .toStdString();
}

// Clicks `selector` once it is in sight.
inline void click(QWebEnginePage* page, const QString& selector) {
  in_sight(page, selector);
  run_js(page, "document.querySelector('" + selector + "').click()");
}

// The main button of the dialog that holds `inside` (a selector), whatever notice opened meanwhile,
// once it is in sight.
inline void click_primary(QWebEnginePage* page, const QString& inside) {
  in_sight(page, inside);
  run_js(page, "document.querySelector('" + inside +
                   "').closest('.modal').querySelector('.modal-footer .btn-primary').click()");
}

// The pages start as for a streamer who has read this version's notice: on a first start it
// opens after a second and a half, and every dialog a test asks for meanwhile waits behind it.
inline void mark_release_notice_seen(QWebEngineProfile* profile) {
  QWebEngineScript seen;
  seen.setName("release-notice-seen");
  seen.setInjectionPoint(QWebEngineScript::DocumentCreation);
  seen.setWorldId(QWebEngineScript::MainWorld);
  seen.setSourceCode(
      "try { if (window === window.top) localStorage.setItem('trovalen.releaseNotice', "
      "'overlays-websocket-2026-11-11'); } catch (e) {}");
  profile->scripts()->insert(seen);
}

class ProgramRun {
 public:
  // `overlay_port`: the overlay server's port (0: any free one); none: one of its own that was free
  // a moment ago (test_env's).
  // `overrides`: the features' outside services the test puts in place (see TestOverrides).
  // `resources`: the program's resource folder (by default none, as a program without one).
  // `before_setup`: what the test puts in the shell before the setup step loads its windows.
  ProgramRun(const trovalen::testing::TempDir& dir, const std::string& web,
             std::optional<std::uint16_t> overlay_port = std::nullopt, TestOverrides overrides = {},
             std::optional<std::filesystem::path> resources = std::nullopt,
             const std::function<void(Shell&)>& before_setup = {})
      : web_storage_(dir.path()) {
    ShellOptions options;
    options.runtime = &runtime_;
    options.token = token_;
    options.web_data_dir = dir / web;
    options.memory_http_cache_for_testing = true;
    shell_ = std::make_unique<Shell>(std::move(options));
    mark_release_notice_seen(shell_->profile());
    if (before_setup) before_setup(*shell_);
    SetupEnv env = test_env(dir, runtime_, shell_->ui_events());
    env.secrets = std::make_shared<platform::FileSecretStore>(dir / "credentials");
    if (overlay_port) env.overlay_port = overlay_port;
    env.test_overrides = std::move(overrides);
    resolve_link_names_locally(env.test_overrides);
    if (resources) env.resource_dir = *resources;
    env.on_overlay_bound = [bound = overlay_bound_](std::uint16_t port) { bound->store(port); };
    ok_ = shell_->setup(env).has_value();
  }
  ~ProgramRun() {
    shell_->run_exit_sequence();
    runtime_.stop_and_join();
    shell_.reset();
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool ok() const { return ok_; }
  Shell& shell() { return *shell_; }
  // The port the overlay server listens on, once it does (0 before).
  std::uint16_t overlay_port() const { return overlay_bound_->load(); }

  // The answer of the application's command `name`, as the pages' bridge gets it.
  commands::CommandResult command(const std::string& name, boost::json::object args = {}) {
    auto answer = std::make_shared<std::optional<commands::CommandResult>>();
    shell_->run_command(std::string(kMainWindow), name, std::move(args),
                        [answer](commands::CommandResult r) { *answer = std::move(r); });
    if (!wait_until([&] { return answer->has_value(); })) return std::unexpected(std::string("no answer"));
    return std::move(**answer);
  }

  // The main window on the sidebar's page `page_id`, once `ready` (a selector) shows and the page
  // is shown, as the streamer sees it: its entry is clicked once the window's first page is shown,
  // and the page is acted on once it is shown too (see page_shown); null when one never came.
  QWebEnginePage* open_page(const QString& page_id, const QString& ready) {
    QWebEnginePage* page = shell_->window("main")->page();
    if (!shows(page, ".page h1") || !page_shown(page)) return nullptr;
    run_js(page, "document.querySelector('#sidebar [data-page=\"" + page_id + "\"]').click()");
    return shows(page, ready) && page_shown(page) ? page : nullptr;
  }

 private:
  WebStorageSettles web_storage_;  // goes last
  async::Runtime runtime_;
  async::CancellationToken token_;
  std::unique_ptr<Shell> shell_;
  std::shared_ptr<std::atomic<std::uint16_t>> overlay_bound_ = std::make_shared<std::atomic<std::uint16_t>>(0);
  bool ok_ = false;
};

}  // namespace trovalen::shell::testing
