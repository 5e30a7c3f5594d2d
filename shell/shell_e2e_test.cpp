// The real shell on the offscreen platform: embedded pages talk to the back end through the
// bridge and hear its events; pages from elsewhere get nothing; the windows' close, the tray and
// the exit behave as the user sees them. Then the program itself: a second start hands over to
// the first, and SIGTERM ends it cleanly.
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "fakes/child_process.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/loopback_port.h"
#include "fakes/temp_dir.h"
#include "overlay/overlay_setup.h"
#include "settings/settings.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/setup_env_for_test.h"
#include "shell/web_page.h"
#include "shell/web_storage_for_test.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEngineProfile>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace trovalen::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

using testing::run_js;
using testing::wait_until;

// What the pages wrote to their console, by window label.
struct Console {
  std::vector<std::pair<std::string, std::string>> lines;

  std::optional<std::string> find(const std::string& label, const std::string& prefix) const {
    for (const auto& [l, text] : lines) {
      if (l == label && text.starts_with(prefix)) return text.substr(prefix.size());
    }
    return std::nullopt;
  }
  std::optional<std::string> wait(const std::string& label, const std::string& prefix) const {
    std::optional<std::string> found;
    wait_until([&] { return (found = find(label, prefix)).has_value(); });
    return found;
  }
  std::size_t count(const std::string& label, const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& [l, text] : lines) n += (l == label && text.starts_with(prefix));
    return n;
  }
};

using testing::test_env;

// Comes before the test below: its tray "Quitter" asks the application to exit, after which no
// event loop of this process runs again.
// The overlay diagnostic failed on every install: the server refused its in-app preview frame
// (403, reason "frame"), since the application's pages send no Referer to an http address, and
// then blamed the server for it. The shell's web views now show the server this run's key.
// It failed again once the frame was served: no overlay page posted the steps that the frame
// probe waits for ("la page se charge", data received, something drawn), and its conclusion then
// blamed a Windows component on Linux. The real diagnostic, against the real pages of a fresh
// data folder, now passes every check and names no Windows component. The link names resolve to
// 127.0.0.1 here as a working network resolves them (this machine's resolver may reach no DNS).
// It then concluded that an old link without the code was still in use once the Fest page's
// previews had asked their gift pictures: the run goes by that page first.
TEST(ShellEndToEnd, AFreshInstallsOverlayDiagnosticPassesEveryCheck) {
  TempDir dir;
  testing::WebStorageSettles web_storage(dir.path());  // goes after the shell
  async::Runtime runtime;
  async::CancellationToken token;
  ShellOptions options;
  options.runtime = &runtime;
  options.token = token;
  options.web_data_dir = dir / "web";
  options.memory_http_cache_for_testing = true;
  auto shell = std::make_unique<Shell>(std::move(options));
  SetupEnv env = test_env(dir, runtime, shell->ui_events());
  // The overlay status's addresses carry the configured port, so the pages need a real one.
  env.overlay_port = trovalen::testing::unused_loopback_port();
  env.test_overrides.set<const overlay::ResolveName>(
      overlay::kLinkNamesService,
      std::make_shared<overlay::ResolveName>(
          [](std::string, std::uint16_t) -> boost::asio::awaitable<std::optional<std::vector<std::string>>> {
            co_return std::vector<std::string>{"127.0.0.1"};
          }));
  ASSERT_TRUE(shell->setup(env));
  QWebEnginePage* page = shell->window("main")->page();
  ASSERT_TRUE(wait_until([&] { return run_js(page, "!!document.querySelector('.page h1')").toBool(); }));
  // The interface's own previews first: the Fest page's frames ask the overlay server for their
  // gift pictures, which were refused (asked without the link code) and counted as an old link
  // still in use. A frame's load event comes once its pictures were answered.
  run_js(page,
         "window.__framesLoaded = 0; document.addEventListener('load', (e) => {"
         " if (e.target.tagName === 'IFRAME') window.__framesLoaded++; }, true);"
         "document.querySelector('#sidebar [data-page=\"livefest\"]').click()");
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelectorAll('iframe.lf-frame').length === 4 && window.__framesLoaded >= 4")
        .toBool();
  }));
  run_js(page, "document.querySelector('#sidebar [data-page=\"parametres\"]').click()");
  ASSERT_TRUE(wait_until([&] { return run_js(page, "!!document.querySelector('#overlay-diag')").toBool(); }));
  // The diagnostic gives its preview frame 15 s to draw; the frame's first load (the overlay
  // server's origin in a renderer of its own) takes seconds on a loaded machine. A probe that ran
  // out of its time says so in its report: the diagnostic runs again then (up to three times), and
  // this test reads what it finds once the page can answer.
  for (int tries = 1;; ++tries) {
    run_js(page, "document.querySelector('#overlay-diag .btn-secondary').click()");
    ASSERT_TRUE(wait_until([&] { return run_js(page, "!document.querySelector('.diag-report').hidden").toBool(); }));
    const bool late = run_js(page,
                             "(() => { const r = document.querySelector('.diag-report').textContent;"
                             " const w = JSON.parse(r.slice(r.indexOf('\\n') + 1)).webview;"
                             " return !!w && w.delai_depasse === true; })()")
                          .toBool();
    if (!late || tries == 3) break;
  }

  const std::string report =
      run_js(page, "document.querySelector('.diag-report').textContent").toString().toStdString();
  EXPECT_EQ(run_js(page,
                   "const r = document.querySelector('.diag-report').textContent;"
                   "JSON.stringify(JSON.parse(r.slice(r.indexOf('\\n') + 1)).serveur.refus)")
                .toString()
                .toStdString(),
            "[]")
      << report;
  EXPECT_TRUE(run_js(page,
                     "[...document.querySelectorAll('.diag-check')].some(l => l.textContent.includes("
                     "'Aucune demande refusée par le serveur') && l.classList.contains('ok'))")
                  .toBool());
  EXPECT_EQ(run_js(page,
                   "[...document.querySelectorAll('.diag-conclusion b')].some(b => b.textContent.includes("
                   "'Le serveur a refusé des demandes'))")
                .toBool(),
            false);

  // Every check is green but the hosted link, which this version does not test; the framed page's
  // own three lines are among them.
  const std::string lines =
      run_js(page,
             "[...document.querySelectorAll('.diag-check')].map(l => l.className + ' ' + l.textContent).join('\\n')")
          .toString()
          .toStdString();
  EXPECT_EQ(run_js(page,
                   "[...document.querySelectorAll('.diag-check')].filter(l => !l.classList.contains('ok'))"
                   ".map(l => l.textContent.trim()).join('|')")
                .toString()
                .toStdString(),
            "Lien https hébergé — non testé dans cette version")
      << lines << "\n"
      << report;
  for (const char* framed : {"Aperçu dans l'app : la page se charge", "Aperçu dans l'app : données reçues",
                             "Aperçu dans l'app : quelque chose est dessiné"}) {
    EXPECT_TRUE(run_js(page, QStringLiteral("[...document.querySelectorAll('.diag-check.ok')].some(l => "
                                            "l.textContent.includes(\"%1\"))")
                                 .arg(QString::fromUtf8(framed)))
                    .toBool())
        << framed << "\n"
        << lines;
  }
  EXPECT_EQ(run_js(page, "[...document.querySelectorAll('.diag-conclusion b')].map(b => b.textContent).join('|')")
                .toString()
                .toStdString(),
            "Tout fonctionne depuis l'app")
      << report;
  // On Linux the card speaks of this system and its own web engine.
  const std::string shown =
      run_js(page, "document.querySelector('.diag-results').textContent").toString().toStdString();
  for (const char* word : {"Windows", "WebView2", "Microsoft"}) EXPECT_EQ(shown.find(word), std::string::npos) << shown;
  EXPECT_NE(shown.find("Version 1.0.94 · Linux · moteur web "), std::string::npos) << shown;

  shell->run_exit_sequence();
  runtime.stop_and_join();
  shell.reset();
}

// With a slow or silent name server the Overlay page showed the first candidate host's links for
// seconds after a start, and « Copier » copied them; the check then settled on 127.0.0.1 and the
// pasted link was dead. In the shell's engine: while the host is not chosen the keyboard card
// shows and copies no link and says it is being prepared, its preview playing; once the names
// answer, the chosen host's link.
TEST(ShellEndToEnd, TheOverlayPageGivesNoLinkBeforeItsHostIsChosen) {
  TempDir dir;
  testing::WebStorageSettles web_storage(dir.path());  // goes after the shell
  async::Runtime runtime;
  async::CancellationToken token;
  ShellOptions options;
  options.runtime = &runtime;
  options.token = token;
  options.web_data_dir = dir / "web";
  options.memory_http_cache_for_testing = true;
  auto shell = std::make_unique<Shell>(std::move(options));
  SetupEnv env = test_env(dir, runtime, shell->ui_events());
  env.overlay_port = trovalen::testing::unused_loopback_port();
  auto answer = std::make_shared<std::atomic<bool>>(false);
  testing::resolve_link_names_once_answered(env.test_overrides, answer, token);
  ASSERT_TRUE(shell->setup(env));
  QWebEnginePage* page = shell->window("main")->page();
  ASSERT_TRUE(wait_until([&] { return run_js(page, "!!document.querySelector('.page h1')").toBool(); }));
  run_js(page, "document.querySelector('#sidebar [data-page=\"overlay\"]').click()");
  // The card's link, what its field says, whether its copy is off, and its preview's address (the
  // link code written CODE).
  const char* card =
      "(() => { const f = document.querySelector('.ov-kb-card .ov-link-field');"
      " const c = document.querySelector('.ov-kb-card .ov-copy');"
      " const p = document.querySelector('.ov-kb-card iframe');"
      " const code = (t) => t.replace(/\\/k\\/[0-9a-f]{40}\\//, '/k/CODE/');"
      " return f && c ? [code(f.value), f.placeholder, c.disabled, p ? code(p.getAttribute('src')) : ''].join('|')"
      " : ''; })()";
  const std::string port = std::to_string(*env.overlay_port);
  const std::string code = "CODE";
  const std::string pending =
      "|Lien en préparation : l'app choisit son adresse (quelques secondes)…|true|http://127.0.0.1:" + port + "/k/" +
      code + "/o/kb";
  ASSERT_TRUE(wait_until([&] { return run_js(page, card).toString().toStdString() == pending; }))
      << run_js(page, card).toString().toStdString();
  answer->store(true);
  const std::string chosen =
      "http://localtest.me:" + port + "/k/" + code + "/o/kb||false|http://127.0.0.1:" + port + "/k/" + code + "/o/kb";
  ASSERT_TRUE(wait_until([&] { return run_js(page, card).toString().toStdString() == chosen; }))
      << run_js(page, card).toString().toStdString();

  shell->run_exit_sequence();
  runtime.stop_and_join();
  shell.reset();
}

TEST(ShellEndToEnd, PagesMountReachTheBackEndHearItsEventsAndFollowTheWindowRules) {
  TempDir dir;
  testing::WebStorageSettles web_storage(dir.path());  // goes after the shell
  async::Runtime runtime;
  async::CancellationToken token;
  LogCapture logs;
  Console console;

  ShellOptions options;
  options.runtime = &runtime;
  options.token = token;
  options.web_data_dir = dir / "web";
  options.memory_http_cache_for_testing = true;
  options.notification_area = true;  // the tray's entries are chosen below as a click would
  auto shell = std::make_unique<Shell>(std::move(options));
  shell->set_console_listener_for_testing(
      [&](const std::string& label, const QString& line) { console.lines.emplace_back(label, line.toStdString()); });
  std::vector<std::string> errors;
  shell->set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  ASSERT_TRUE(shell->setup(test_env(dir, runtime, shell->ui_events())));

  ShellWindow* main = shell->window("main");
  ASSERT_NE(main, nullptr);
  QWebEnginePage* page = main->page();
  ASSERT_TRUE(wait_until([&] { return run_js(page, "typeof window.__TROVALEN__").toString() == "object"; }))
      << "the shell client did not start in the main page";
  EXPECT_EQ(run_js(page, "document.title").toString(), "Trovalen ZEZA");
  EXPECT_EQ(run_js(page, "location.href").toString(), "trovalen://localhost/index.html");

  // Every page of the main window mounts, against the real back end, without a console error
  // (an uncaught exception, a refused load, a policy violation).
  ASSERT_TRUE(wait_until([&] { return run_js(page, "!!document.querySelector('.page h1')").toBool(); }))
      << "the home page did not mount";
  EXPECT_EQ(run_js(page, "document.querySelector('.page h1').textContent").toString(), "Accueil");
  const QStringList ids =
      run_js(page, "[...document.querySelectorAll('#sidebar [data-page]')].map(b => b.dataset.page)").toStringList();
  EXPECT_EQ(ids.size(), 16);
  for (const QString& id : ids) {
    run_js(page, "document.querySelector('#sidebar [data-page=\"" + id + "\"]').click()");
    EXPECT_TRUE(wait_until([&] {
      return run_js(page, "document.querySelector('.nav-item.active').dataset.page === '" + id +
                              "' && !!document.querySelector('.page-root > *')")
          .toBool();
    })) << id.toStdString();
  }
  run_js(page, "document.querySelector('#sidebar [data-page=\"accueil\"]').click()");
  wait_until([] { return false; }, 1500ms);  // the answers of the pages' commands arrive meanwhile
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

  // A simulated live through the real back end reaches the home page's activity, where the
  // gift's name stays text.
  ASSERT_TRUE(wait_until([&] { return run_js(page, "!!document.querySelector('.home-activity')").toBool(); }));
  run_js(page,
         "window.__TROVALEN__.invoke('simulate_zeza', {giftName: '<img src=x onerror=window.__xss=1>', giftId: 5655, "
         "groupId: 0, gapMs: 10, events: 2, diamonds: 1, countEach: 1,"
         " streakable: false, finishedEach: true}).catch(e => console.log('simulate:' + e));");
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelectorAll('.home-activity-item.kind-gift').length").toInt() == 2;
  })) << console.find("main", "simulate:").value_or("");
  EXPECT_EQ(run_js(page, "document.querySelector('.home-activity-item.kind-gift .home-activity-text').textContent")
                .toString(),
            "SimViewer a envoyé 1 × <img src=x onerror=window.__xss=1> (1 diamant)");
  EXPECT_EQ(run_js(page, "String(window.__xss) + document.querySelectorAll('img[src=x]').length").toString(),
            "undefined0");

  // A command through the bridge, with its JSON result; a failure as its French sentence.
  run_js(page,
         "window.__TROVALEN__.invoke('get_settings', {}).then(r => console.log('settings:' + JSON.stringify(r)),"
         " e => console.log('settings-error:' + e));"
         "window.__TROVALEN__.invoke('no_such_command').catch(e => console.log('unknown:' + e));"
         "window.__TROVALEN__.version().then(v => console.log('version:' + v));"
         "window.__TROVALEN__.startDragging().catch(e => console.log('drag:' + e));");
  auto settings = console.wait("main", "settings:");
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, R"({"tiktok_username":null,"sounds_muted":false,"sound_output_device":null,"auto_connect":true,)"
                       R"("close_to_tray":true,"tests_on_pages":true,"system":"linux"})");
  EXPECT_EQ(console.wait("main", "unknown:"), "Commande inconnue : no_such_command");
  EXPECT_EQ(console.wait("main", "version:"), "1.0.94");

  // This build carries no update-signing key: an update check said to check the connection. The
  // shell answers that the build cannot update itself, and the settings page says so.
  run_js(page,
         "window.__TROVALEN__.checkUpdate().then(r => console.log('update:' + JSON.stringify(r)),"
         " e => console.log('update:failed ' + e));");
  EXPECT_EQ(console.wait("main", "update:"), R"({"unavailable":"not_configured"})");
  run_js(page, "document.querySelector('#sidebar [data-page=\"parametres\"]').click()");
  EXPECT_TRUE(wait_until([&] {
    return run_js(page, "(document.querySelector('#updates-card') || {}).textContent || ''")
        .toString()
        .contains(QString::fromUtf8("Cette version ne peut pas se mettre à jour toute seule"));
  })) << run_js(page, "(document.querySelector('#updates-card') || {}).textContent || ''").toString().toStdString();
  // The check button keeps the keyboard's focus through a check in this engine too: it is marked
  // unusable while the check runs, not disabled (a disabled button loses the focus).
  run_js(page,
         "window.__checkStates = []; const b = document.querySelector('#updates-card .btn-secondary');"
         " new MutationObserver(() => window.__checkStates.push(b.getAttribute('aria-disabled')))"
         ".observe(b, {attributes: true, attributeFilter: ['aria-disabled']}); b.focus(); b.click();");
  EXPECT_TRUE(wait_until([&] {
    return run_js(page, "window.__checkStates.includes('true') && window.__checkStates.at(-1) === null").toBool();
  })) << run_js(page, "JSON.stringify(window.__checkStates)").toString().toStdString();
  EXPECT_TRUE(
      run_js(page, "document.activeElement === document.querySelector('#updates-card .btn-secondary')").toBool());
  run_js(page, "document.querySelector('#sidebar [data-page=\"accueil\"]').click()");
  EXPECT_EQ(console.wait("main", "drag:"), "Opération « window:start_dragging » non autorisée dans cette fenêtre.");

  // An event pushed from a back-end thread reaches the listening page.
  run_js(
      page,
      "window.__TROVALEN__.listen('test_ping', e => console.log('event:' + e.event + ' ' + JSON.stringify(e.payload)))"
      ".then(() => console.log('listening:'));");
  ASSERT_TRUE(console.wait("main", "listening:"));
  std::thread([&] { ASSERT_TRUE(shell->ui_events().emit("test_ping", boost::json::object{{"n", 7}})); }).join();
  EXPECT_EQ(console.wait("main", "event:"), R"(test_ping {"n":7})");

  // The main window keeps to the application's pages.
  run_js(page, "location.href = 'https://example.com/private?token=1';");
  ASSERT_TRUE(
      wait_until([&] { return !logs.find(spdlog::level::warn, "navigation refusée hors de l'app : ").empty(); }));
  EXPECT_EQ(logs.find(spdlog::level::warn, "navigation refusée hors de l'app : ")[0].message,
            "navigation refusée hors de l'app : https://example.com");
  EXPECT_EQ(run_js(page, "location.href").toString(), "trovalen://localhost/index.html");
  // A page of the overlay server, top-level in a window that may show it, sees the channel but
  // gets neither commands nor events.
  {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    std::string lib = library.readAll().toStdString();
    trovalen::testing::FakeHttpServer server;
    server.route("GET", "/qwebchannel.js", [lib](const trovalen::testing::FakeHttpRequest&) {
      return trovalen::testing::FakeHttpResponse::text(lib, 200, "text/javascript");
    });
    server.route("GET", "/k/" + std::string(40, 'a') + "/o/w/ecran-page.html",
                 [](const trovalen::testing::FakeHttpRequest&) {
                   return trovalen::testing::FakeHttpResponse::text(
                       "<!doctype html><script src=\"/qwebchannel.js\"></script><script>"
                       "new QWebChannel(qt.webChannelTransport, ch => { const b = ch.objects.trovalen;"
                       " b.reply.connect((id, ok, text) => console.log('reply:' + id + ':' + ok + ':' + text));"
                       " b.pushed.connect((name) => console.log('pushed:' + name));"
                       " b.shell(1, 'd', 'event:listen', JSON.stringify({event: 'test_ping'}));"
                       " b.invoke(2, 'd', 'get_settings', '{}'); });"
                       "</script>",
                       200, "text/html");
                 });
    shell->guard().set_overlay_port(server.port());
    // The display window may hold the overlay server's screen pages: such a page, not one of the
    // application's, reaches no command and hears no event.
    ShellPage overlay(shell->profile(), "irl-display", shell.get());
    overlay.load(QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) + "/k/" +
                                             std::string(40, 'a') + "/o/w/ecran-page.html")));
    const std::string refused = R"("Refusé : cette page n'appartient pas à l'application.")";
    EXPECT_EQ(console.wait("irl-display", "reply:1:"), "false:" + refused);
    EXPECT_EQ(console.wait("irl-display", "reply:2:"), "false:" + refused);
    EXPECT_FALSE(
        logs.find(spdlog::level::warn, "commande get_settings refusé : page hors de l'app (http://127.0.0.1)").empty());
    ASSERT_TRUE(shell->ui_events().emit("test_ping", nullptr));
    ASSERT_TRUE(console.wait("main", "event:test_ping null")) << "the application's page still hears it";
    EXPECT_EQ(console.count("irl-display", "pushed:"), 0u);
  }

  // about:blank comes without a navigation request: it is refused all the same, and the page with
  // its bridge comes back.
  run_js(page, "location.href = 'about:blank';");
  ASSERT_TRUE(
      wait_until([&] { return !logs.find(spdlog::level::warn, "navigation refusée hors de l'app : about:").empty(); }));
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "location.href").toString() == "trovalen://localhost/index.html" &&
           run_js(page, "typeof window.__TROVALEN__").toString() == "object";
  }));

  // Closing the main window hides it to the tray at once: its notice goes where the streamer looks
  // then, never to the page being hidden (here no tray icon nor notification service carries it,
  // so it is not taken as said; the notices' cases look at it).
  ASSERT_TRUE(wait_until([&] { return main->isVisible(); }));
  main->close();
  EXPECT_FALSE(main->isVisible());
  EXPECT_FALSE(shell->state()->settings->snapshot().tray_notice_shown);
  // The tray's first entry brings it back.
  shell->tray_entry_chosen("tray-open");
  EXPECT_TRUE(main->isVisible());
  main->close();
  EXPECT_FALSE(main->isVisible()) << "later closes hide at once";
  // The page's drawing follows the window at once, from the hide and show themselves (nothing
  // polls the window).
  EXPECT_FALSE(main->page()->isVisible()) << "a hidden window's page is paused at once";
  shell->tray_activated(TrayActivation::left_click);
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(main->page()->isVisible()) << "shown again, drawn again";
  main->showMinimized();
  EXPECT_TRUE(wait_until([&] { return !main->page()->isVisible(); })) << "minimised: paused";
  shell->tray_activated(TrayActivation::left_click);
  EXPECT_TRUE(wait_until([&] { return main->page()->isVisible(); })) << "restored: drawn";
  EXPECT_EQ(shell->window("main"), main);

  // With close-to-tray off and another window open, closing the main window destroys it, and
  // the tray's first entry makes a new one. (The floating dock would go with the main window: it
  // closes as at the exit.)
  ASSERT_TRUE(shell->state()->settings->update([](AppSettings& s) { s.close_to_tray = false; }));
  ASSERT_NE(shell->open_window("irl-display", "/float.html"), nullptr);
  // From inside the event loop, as a click on the close button comes.
  QTimer::singleShot(0, main, [main] { main->close(); });
  ASSERT_TRUE(wait_until([&] { return shell->window("main") == nullptr; }));
  shell->tray_entry_chosen("tray-open");
  ShellWindow* again = shell->window("main");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isVisible());
  EXPECT_TRUE(wait_until([&] { return run_js(again->page(), "typeof window.__TROVALEN__").toString() == "object"; }));

  // The tray's "Quitter": the windows go, and the exit sequence cancels the shared token.
  ASSERT_NE(shell->tray_menu(), nullptr);
  EXPECT_EQ(shell->tray_menu()->find("tray-status")->text, "Connexion au live : déconnecté");
  shell->tray_entry_chosen("tray-quit");
  EXPECT_FALSE(again->isVisible());
  EXPECT_FALSE(token.is_cancelled());
  shell->run_exit_sequence();
  EXPECT_TRUE(token.is_cancelled());
  runtime.stop_and_join();
  shell.reset();
}

// --- The program itself ---

constexpr std::uintmax_t kLogRotateLimitForTest = 5'242'880;

// The user a start runs as when a folder's rights must bind it (root meets no refusal).
constexpr uid_t kNobody = 65534;

// A start of the program, with an overlay port of its own (the default one may be held by another
// program of this machine, or by another test's). It ends with the test, whatever its result.
struct Child {
  pid_t pid = -1;
  std::uint16_t overlay_port = 0;
  std::unique_ptr<trovalen::testing::ChildGroupGuard> guard;
};

// How a start is made, beyond its name.
struct StartAs {
  std::string roaming = "Roaming";
  // Its runtime folder (XDG_RUNTIME_DIR): `dir`/run by default, none with `no_runtime`.
  std::optional<fs::path> runtime;
  bool no_runtime = false;
  // Its temporary folder (TMPDIR): by default `dir` once a runtime folder is named or none is,
  // so that what Qt makes in the place of a runtime folder that is no use (runtime-<user>) goes
  // with the test's folder; else the test's own.
  std::optional<fs::path> tmpdir;
  // Run as the user nobody (a test run as root meets no folder's refusal), the program file
  // opened before the user changes (the checkout may be closed to that user).
  bool as_nobody = false;
};

Child start_app(const TempDir& dir, const std::string& name, const StartAs& as = {}) {
  Child c;
  c.overlay_port = trovalen::testing::unused_loopback_port();
  const std::string overlay_port = std::to_string(c.overlay_port);
  c.pid = trovalen::testing::fork_ending_with_the_test();
  if (c.pid == 0) {
    setenv("TROVALEN_OVERLAY_PORT", overlay_port.c_str(), 1);
    setenv("HOME", dir.path().c_str(), 1);
    setenv("APPDATA", (dir / as.roaming).c_str(), 1);
    setenv("LOCALAPPDATA", (dir / "Local").c_str(), 1);
    setenv("USERPROFILE", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    if (as.no_runtime) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", as.runtime.value_or(dir / "run").c_str(), 1);
    }
    if (as.tmpdir) {
      setenv("TMPDIR", as.tmpdir->c_str(), 1);
    } else if (as.runtime || as.no_runtime) {
      setenv("TMPDIR", dir.path().c_str(), 1);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("SPDLOG_LEVEL");
    int out = open((dir / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    const int program = open(TROVALEN_APP_PATH, O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(126);
    if (as.as_nobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    char* const args[] = {const_cast<char*>(TROVALEN_APP_PATH), nullptr};
    fexecve(program, args, environ);
    _exit(127);
  }
  c.guard = std::make_unique<trovalen::testing::ChildGroupGuard>(c.pid);
  return c;
}

bool wait_for_text(const fs::path& path, const std::string& text, std::chrono::seconds limit = 120s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path) && read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The exit status, or nothing when the process is still running at the limit (it is then killed).
std::optional<int> wait_exit(const Child& c, std::chrono::seconds limit = 120s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) {
      c.guard->reaped();
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  c.guard->end();  // the program and its web engine
  return std::nullopt;
}

TEST(AppProcess, ASecondStartHandsOverAndSigtermEndsTheFirstCleanly) {
  TempDir dir;
  fs::create_directories(dir / "run");
  chmod((dir / "run").c_str(), 0700);
  fs::path log = dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log";

  Child first = start_app(dir, "first");
  ASSERT_TRUE(wait_for_text(log, "Trovalen ZEZA ready; overlays on "))
      << (fs::exists(log) ? read_file(log) : "") << read_file(dir / "first.err");
  // The log has grown past the rotation size meanwhile: a second start must not move it from
  // under the running instance.
  {
    std::ofstream grow(log, std::ios::app);
    grow << std::string(6 * 1024 * 1024, 'x') << '\n';
  }
  Child second = start_app(dir, "second");
  auto second_status = wait_exit(second);
  ASSERT_TRUE(second_status) << "the second start did not end";
  EXPECT_EQ(*second_status, 0);
  EXPECT_TRUE(wait_for_text(log, "nouveau lancement : la fenêtre principale est ramenée", 30s)) << read_file(log);
  EXPECT_FALSE(fs::exists(log.parent_path() / "trovalen.old.log")) << "the running instance's log stayed in place";

  // One instance per session, whatever the data folder.
  Child third = start_app(dir, "third", {.roaming = "OtherRoaming"});
  auto third_status = wait_exit(third);
  ASSERT_TRUE(third_status) << "the start with another data folder did not end";
  EXPECT_EQ(*third_status, 0);
  EXPECT_FALSE(fs::exists(dir / "OtherRoaming" / "com.trovalen.zeza" / "settings.json"))
      << "it built no back end of its own";

  kill(first.pid, SIGTERM);
  auto first_status = wait_exit(first);
  ASSERT_TRUE(first_status) << "SIGTERM did not end the program";
  EXPECT_EQ(*first_status, 0) << read_file(dir / "first.err");

  std::string text = read_file(log);
  EXPECT_NE(text.find(" WARN trovalen_app: aucun affichage (DISPLAY et WAYLAND_DISPLAY absents) : fenêtres hors écran"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Trovalen ZEZA tourne déjà : sa fenêtre principale est ramenée"), std::string::npos);
  EXPECT_NE(text.find("INFO trovalen_app: signal SIGTERM reçu"), std::string::npos);
  EXPECT_EQ(text.find("ready; overlays on "), text.rfind("ready; overlays on "))
      << "the second start built no back end";
  EXPECT_EQ(read_file(dir / "first.out"), "") << "with a log file nothing goes to standard output";

  // The next start is the only instance: the large log moves aside and a fresh one begins.
  Child next = start_app(dir, "next");
  ASSERT_TRUE(wait_for_text(log.parent_path() / "trovalen.old.log", "nouveau lancement"));
  ASSERT_TRUE(wait_for_text(log, "Trovalen ZEZA ready; overlays on "));
  EXPECT_LT(fs::file_size(log), kLogRotateLimitForTest);
  kill(next.pid, SIGTERM);
  EXPECT_EQ(wait_exit(next), 0);
}

// The user a start of these cases runs as: nobody when the test runs as root (whose rights meet no
// folder's refusal, and so that the test itself can be the other account), else the test's user.
uid_t streamer_uid() { return geteuid() == 0 ? kNobody : getuid(); }

// Gives `path` to the user the start runs as (it is the test's own already when it is not root).
void give_to_streamer(const fs::path& path) {
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}

// A test's folder the streamer reaches, with its data, local and configuration folders its own.
void open_to_streamer(const TempDir& dir,
                      const std::vector<std::string>& own = {"Roaming", "Local", "config", "data", "cache"}) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  for (const std::string& name : own) {
    fs::create_directories(dir / name);
    give_to_streamer(dir / name);
  }
}

// A temporary folder shared by every account (mode 1777, as /tmp), whose channel's own folder fits
// a socket's path whatever the tests' temporary folder (the room the test runs keep below theirs is
// that of a runtime folder in a test's folder).
struct SharedTemporaryFolder {
  static fs::path parent() {
    const fs::path given = fs::temp_directory_path();
    const std::size_t room =
        std::string_view("/trovalen-test-XXXXXX/trovalen-zeza-4294967295/trovalen-zeza.sock").size();
    return given.string().size() + room <= 106 ? given : fs::path("/tmp");
  }
  TempDir dir{parent()};
  SharedTemporaryFolder() {
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  }
  const fs::path& path() const { return dir.path(); }
  // The channel's own folder there for the user `uid`.
  fs::path place(uid_t uid) const { return dir / ("trovalen-zeza-" + std::to_string(uid)); }
};

// Whether a server takes connections on 127.0.0.1:`port` now.
bool accepts(std::uint16_t port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

// What the start logged, once its log file is there.
std::string log_of(const TempDir& dir, const std::string& roaming = "Roaming") {
  const fs::path log = dir / roaming / "com.trovalen.zeza" / "logs" / "trovalen.log";
  return fs::exists(log) ? read_file(log) : "";
}

// A runtime folder that no longer exists (a terminal kept after the session ended), a file in its
// place or one closed to the user (su keeping the first user's /run/user/…) ended every start with
// status 1, though the program could run without it. It now counts as none: the channel is a
// folder of the user's own in the temporary folder, the log says why, and the start runs.
TEST(AppProcess, AStartWhoseRuntimeFolderIsUnfitRunsWithTheChannelInItsOwnFolder) {
  struct Case {
    const char* name;
    // Leaves the runtime folder as the case has it, under the test's `dir`; gives its path.
    std::function<fs::path(const TempDir& dir)> runtime;
    // Why the log says it is no use, the folder's path after `dir`.
    std::function<std::string(const fs::path& runtime)> said;
  };
  const Case cases[] = {
      // In a folder closed to the user, as /run/user is once the session has ended (Qt makes a
      // missing runtime folder where it can).
      {"a folder that does not exist",
       [](const TempDir& dir) {
         fs::create_directories(dir / "ended");
         fs::permissions(
             dir / "ended",
             fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
             fs::perm_options::replace);
         return dir / "ended" / "gone";
       },
       [](const fs::path& runtime) { return "le dossier " + runtime.string() + " n'existe pas"; }},
      {"a file in the folder's place",
       [](const TempDir& dir) {
         trovalen::testing::write_file(dir / "run", "pas un dossier");
         return dir / "run";
       },
       [](const fs::path& runtime) { return runtime.string() + " n'est pas un dossier"; }},
      {"a folder closed to its user",
       [](const TempDir& dir) {
         fs::create_directories(dir / "run");
         give_to_streamer(dir / "run");
         fs::permissions(dir / "run", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
         return dir / "run";
       },
       [](const fs::path& runtime) { return "le dossier " + runtime.string() + " ne t'est pas ouvert en écriture"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    open_to_streamer(dir);
    SharedTemporaryFolder tmp;
    const fs::path runtime = c.runtime(dir);
    Child start = start_app(dir, "start", {.runtime = runtime, .tmpdir = tmp.path(), .as_nobody = geteuid() == 0});
    const bool ready = wait_for_text(dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log",
                                     "Trovalen ZEZA ready; overlays on ");
    ASSERT_TRUE(ready) << log_of(dir) << read_file(dir / "start.err");
    EXPECT_TRUE(accepts(start.overlay_port)) << "the overlays are served";
    const fs::path place = tmp.place(streamer_uid());
    EXPECT_NE(log_of(dir).find(" WARN trovalen_app: dossier d'exécution (XDG_RUNTIME_DIR) inutilisable : " +
                               c.said(runtime) + " ; Trovalen ZEZA vérifie s'il tourne déjà dans " + place.string()),
              std::string::npos)
        << log_of(dir);
    struct stat info {};
    ASSERT_EQ(lstat(place.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "closed to every other account";
    EXPECT_EQ(info.st_uid, streamer_uid());
    EXPECT_TRUE(fs::is_socket(place / "trovalen-zeza.sock"));
    kill(start.pid, SIGTERM);
    EXPECT_EQ(wait_exit(start), 0) << read_file(dir / "start.err");
    std::error_code ignored;  // what the test's folder removal needs
    if (fs::is_directory(runtime, ignored)) fs::permissions(runtime, fs::perms::owner_all, ignored);
  }
}

// Without a runtime folder the channel was the bare name trovalen-zeza-<uid> in the shared
// temporary folder, where any account can be first: now it is a folder of the user's own there.
// The start runs, a second start hands over to it with status 0, and a channel an earlier version
// left at that name (a socket of the user's own that nobody answers on) is no hindrance.
TEST(AppProcess, WithoutARuntimeFolderTheChannelIsAFolderOfTheUsersOwnAndASecondStartHandsOver) {
  TempDir dir;
  open_to_streamer(dir);
  SharedTemporaryFolder tmp;
  const fs::path place = tmp.place(streamer_uid());
  {
    const int left = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, place.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(left);
    give_to_streamer(place);
  }
  const StartAs as{.no_runtime = true, .tmpdir = tmp.path(), .as_nobody = geteuid() == 0};
  Child first = start_app(dir, "first", as);
  const fs::path log = dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log";
  ASSERT_TRUE(wait_for_text(log, "Trovalen ZEZA ready; overlays on ")) << log_of(dir) << read_file(dir / "first.err");
  EXPECT_TRUE(accepts(first.overlay_port)) << "the overlays are served";
  struct stat info {};
  ASSERT_EQ(lstat(place.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << "the earlier version's socket made room for the folder";
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, streamer_uid());
  EXPECT_EQ(log_of(dir).find("dossier d'exécution"), std::string::npos)
      << "no runtime folder named, nothing said of it";

  Child second = start_app(dir, "second", as);
  const auto second_status = wait_exit(second);
  ASSERT_TRUE(second_status) << "the second start did not end";
  EXPECT_EQ(*second_status, 0) << read_file(dir / "second.err");
  EXPECT_TRUE(wait_for_text(log, "nouveau lancement : la fenêtre principale est ramenée", 30s)) << log_of(dir);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first), 0) << read_file(dir / "first.err");
  const std::string text = log_of(dir);
  EXPECT_EQ(text.find("ready; overlays on "), text.rfind("ready; overlays on ")) << "the second start built nothing";
}

// A program of another account at the channel's place: it listens at a socket of its own and
// answers « ok » to whatever it is sent, as a running instance would, and notes what it heard.
class ForeignListener {
 public:
  // `mode`: the socket's rights (0777: any account may connect).
  ForeignListener(const fs::path& path, mode_t mode) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 chmod(path.c_str(), mode) == 0 && listen(fd_, 8) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  ~ForeignListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  bool listening() const { return listening_; }
  int connections() const { return connections_; }
  std::string heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd one{fd_, POLLIN, 0};
      if (poll(&one, 1, 50) <= 0) continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      // What the caller says within a second, answered « ok » as an instance does.
      pollfd talk{client, POLLIN, 0};
      char buffer[256];
      if (poll(&talk, 1, 1000) > 0) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got > 0) {
          std::lock_guard lock(mutex_);
          heard_.append(buffer, static_cast<std::size_t>(got));
        }
      }
      (void)!send(client, "ok\n", 3, MSG_NOSIGNAL);
      close(client);
    }
  }

  fs::path path_;
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::string heard_;
  std::thread thread_;
};

// An earlier version's instance of the same user, still running at the channel's old name (the
// bare socket trovalen-zeza-<uid> in the temporary folder), keeps the window: the start hands over
// to it rather than run beside it on the same data.
TEST(AppProcess, AStartHandsOverToAnEarlierVersionStillRunningAtTheOldName) {
  TempDir dir;
  open_to_streamer(dir);
  SharedTemporaryFolder tmp;
  const fs::path place = tmp.place(streamer_uid());
  const fs::path heard = tmp.path() / "heard";
  // The earlier version, as the streamer: it listens at the old name, answers « ok » as an
  // instance does, and writes what it heard. System calls alone in the forked child (the test's
  // other threads may hold the allocator's locks).
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, place.c_str(), sizeof address.sun_path - 1);
  const std::string heard_path = heard.string();
  const pid_t earlier = trovalen::testing::fork_ending_with_the_test();
  if (earlier == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
      _exit(126);
    for (;;) {
      const int client = accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[64];
      const ssize_t got = read(client, buffer, sizeof buffer);
      (void)!send(client, "ok\n", 3, MSG_NOSIGNAL);
      close(client);
      const int out = open(heard_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (got > 0) (void)!write(out, buffer, static_cast<std::size_t>(got));
      close(out);
    }
  }
  trovalen::testing::ChildGroupGuard earlier_guard(earlier);
  ASSERT_TRUE(wait_until([&] { return fs::is_socket(place); }, 30s));
  Child start = start_app(dir, "start", {.no_runtime = true, .tmpdir = tmp.path(), .as_nobody = geteuid() == 0});
  const auto status = wait_exit(start);
  ASSERT_TRUE(status) << "the start did not end";
  EXPECT_EQ(*status, 0) << read_file(dir / "start.err");
  ASSERT_TRUE(wait_until([&] { return fs::exists(heard) && !read_file(heard).empty(); }, 30s));
  EXPECT_EQ(read_file(heard), "activate\n");
  EXPECT_TRUE(fs::is_socket(place)) << "the running one's channel stays";
  EXPECT_NE(log_of(dir).find("Trovalen ZEZA tourne déjà : sa fenêtre principale est ramenée"), std::string::npos)
      << log_of(dir);
}

// Another local account (uids are public) listening first at the channel's name received the
// streamer's « activate », answered « ok », and the start ended at once with status 0 and no
// window; its plain file there gave status 1 and Qt's « QLocalServer::listen: Unknown error 1 ».
// The test is the other account (root) and the streamer is nobody, with no runtime folder and a
// temporary folder every account shares: the start tells the other account nothing and says, in
// French, which account holds its place.
TEST(AppProcess, AnotherAccountAtTheChannelsPlaceGetsNothingAndTheStartSaysWhoHoldsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "two accounts to play: run as root";
  struct Case {
    const char* name;
    // Leaves what the other account put at `place`, the streamer's own folder's path.
    std::function<void(const fs::path& place, std::optional<ForeignListener>& listener)> leave;
    // What the start says, after « Trovalen ZEZA ne peut pas démarrer : ».
    std::function<std::string(const fs::path& place)> said;
    bool connected;  // the start reached the listener, to learn whose it is
  };
  const auto place_taken = [](const fs::path& place) {
    return "le compte « root » a pris " + place.string() +
           ", l'endroit où Trovalen ZEZA vérifie s'il tourne déjà pour ton compte. Sans cet endroit, deux lancements "
           "écriraient sur les mêmes données. Demande à l'administrateur de ce PC de retirer " +
           place.string() + ", ou démarre Trovalen ZEZA depuis ta session de bureau.";
  };
  const Case cases[] = {
      {"a program listening at its name",
       [](const fs::path& place, std::optional<ForeignListener>& listener) { listener.emplace(place, 0777); },
       place_taken, false},
      {"a plain file at its name",
       [](const fs::path& place, std::optional<ForeignListener>&) { trovalen::testing::write_file(place, ""); },
       place_taken, false},
      {"a folder at its name",
       [](const fs::path& place, std::optional<ForeignListener>&) {
         fs::create_directory(place);
         fs::permissions(place, fs::perms::all, fs::perm_options::replace);
       },
       place_taken, false},
      // Only root can write in the streamer's own folder.
      {"a program answering in the streamer's own folder",
       [](const fs::path& place, std::optional<ForeignListener>& listener) {
         fs::create_directory(place);
         fs::permissions(place, fs::perms::owner_all, fs::perm_options::replace);
         give_to_streamer(place);
         listener.emplace(place / "trovalen-zeza.sock", 0777);
       },
       [](const fs::path& place) {
         return "un programme du compte « root » répond sur " + (place / "trovalen-zeza.sock").string() +
                ", l'endroit où Trovalen ZEZA vérifie s'il tourne déjà pour ton compte ; Trovalen ZEZA ne lui a rien "
                "demandé. Ferme ce programme (ou demande-le à l'administrateur de ce PC), puis relance Trovalen ZEZA.";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    open_to_streamer(dir);
    SharedTemporaryFolder tmp;
    const fs::path place = tmp.place(kNobody);
    std::optional<ForeignListener> listener;
    c.leave(place, listener);
    if (listener) {
      ASSERT_TRUE(listener->listening());
    }
    Child start = start_app(dir, "start", {.no_runtime = true, .tmpdir = tmp.path(), .as_nobody = true});
    const auto status = wait_exit(start);
    ASSERT_TRUE(status) << "the start did not end: " << read_file(dir / "start.err") << log_of(dir);
    const std::string err = read_file(dir / "start.err");
    EXPECT_NE(*status, 125) << "the test could not take the user nobody";
    EXPECT_EQ(*status, 1) << err;
    const std::string said = "Trovalen ZEZA ne peut pas démarrer : " + c.said(place);
    EXPECT_NE(err.find(said + "\n"), std::string::npos) << err;
    for (const char* qt : {"QLocalServer", "Unknown error", "tourne déjà :"}) {
      EXPECT_EQ(err.find(qt), std::string::npos) << err;
    }
    const std::string log = log_of(dir);
    EXPECT_NE(log.find(" ERROR trovalen_app: " + said), std::string::npos) << log;
    EXPECT_EQ(log.find("ready; overlays on "), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "Roaming" / "com.trovalen.zeza" / "settings.json")) << "it built no back end";
    if (listener) {
      EXPECT_EQ(listener->connections(), c.connected ? 1 : 0);
      EXPECT_EQ(listener->heard(), "") << "the other account is asked nothing";
    }
  }
}

// A start that reaches no running instance and can make no channel (its temporary folder missing,
// closed to its user, or too long a path for a socket in it) could not tell whether another start
// runs beside it on the same data, nor could a later start find it. It builds nothing, says why
// in the streamer's words (never Qt's) on its error output and in its log, and ends with status 1.
TEST(AppProcess, AStartThatCanMakeNoChannelSaysWhyAndBuildsNothing) {
  struct Case {
    const char* name;
    // Leaves the temporary folder as the case has it, under `near`; gives its path.
    std::function<fs::path(const TempDir& near)> tmpdir;
    // The cause, with the folder's path.
    std::function<std::string(const fs::path& tmpdir)> cause;
  };
  const Case cases[] = {
      {"a temporary folder that does not exist", [](const TempDir& near) { return near / "gone"; },
       [](const fs::path& tmpdir) { return "le dossier temporaire " + tmpdir.string() + " n'existe pas"; }},
      {"a temporary folder closed to its user",
       [](const TempDir& near) {
         fs::create_directories(near / "tmp");
         give_to_streamer(near / "tmp");
         fs::permissions(near / "tmp", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
         return near / "tmp";
       },
       [](const fs::path& tmpdir) {
         return "le dossier temporaire " + tmpdir.string() + " ne t'est pas ouvert en écriture";
       }},
      {"a temporary folder too long for a socket",
       [](const TempDir& near) {
         fs::create_directories(near / std::string(100, 'x'));
         return near / std::string(100, 'x');
       },
       [](const fs::path& tmpdir) {
         const std::string socket =
             (tmpdir / ("trovalen-zeza-" + std::to_string(streamer_uid())) / "trovalen-zeza.sock").string();
         return "le chemin " + socket + " aurait " + std::to_string(socket.size()) + " octets, 106 au plus";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    open_to_streamer(dir);
    // The cause said is the case's, not a path too long, whatever the tests' temporary folder.
    TempDir near(SharedTemporaryFolder::parent());
    fs::permissions(near.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    const fs::path tmpdir = c.tmpdir(near);
    Child start = start_app(dir, "start", {.no_runtime = true, .tmpdir = tmpdir, .as_nobody = geteuid() == 0});
    const auto status = wait_exit(start);
    std::error_code ignored;  // what the test's folder removal needs
    if (fs::is_directory(tmpdir, ignored)) fs::permissions(tmpdir, fs::perms::owner_all, ignored);
    ASSERT_TRUE(status) << "the start did not end: " << read_file(dir / "start.err") << log_of(dir);
    const std::string err = read_file(dir / "start.err");
    EXPECT_NE(*status, 125) << "the test could not take the user nobody";
    EXPECT_EQ(*status, 1) << err;
    const std::string said = "Trovalen ZEZA ne peut pas démarrer : il ne peut pas savoir s'il tourne déjà (" +
                             c.cause(tmpdir) +
                             "). Sans cela, deux lancements écriraient sur les mêmes données. Vérifie ton dossier "
                             "temporaire (TMPDIR).";
    EXPECT_NE(err.find(said + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("QLocalServer"), std::string::npos) << err;
    const std::string log = log_of(dir);
    EXPECT_NE(log.find(" ERROR trovalen_app: " + said), std::string::npos) << log;
    EXPECT_EQ(log.find("ready; overlays on "), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "Roaming" / "com.trovalen.zeza" / "settings.json")) << "it built no back end";
  }
}

// --- One program per data folder ---

// How many times `text` is in `in`.
std::size_t occurrences(const std::string& in, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++count;
  return count;
}

// The single-instance channel is found only from a start of the same environment: while a program
// ran on a data folder, a second start of the same user on it with no runtime folder (sudo -u, a
// cron job, an ssh session), one that no longer exists (a terminal kept after its session) or
// another one ran a second program on the same stores (its overlay port taken, each one's saves
// erasing the other's). The data folder's lock now tells it: the second start hands over to the
// running one through the channel the lock file names, with status 0, having built nothing.
TEST(AppProcess, ASecondStartOnADataFolderInUseFromAnotherEnvironmentHandsOverToTheRunningOne) {
  TempDir dir;
  open_to_streamer(dir);
  SharedTemporaryFolder tmp;
  const auto own_folder = [&](const std::string& name) {
    fs::create_directories(dir / name);
    fs::permissions(dir / name, fs::perms::owner_all, fs::perm_options::replace);
    give_to_streamer(dir / name);
    return dir / name;
  };
  const bool as_nobody = geteuid() == 0;
  const fs::path runtime = own_folder("run1");
  Child first = start_app(dir, "first", {.runtime = runtime, .tmpdir = tmp.path(), .as_nobody = as_nobody});
  const fs::path log = dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log";
  ASSERT_TRUE(wait_for_text(log, "Trovalen ZEZA ready; overlays on ")) << log_of(dir) << read_file(dir / "first.err");
  // A folder closed to the user, as /run/user is once the session has ended.
  fs::create_directories(dir / "ended");
  fs::permissions(dir / "ended",
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  struct Case {
    const char* name;
    StartAs as;
  };
  const Case cases[] = {
      {"no runtime folder", {.no_runtime = true, .tmpdir = tmp.path(), .as_nobody = as_nobody}},
      {"a runtime folder that no longer exists",
       {.runtime = dir / "ended" / "gone", .tmpdir = tmp.path(), .as_nobody = as_nobody}},
      {"another runtime folder", {.runtime = own_folder("run2"), .tmpdir = tmp.path(), .as_nobody = as_nobody}},
  };
  std::size_t handed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child second = start_app(dir, "second", c.as);
    const auto status = wait_exit(second);
    ASSERT_TRUE(status) << "the second start did not end: " << log_of(dir);
    EXPECT_EQ(*status, 0) << read_file(dir / "second.err") << log_of(dir);
    ++handed;
    EXPECT_TRUE(wait_until(
        [&] { return occurrences(log_of(dir), "nouveau lancement : la fenêtre principale est ramenée") == handed; },
        30s))
        << log_of(dir);
    EXPECT_NE(log_of(dir).find("Trovalen ZEZA tourne déjà sur ce dossier de données (processus n° " +
                               std::to_string(first.pid) + ", canal " + (runtime / "trovalen-zeza.sock").string() +
                               ") : sa fenêtre principale est ramenée"),
              std::string::npos)
        << log_of(dir);
    EXPECT_EQ(read_file(dir / "second.err"), "");
  }
  EXPECT_TRUE(accepts(first.overlay_port)) << "the running one serves on";
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first), 0) << read_file(dir / "first.err");
  const std::string text = log_of(dir);
  EXPECT_EQ(occurrences(text, "overlays "), 1u) << "no second start built anything: " << text;
  EXPECT_EQ(text.find("occupé par un autre programme"), std::string::npos) << text;
  std::error_code ignored;  // what the test's folder removal needs
  fs::permissions(dir / "ended", fs::perms::owner_all, ignored);
}

// A start that finds the data folder held by a program whose window it cannot bring back ends with
// status 1, says so in French, and builds nothing: the running program's channel went with its
// session, or the channel its lock file names is answered by another account, which is asked
// nothing.
TEST(AppProcess, AStartOnADataFolderHeldByAProgramItCannotReachRefusesAndBuildsNothing) {
  struct Case {
    const char* name;
    // Makes the data folder held as the case has it; the process and channel the start should name.
    std::function<std::pair<std::int64_t, std::string>(const TempDir& dir, const SharedTemporaryFolder& tmp)> hold;
    // Why the window cannot be brought back, with the channel's path.
    std::function<std::string(const std::string& channel)> why;
    bool two_accounts = false;  // the test is the other account: run as root
  };
  // What holds the data folder in each case, kept until the case's end.
  std::optional<Child> program;
  std::optional<ForeignListener> listener;
  int held_file = -1;
  const bool as_nobody = geteuid() == 0;
  const Case cases[] = {
      {"a program whose channel went with its session",
       [&](const TempDir& dir, const SharedTemporaryFolder& tmp) -> std::pair<std::int64_t, std::string> {
         fs::create_directories(dir / "run1");
         fs::permissions(dir / "run1", fs::perms::owner_all, fs::perm_options::replace);
         give_to_streamer(dir / "run1");
         program.emplace(
             start_app(dir, "first", {.runtime = dir / "run1", .tmpdir = tmp.path(), .as_nobody = as_nobody}));
         const fs::path log = dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log";
         if (!wait_for_text(log, "Trovalen ZEZA ready; overlays on ")) ADD_FAILURE() << log_of(dir);
         const fs::path socket = dir / "run1" / "trovalen-zeza.sock";
         fs::remove(socket);
         return {program->pid, socket.string()};
       },
       [](const std::string& channel) { return "il ne répond pas sur " + channel; }},
      {"a channel another account answers on",
       [&](const TempDir& dir, const SharedTemporaryFolder& tmp) -> std::pair<std::int64_t, std::string> {
         const fs::path socket = tmp.path() / "foreign.sock";
         listener.emplace(socket, 0777);
         if (!listener->listening()) ADD_FAILURE() << "the other account's program could not listen";
         const fs::path lock = dir / "Roaming" / "com.trovalen.zeza" / "trovalen.lock";
         fs::create_directories(lock.parent_path());
         give_to_streamer(lock.parent_path());
         trovalen::testing::write_file(lock, "4242\n" + socket.string() + "\n");
         give_to_streamer(lock);
         held_file = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
         if (held_file < 0 || flock(held_file, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "the lock could not be held";
         return {4242, socket.string()};
       },
       [](const std::string& channel) {
         return "un programme du compte « root » répond sur " + channel + " ; rien ne lui a été demandé";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.two_accounts && geteuid() != 0) continue;
    TempDir dir;
    open_to_streamer(dir);
    SharedTemporaryFolder tmp;
    const auto [process, channel] = c.hold(dir, tmp);
    const std::string before = log_of(dir);
    Child start = start_app(dir, "start", {.no_runtime = true, .tmpdir = tmp.path(), .as_nobody = as_nobody});
    const auto status = wait_exit(start);
    ASSERT_TRUE(status) << "the start did not end: " << read_file(dir / "start.err") << log_of(dir);
    EXPECT_EQ(*status, 1) << read_file(dir / "start.err");
    const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
    const std::string said =
        "Trovalen ZEZA tourne déjà sur ce dossier de données (" + data.string() + ", processus n° " +
        std::to_string(process) +
        "), lancé depuis une autre session ou un autre environnement, et sa fenêtre ne peut pas être ramenée d'ici (" +
        c.why(channel) +
        "). Deux programmes écriraient sur les mêmes données : ce lancement s'arrête sans rien ouvrir. Retrouve "
        "Trovalen ZEZA là où il a été lancé (sa fenêtre, ou son icône près de l'horloge) ou ferme-le par « Quitter », "
        "puis relance-le.";
    EXPECT_EQ(read_file(dir / "start.err"), said + "\n");
    const std::string log = log_of(dir);
    EXPECT_NE(log.find(" ERROR trovalen_app: " + said), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "overlays "), occurrences(before, "overlays ")) << "it built nothing: " << log;
    if (!program) {
      EXPECT_FALSE(fs::exists(data / "settings.json")) << "it opened no store";
    }
    if (listener) {
      EXPECT_EQ(listener->connections(), 1) << "it reached the listener, to learn whose it is";
      EXPECT_EQ(listener->heard(), "") << "the other account is asked nothing";
    }
    if (program) {
      EXPECT_TRUE(accepts(program->overlay_port)) << "the running one serves on";
      kill(program->pid, SIGTERM);
      EXPECT_EQ(wait_exit(*program), 0);
      program.reset();
    }
    listener.reset();
    if (held_file >= 0) close(std::exchange(held_file, -1));
  }
}

// The lock is the system's while the program lives: a program killed (SIGKILL, a crash, memory run
// out) holds no later start back, whatever environment it comes from, and the lock file names the
// program that runs now.
TEST(AppProcess, AProgramKilledOnItsDataFolderHoldsNoLaterStart) {
  TempDir dir;
  open_to_streamer(dir);
  SharedTemporaryFolder tmp;
  fs::create_directories(dir / "run1");
  fs::permissions(dir / "run1", fs::perms::owner_all, fs::perm_options::replace);
  give_to_streamer(dir / "run1");
  const bool as_nobody = geteuid() == 0;
  const fs::path log = dir / "Roaming" / "com.trovalen.zeza" / "logs" / "trovalen.log";
  Child first = start_app(dir, "first", {.runtime = dir / "run1", .tmpdir = tmp.path(), .as_nobody = as_nobody});
  ASSERT_TRUE(wait_for_text(log, "Trovalen ZEZA ready; overlays on ")) << log_of(dir) << read_file(dir / "first.err");
  ASSERT_EQ(kill(first.pid, SIGKILL), 0);
  EXPECT_EQ(wait_exit(first), 128 + SIGKILL);
  first.guard->end();  // its web engine's processes, which hold nothing of it
  Child next = start_app(dir, "next", {.no_runtime = true, .tmpdir = tmp.path(), .as_nobody = as_nobody});
  ASSERT_TRUE(wait_until([&] { return occurrences(log_of(dir), "Trovalen ZEZA ready; overlays on ") == 2; }, 120s))
      << log_of(dir) << read_file(dir / "next.err");
  EXPECT_TRUE(accepts(next.overlay_port));
  EXPECT_EQ(read_file(dir / "Roaming" / "com.trovalen.zeza" / "trovalen.lock"),
            std::to_string(next.pid) + "\n" + (tmp.place(streamer_uid()) / "trovalen-zeza.sock").string() + "\n");
  kill(next.pid, SIGTERM);
  EXPECT_EQ(wait_exit(next), 0) << read_file(dir / "next.err");
}

}  // namespace
}  // namespace trovalen::shell
