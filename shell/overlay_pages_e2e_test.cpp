// Every overlay kind's previews in the application's own web engine, which is older than the
// browser of the pages' own tests: the real shell on the offscreen platform makes one overlay of
// each kind through the application's command, then one view of the shell's web profile opens each
// kind's preview links in turn (the frozen miniature, then the animated preview), as the
// application's preview does. Each page must draw its kind's demonstration with no script error,
// no refused load, no missing font and no breach of its content policy.
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace overlay_pages_e2e {
namespace {

using trovalen::testing::TempDir;

using testing::ProgramRun;
using testing::run_js;
using testing::wait_until;

// Each kind and an element only its demonstration draws (none for a media overlay: it shows
// nothing until a media is chosen and launched). A cannon's shots land and leave within moments:
// its volley's banner stays while the snapshot holds the volley.
struct OverlayPagesKind {
  const char* kind;
  const char* drawn;
};
constexpr OverlayPagesKind kOverlayPagesKinds[] = {
    {"alerts", ".alert .alert-who"},
    {"chat", ".chat-msg .chat-nick"},
    {"events", ".evt-row"},
    {"viewers", ".vw-value"},
    {"score", ".vc-value"},
    {"tap_card", ".vc-value"},
    {"id_card", ".vc-value"},
    {"leaderboard", ".lb-row"},
    {"goal_bar", ".goal .goal-value"},
    {"jar", ".jar .coin"},
    {"cannon", ".cn-banner, .cn-sky > *"},
    {"hearts", ".ht-sky > *"},
    {"media", nullptr},
    {"wheel",
     ".wheel[data-kind=\"wheel\"] svg, .wheel[data-kind=\"wheel\"] canvas, .wheel[data-kind=\"wheel\"] .seg-label"},
    {"loup_louve", ".wheel[data-kind=\"loup_louve\"]"},
    {"slots", ".slots"},
    {"battle", ".battle .contest-tags"},
    {"race", ".race .race-round"},
    {"throne", ".throne-king"},
    {"auction", ".auction-head"},
    {"timer", ".timer-title"},
    {"action_feed", ".feed-head"},
    {"win", ".win-board .win-row"},
    {"valorant", ".vl-card"},
    {"word_board", ".wb .lb-row"},
};

// The two previews of the application: the frozen miniature and the animated preview.
struct OverlayPagesMode {
  const char* name;
  const char* query;
};
constexpr OverlayPagesMode kOverlayPagesModes[] = {{"frozen", "?apercu=1&fige=1"}, {"animated", "?apercu=1"}};

// A page of the shell's web profile that keeps what went wrong in it: what the engine reported as
// errors (console errors, uncaught exceptions, content-policy breaches) and what a script of this
// page saw (the document's policy-violation events and the elements whose file failed to load; the
// engine keeps refused answers off the console it reports). No gift picture is cached offline, so
// every one is answered 404 (as for a gift whose picture the catalogue lacks) and the pages fall
// back to their icon: not a fault of the page.
class OverlayPagesWatchedPage final : public QWebEnginePage {
 public:
  explicit OverlayPagesWatchedPage(QWebEngineProfile* profile) : QWebEnginePage(profile) {
    QWebEngineScript watch;
    watch.setName(QStringLiteral("problems"));
    watch.setSourceCode(
        QStringLiteral("window.__problems = [];"
                       "document.addEventListener('securitypolicyviolation', (e) =>"
                       "  window.__problems.push('policy: ' + e.violatedDirective + ' ' + e.blockedURI));"
                       "window.addEventListener('error', (e) => {"
                       "  const file = e.target && (e.target.src || e.target.href);"
                       "  if (e.target === window || !file || /\\/o\\/gift\\/\\d+$/.test(file)) return;"
                       "  window.__problems.push('load: ' + e.target.tagName + ' ' + file);"
                       "}, true);"));
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setWorldId(QWebEngineScript::MainWorld);
    scripts().insert(watch);
  }

  // Loads `url`; whether it loaded.
  bool open(const std::string& url) {
    std::optional<bool> loaded;
    auto once = QObject::connect(this, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    load(QUrl(QString::fromStdString(url)));
    wait_until([&] { return loaded.has_value(); }, std::chrono::seconds(20));
    QObject::disconnect(once);
    return loaded.value_or(false);
  }

  std::vector<std::string> problems;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (level != ErrorMessageLevel) return;
    problems.push_back("console: " + message.toStdString() + " (" + source.toStdString() + ":" + std::to_string(line) +
                       ")");
  }
};

// The page in `page` is `kind`'s and draws its demonstration (`drawn`, when given) cleanly: no value
// shows as "null", "undefined" or "NaN", every font it asked for came, and nothing went wrong.
void expect_draws(OverlayPagesWatchedPage& page, const std::string& kind, const char* drawn) {
  EXPECT_EQ(run_js(&page, "document.body.dataset.kind").toString().toStdString(), kind);
  // The snapshot comes first; a demonstration is drawn from it at once, except an animated card's,
  // which comes back after the gap between two cards.
  EXPECT_TRUE(
      wait_until([&] { return run_js(&page, "'snapshot' in document.getElementById('root').dataset").toBool(); },
                 std::chrono::seconds(10)));
  if (drawn) {
    const QString selector = QString::fromUtf8(drawn).replace("'", "\\'");
    EXPECT_TRUE(wait_until([&] { return run_js(&page, "!!document.querySelector('" + selector + "')").toBool(); },
                           std::chrono::seconds(10)));
  }
  const std::string text = run_js(&page, "document.getElementById('root').innerText").toString().toStdString();
  EXPECT_FALSE(QString::fromStdString(text).contains(QRegularExpression(QStringLiteral("\\b(null|undefined|NaN)\\b"))))
      << text;
  // Every font the drawing asked for has come.
  EXPECT_TRUE(wait_until([&] { return run_js(&page, "document.fonts.status === 'loaded'").toBool(); }));
  for (const QString& font :
       run_js(&page, "[...document.fonts].filter((f) => f.status === 'error').map((f) => f.family)").toStringList())
    page.problems.push_back("font: " + font.toStdString());
  for (const QString& problem : run_js(&page, "window.__problems").toStringList())
    page.problems.push_back(problem.toStdString());
  EXPECT_TRUE(page.problems.empty()) << ::testing::PrintToString(page.problems);
  page.problems.clear();
}

TEST(OverlayPagesEndToEnd, EveryKindsPreviewsDrawTheirDemonstrationInTheShellsEngine) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  auto status = run.command("get_overlay_status");
  ASSERT_TRUE(status) << status.error();
  const std::string base_url(status->at("base_url").as_string());
  const auto code_at = base_url.rfind("/k/");
  ASSERT_NE(code_at, std::string::npos) << base_url;
  const std::string base = "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(code_at);

  OverlayPagesWatchedPage page(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&page);
  view.resize(960, 640);
  view.show();
  for (const auto& [kind, drawn] : kOverlayPagesKinds) {
    SCOPED_TRACE(kind);
    auto made = run.command("overlays_create", {{"kind", kind}});
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->at("kind").as_string(), kind);
    const std::string id(made->at("id").as_string());

    for (const auto& [mode, query] : kOverlayPagesModes) {
      SCOPED_TRACE(mode);
      ASSERT_TRUE(page.open(base + "/o/w/" + id + query));
      expect_draws(page, kind, drawn);
    }
  }
}

}  // namespace
}  // namespace overlay_pages_e2e
}  // namespace trovalen::shell
