// The overlay pages in the application's own web engine, which is older than the browser of the
// pages' own tests, with the real shell on the offscreen platform. Every kind's previews: one
// overlay of each kind made through the application's command, then one view of the shell's web
// profile opens each kind's preview links in turn (the frozen miniature, then the animated
// preview), as the application's preview does; each page must draw its kind's demonstration with
// no script error, no refused load, no missing font and no breach of its content policy. The look
// galleries and the editable preview: each gallery draws every design its picker offers, and,
// framed by the interface's own window, reports a click on a design to it; the editable preview
// framed there answers the editor and moves and resizes an element it is given.
#include "fakes/temp_dir.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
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
// back to their icon: not a fault of the page. Nor is a picture of the Valorant assets service's
// media host (a rank icon, an agent's portrait), which the tests cannot reach, nor an agent's icon,
// which an offline program has not stored (the page hides it).
class OverlayPagesWatchedPage final : public QWebEnginePage {
 public:
  explicit OverlayPagesWatchedPage(QWebEngineProfile* profile) : QWebEnginePage(profile) {
    QWebEngineScript watch;
    watch.setName(QStringLiteral("problems"));
    watch.setSourceCode(QStringLiteral(
        "window.__problems = [];"
        "document.addEventListener('securitypolicyviolation', (e) =>"
        "  window.__problems.push('policy: ' + e.violatedDirective + ' ' + e.blockedURI));"
        "window.addEventListener('error', (e) => {"
        "  const file = e.target && (e.target.src || e.target.href);"
        "  if (e.target === window || !file || /\\/o\\/gift\\/\\d+$/.test(file)) return;"
        "  if (file.startsWith('https://media.valorant-api.com/') || /\\/o\\/agent\\/[0-9a-f-]+\\.png$/.test(file))"
        "    return;"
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

// The overlay server's address under the link code, as the application gives it to its pages
// ("" when it gives none).
std::string overlay_base(ProgramRun& run) {
  if (!wait_until([&] { return run.overlay_port() != 0; })) return {};
  auto status = run.command("get_overlay_status");
  if (!status) return {};
  const std::string base_url(status->at("base_url").as_string());
  const auto code_at = base_url.rfind("/k/");
  if (code_at == std::string::npos) return {};
  return "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(code_at);
}

TEST(OverlayPagesEndToEnd, EveryKindsPreviewsDrawTheirDemonstrationInTheShellsEngine) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());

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

// Nothing went wrong in the page in `page`: every font it asked for came, and neither the engine
// nor the page's own watch saw a fault.
void expect_clean(OverlayPagesWatchedPage& page) {
  EXPECT_TRUE(wait_until([&] { return run_js(&page, "document.fonts.status === 'loaded'").toBool(); }));
  for (const QString& problem : run_js(&page, "window.__problems").toStringList())
    page.problems.push_back(problem.toStdString());
  EXPECT_TRUE(page.problems.empty()) << ::testing::PrintToString(page.problems);
  page.problems.clear();
}

// The pages of a kind of their own in the shell's engine: the three top boards draw their preview
// through the renderer of "top_board", which a script reaches by its former address (without its
// folder) too, as the page's own module; a gift board's page takes its first picture; each ZEZA
// Fest overlay draws its demonstration.
TEST(OverlayPagesEndToEnd, PageKindsDrawThroughTheirKindsRendererInTheShellsEngine) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());

  OverlayPagesWatchedPage page(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&page);
  view.resize(960, 640);
  view.show();
  for (const char* board : {"gifteur", "combo", "tapoteurs"}) {
    SCOPED_TRACE(board);
    ASSERT_TRUE(page.open(base + "/o/top/" + board + "?apercu=1"));
    EXPECT_TRUE(testing::shows(&page, QStringLiteral(".top-board.top-") + board + " .empty"));
    expect_clean(page);
  }
  run_js(&page,
         "import(new URL('/o/assets/render.js', location.href).href).then(({ registerRenderer }) =>"
         "  registerRenderer('top_board', (root, picture) => { root.textContent = 'autre ' + picture.board; }))");
  EXPECT_TRUE(wait_until([&] {
    return run_js(&page, "document.getElementById('root').textContent").toString() == QStringLiteral("autre tapoteurs");
  }));
  expect_clean(page);

  auto boards = run.command("gift_boards_add", {{"giftId", 5655}, {"giftName", "Rose"}});
  ASSERT_TRUE(boards) << boards.error();
  const std::string key(boards->at("boards").as_array().back().at("key").as_string());
  ASSERT_TRUE(page.open(base + "/o/w/classement-cadeau-" + key + "?apercu=1"));
  EXPECT_TRUE(wait_until([&] { return run_js(&page, "document.body.dataset.last === 'board'").toBool(); }));
  expect_clean(page);

  // The ZEZA Fest overlays' demonstrations, one per kind, by their test keys.
  for (const auto& [fest_key, fest_kind] : {std::pair{"0000000a", "rang"}, std::pair{"0000000b", "records"},
                                            std::pair{"0000000c", "guide"}, std::pair{"0000000d", "pop"}}) {
    SCOPED_TRACE(fest_kind);
    ASSERT_TRUE(page.open(base + "/o/w/livefest-" + fest_key + "?apercu=1"));
    EXPECT_TRUE(testing::shows(&page, QStringLiteral(".fest.sample.fest-") + fest_kind));
    expect_clean(page);
  }

  // A creation with one element of each kind the page draws without a scene, whole and as halves.
  auto created = run.command("creations_create", {{"name", "Ma page"}, {"format", "paysage"}});
  ASSERT_TRUE(created) << created.error();
  boost::json::object creation = created->as_object();
  creation["elements"] = boost::json::parse(R"([
    {"id":"aaaaaaa1","kind":{"type":"text","text":"Bonjour"},"x":100,"y":100,"w":800,"h":120,
     "style":{"font":"Cinzel Decorative","font_size":64}},
    {"id":"aaaaaaa2","kind":{"type":"gift","gift_id":5655,"react":true},"x":1000,"y":100,"w":200,"h":200},
    {"id":"aaaaaaa3","kind":{"type":"case","look":{"kind":"forme","shape":"cercle"},"text":"Case","frame":"neon",
     "background":{"kind":"degrade","colors":["#ff0000","#00ff00"],"angle":90}},"x":1300,"y":100,"w":300,"h":300},
    {"id":"aaaaaaa4","kind":{"type":"deco","shape":"etoile"},"x":100,"y":600,"w":200,"h":200},
    {"id":"aaaaaaa5","kind":{"type":"case","look":{"kind":"forme","shape":"arrondi"},"text":"Cadre",
     "lib":{"frame":"bd-bulle","tint":"#00ff00"}},"x":600,"y":600,"w":320,"h":300},
    {"id":"aaaaaaa6","kind":{"type":"case","look":{"kind":"forme","shape":"arrondi"},"text":"Néon",
     "lib":{"frame":"neon-rose","tint":"#00ff88","glow":200}},"x":1000,"y":600,"w":300,"h":300}])");
  auto saved = run.command("creations_save", {{"creation", creation}});
  ASSERT_TRUE(saved) << saved.error();
  const std::string creation_key(creation.at("key").as_string());
  for (const char* query : {"", "?moitie=bas"}) {
    SCOPED_TRACE(query);
    ASSERT_TRUE(page.open(base + "/o/w/creation-" + creation_key + query));
    const char* drawn = *query ? "(document.querySelector('iframe.ov-half-frame')?.contentDocument?.body?.dataset.drawn"
                                 " === '1')"
                               : "document.querySelectorAll('#stage .crt-el').length === 6 &&"
                                 " document.querySelector('.ce-lf-svg path') !== null";
    EXPECT_TRUE(wait_until([&] { return run_js(&page, drawn).toBool(); }));
    if (!*query) {
      // The glowing frame's artwork in its tint, its glow filter taking effect in this engine: the
      // drawn box reaches past the band.
      EXPECT_EQ(run_js(&page,
                       "(() => { const s = document.querySelector('.ce-lf-svg[data-frame=\"neon-rose\"]');"
                       " if (!s) return 'no frame';"
                       " if (!s.querySelector('defs filter feGaussianBlur')) return 'no glow';"
                       " if (![...s.querySelectorAll('path')].some((p) => p.getAttribute('stroke') === '#00ff88'))"
                       " return 'no tint';"
                       " const b = s.querySelector('g[filter]').getBoundingClientRect();"
                       " return b.width > 100 ? 'ok' : 'empty ' + b.width; })()")
                    .toString()
                    .toStdString(),
                "ok");
    }
    expect_clean(page);
  }
}

// The scene board and screen legend pages: a scene's board with its cards (a card text of markup
// shown as text), the example cards of a preview without rules, and a screen's legend.
TEST(OverlayPagesEndToEnd, SceneBoardAndLegendPagesDrawTheirCardsInTheShellsEngine) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());
  OverlayPagesWatchedPage page(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&page);
  view.resize(960, 640);
  view.show();

  auto scene = run.command("create_preset", {{"game", "minecraft"}, {"name", "Tableau"}});
  ASSERT_TRUE(scene) << scene.error();
  const std::string id(scene->at("id").as_string());
  auto board = run.command("scene_board", {{"id", id}});
  ASSERT_TRUE(board) << board.error();
  const std::string key(board->at("settings").at("key").as_string());
  ASSERT_TRUE(page.open(base + "/o/w/scene-" + key + "?apercu=1"));
  EXPECT_TRUE(wait_until(
      [&] { return run_js(&page, "document.querySelectorAll('.sb-board.sample .sb-card').length").toInt() == 4; }));
  expect_clean(page);

  boost::json::object follow{
      {"id", "r-follow"},
      {"name", "Follow"},
      {"enabled", true},
      {"trigger", boost::json::object{{"kind", "follow"}}},
      {"actions", boost::json::array{}},
      {"options", boost::json::object{{"cooldown_ms", 0}, {"per_user_cooldown_ms", 0}, {"count_mode", "repeat"}}}};
  ASSERT_TRUE(run.command("save_preset_rules", {{"id", id}, {"rules", boost::json::array{follow}}}));
  boost::json::object settings = board->at("settings").as_object();
  settings["items"] = boost::json::object{
      {"r-follow", boost::json::object{{"text", "<img src=x onerror=\"window.__xss=1\">"}, {"hidden", false}}}};
  settings["style"] = "pancarte-bois";
  ASSERT_TRUE(run.command("scene_board_save", {{"id", id}, {"settings", settings}}));
  ASSERT_TRUE(page.open(base + "/o/w/scene-" + key));
  // The style drawn, with the outline of its texts, by the older engine too.
  EXPECT_TRUE(wait_until([&] {
    return run_js(&page,
                  "(() => { const c = document.querySelector('.sb-board.style-pancarte-bois.outlined .sb-card');"
                  " return !!c && getComputedStyle(c).backgroundImage.startsWith('repeating-linear-gradient'); })()")
        .toBool();
  }));
  EXPECT_TRUE(wait_until([&] {
    return run_js(&page, "document.querySelector('.sb-card[data-rule=\"r-follow\"] .sb-text')?.textContent")
               .toString() == QStringLiteral("<img src=x onerror=\"window.__xss=1\">");
  }));
  EXPECT_FALSE(run_js(&page, "window.__xss === 1").toBool());
  expect_clean(page);

  // A case placed by the case editor, and a font of the catalogue: the older engine draws the gift
  // where it was put and at its width, and loads the font.
  settings["items"] = boost::json::object{{"r-follow", boost::json::object{{"text", "Merci"},
                                                                           {"hidden", false},
                                                                           {"gift_x", 20},
                                                                           {"gift_y", 30},
                                                                           {"gift_scale", 40},
                                                                           {"text_pos", "dessus"}}}};
  settings["font"] = "lobster";
  settings["layout"] = "ligne";
  ASSERT_TRUE(run.command("scene_board_save", {{"id", id}, {"settings", settings}}));
  ASSERT_TRUE(page.open(base + "/o/w/scene-" + key));
  EXPECT_TRUE(wait_until([&] {
    return run_js(&page,
                  "(() => { const c = document.querySelector('.sb-card[data-rule=\"r-follow\"]');"
                  " const g = c && c.querySelector('.sb-logo > .sb-free');"
                  " if (!g) return false;"
                  " const b = c.getBoundingClientRect(), r = g.getBoundingClientRect();"
                  " const near = (v, w) => Math.abs(v - w) <= 2;"
                  " return near((r.left + r.width / 2 - b.left) / b.width * 100, 20)"
                  " && near((r.top + r.height / 2 - b.top) / b.height * 100, 30)"
                  " && near(r.width / b.width * 100, 40)"
                  " && getComputedStyle(c).fontFamily.includes('Lobster'); })()")
        .toBool();
  }));
  expect_clean(page);

  auto screens = run.command("screens_list");
  ASSERT_TRUE(screens) << screens.error();
  const std::string screen(screens->as_array().at(0).at("id").as_string());
  ASSERT_TRUE(page.open(base + "/o/w/legende-" + screen + "?apercu=1"));
  EXPECT_TRUE(wait_until(
      [&] { return run_js(&page, "document.querySelectorAll('.sb-board.sample .sb-card').length").toInt() == 4; }));
  // A new legend scrolls: its line moves in the older engine too.
  const QString moved =
      "(() => { const t = document.querySelector('.sb-board.scroll .sb-track');"
      " return t ? getComputedStyle(t).transform : ''; })()";
  const QString first = run_js(&page, moved).toString();
  EXPECT_FALSE(first.isEmpty());
  EXPECT_TRUE(wait_until([&] { return run_js(&page, moved).toString() != first; }));
  expect_clean(page);
}

// The interface page of `run`'s main window, once it shows, with a frame of 1000 x 700 at its top
// left corner, above everything, and a list of the messages that frame's window sends it.
QWebEnginePage* interface_with_frame(ProgramRun& run) {
  QWebEnginePage* page = run.shell().window("main")->page();
  if (!testing::shows(page, ".page h1")) return nullptr;
  run_js(page,
         "window.__got = [];"
         "const f = document.createElement('iframe');"
         "f.id = 'looks-test';"
         "f.style.cssText = 'position:fixed;left:0;top:0;width:1000px;height:700px;border:0;z-index:2147483647;"
         "background:#000';"
         "document.body.append(f);"
         "addEventListener('message', (e) => { if (e.source === f.contentWindow) window.__got.push(e.data); });");
  return page;
}

// A click of the left button at `at` in the window's view, as the streamer's.
void click_at(QWidget* view, QPoint at) {
  QWidget* target = view->focusProxy() ? view->focusProxy() : view;
  const QPointF local(at);
  const QPointF global(target->mapToGlobal(at));
  QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// The board page's gallery of styles, framed by the interface as the board panel frames it: a click
// on the first tile tells the interface its style.
TEST(OverlayPagesEndToEnd, SceneBoardStyleGalleryReportsAPickToTheInterface) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());
  QWebEnginePage* ui = interface_with_frame(run);
  ASSERT_NE(ui, nullptr);
  QWidget* ui_view = run.shell().window("main");
  ui_view->resize(1280, 900);
  auto scene = run.command("create_preset", {{"game", "minecraft"}, {"name", "Styles"}});
  ASSERT_TRUE(scene) << scene.error();
  auto board = run.command("scene_board", {{"id", scene->at("id")}});
  ASSERT_TRUE(board) << board.error();
  const std::string gallery =
      base + "/o/w/scene-" + std::string(board->at("settings").at("key").as_string()) + "?apercu=1&galerie=1";
  run_js(ui,
         QString::fromStdString("window.__got = []; document.getElementById('looks-test').src = '" + gallery + "';"));
  // The tiles come with the page; the click is tried again until the pick arrives.
  EXPECT_TRUE(wait_until(
      [&] {
        click_at(ui_view, QPoint(90, 70));
        return run_js(ui, "JSON.stringify(window.__got)").toString().contains(R"({"type":"sb-style","id":"gt-or"})");
      },
      std::chrono::seconds(20)))
      << run_js(ui, "JSON.stringify(window.__got)").toString().toStdString();
}

// The galleries: the kind of the overlay, the gallery's query, its own name in the pages' model,
// how many designs its picker offers, a category, and the first design of that category (the tile
// at the top left corner).
struct OverlayLooksGallery {
  const char* kind;
  const char* extra;
  const char* gallery;
  int offered;
  const char* cat;
  const char* ns;
  const char* field;
  int first;
};
constexpr OverlayLooksGallery kOverlayLooksGalleries[] = {
    {"alerts", "", "alert", 299, "comics", "trovalen-alert-designs", "design", 61},
    {"chat", "", "chat", 300, "premium", "trovalen-chat-designs", "design", 1},
    {"events", "", "events", 300, "retro", "trovalen-events-designs", "design", 271},
    {"leaderboard", "&g=lb", "lb", 300, "cyber", "trovalen-lb-designs", "design", 121},
    {"leaderboard", "", "topgift", 120, "manga", "trovalen-topgift-designs", "design", 46},
    {"id_card", "", "idcard", 120, "premium", "trovalen-idcard-designs", "design", 41},
    {"goal_bar", "", "goal", 53, "autres", "trovalen-goal-looks", "look", 46},
    {"timer", "", "timer", 72, "tactique", "trovalen-timer-looks", "look", 43},
};

// In a gallery page: every category drawn in turn by the page's own module, each tile checked
// (its number offered, its card drawn in its design: not empty, not transparent, no two alike);
// the answer, once it is there, in `window.__looks` as {shown, bad}.
constexpr const char* kCheckEveryCategory = R"js(
window.__looks = null;
(async () => {
  try {
  const { drawGallery } = await import(new URL('/o/assets/look-gallery.js', location.href).href);
  const { categories, offeredRows } = await import(new URL('/o/assets/gallery-model.js', location.href).href);
  const gallery = document.body.dataset.gallery;
  const root = document.getElementById('root');
  const seen = [];
  const bad = [];
  const looks = new Set();
  for (const { id } of categories(gallery)) {
    drawGallery(window, root, gallery, { cat: id, q: '', type: 'gift' });
    for (const tile of root.querySelectorAll('.g-tile')) {
      const card = tile.querySelector('.g-card');
      const r = card.getBoundingClientRect();
      const s = getComputedStyle(card);
      const n = Number(tile.dataset.n);
      seen.push(n);
      if (r.width < 40 || r.height < 40 || s.backgroundColor === 'rgba(0, 0, 0, 0)' || !card.dataset.dk) bad.push(n);
      looks.add([s.backgroundColor, s.backgroundImage, s.borderTopColor, s.borderTopStyle, s.borderRadius, s.clipPath, s.boxShadow].join('/'));
    }
  }
  const offered = offeredRows(gallery).map((row) => row.n);
  const sorted = [...seen].sort((a, b) => a - b);
  if (sorted.join() !== offered.join()) bad.push('numbers');
  if (looks.size !== seen.length) bad.push('alike');
  window.__looks = { shown: seen.length, bad };
  } catch (e) {
    window.__looks = { shown: 0, bad: [String(e)] };
  }
})();
)js";

TEST(OverlayPagesEndToEnd, GalleriesShowTheirDesignsAndReportAPickAndTheEditablePreviewMovesAnElement) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());

  OverlayPagesWatchedPage page(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&page);
  view.resize(1280, 900);
  view.show();
  QWebEnginePage* ui = interface_with_frame(run);
  ASSERT_NE(ui, nullptr);
  QWidget* ui_view = run.shell().window("main");
  ui_view->resize(1280, 900);
  const QString layout_faults = testing::layout_check();

  for (const auto& g : kOverlayLooksGalleries) {
    SCOPED_TRACE(g.gallery);
    auto made = run.command("overlays_create", {{"kind", g.kind}});
    ASSERT_TRUE(made) << made.error();
    const std::string id(made->at("id").as_string());
    const std::string looks = base + "/o/w/" + id + "/looks?cat=" + g.cat + g.extra;

    // On its own: every category, every design its picker offers.
    ASSERT_TRUE(page.open(looks));
    run_js(&page, kCheckEveryCategory);
    ASSERT_TRUE(wait_until([&] { return !run_js(&page, "window.__looks").isNull(); }, std::chrono::seconds(20)))
        << ::testing::PrintToString(page.problems) << run_js(&page, "typeof window.__looks").toString().toStdString();
    const QVariantMap checked = run_js(&page, "window.__looks").toMap();
    EXPECT_EQ(checked.value("shown").toInt(), g.offered);
    EXPECT_TRUE(checked.value("bad").toList().isEmpty()) << checked.value("bad").toStringList().join(',').toStdString();
    // Its tiles stretch their content across them in this engine too (each design was left at
    // its own width, off the middle of its tile).
    std::vector<std::string> layout;
    testing::check_layout(&page, layout_faults, g.gallery, layout);
    EXPECT_TRUE(layout.empty()) << ::testing::PrintToString(layout);
    for (const QString& problem : run_js(&page, "window.__problems").toStringList())
      page.problems.push_back(problem.toStdString());
    EXPECT_TRUE(page.problems.empty()) << ::testing::PrintToString(page.problems);
    page.problems.clear();

    // Framed by the interface: a click on the first design of the category reaches it.
    run_js(ui,
           QString::fromStdString("window.__got = []; document.getElementById('looks-test').src = '" + looks + "';"));
    const std::string pick = std::string(R"({"ns":")") + g.ns + R"(","v":1,"type":"pick",")" + g.field +
                             "\":" + std::to_string(g.first) + "}";
    // The tiles come with the page; the click is tried again until the pick arrives.
    EXPECT_TRUE(wait_until(
        [&] {
          click_at(ui_view, QPoint(90, 70));
          return run_js(ui, "JSON.stringify(window.__got.filter((m) => m && m.type === 'pick'))")
              .toString()
              .contains(QString::fromStdString(pick));
        },
        std::chrono::seconds(20)))
        << run_js(ui, "JSON.stringify(window.__got)").toString().toStdString();
  }

  // The editable preview of a goal, framed by the interface as the editor frames it.
  auto goal = run.command("overlays_create", {{"kind", "goal_bar"}});
  ASSERT_TRUE(goal) << goal.error();
  const std::string preview = base + "/o/w/" + std::string(goal->at("id").as_string()) + "?apercu=1&edit=1";
  run_js(ui,
         QString::fromStdString("window.__got = []; document.getElementById('looks-test').src = '" + preview + "';"));
  ASSERT_TRUE(wait_until([&] {
    return run_js(ui, "window.__got.some((m) => m && m.ns === 'trovalen-edit' && m.type === 'shown')").toBool();
  }));
  // The card's box as the page measured it last: [x, y, w, h, zoom], once one is there.
  const QString card_box =
      "(() => { const b = window.__got.filter((m) => m && m.ns === 'trovalen-edit' && m.type === 'boxes').pop();"
      "  const c = b && b.boxes.find((x) => x.el === 'card'); return c ? [c.x, c.y, c.w, c.h, c.zoom] : null; })()";
  run_js(ui,
         "document.getElementById('looks-test').contentWindow.postMessage("
         "{ ns: 'trovalen-edit', v: 1, type: 'watch', on: true }, '*');");
  ASSERT_TRUE(wait_until([&] { return !run_js(ui, card_box).isNull(); }));
  const QVariantList before = run_js(ui, card_box).toList();
  run_js(ui,
         "window.__got = [];"
         "document.getElementById('looks-test').contentWindow.postMessage("
         "{ ns: 'trovalen-edit', v: 1, type: 'elements', elements: { card: { x: 40, y: 30, size: 150 } } }, '*');");
  ASSERT_TRUE(wait_until([&] { return !run_js(ui, card_box).isNull(); }));
  const QVariantList after = run_js(ui, card_box).toList();
  ASSERT_EQ(before.size(), 5);
  ASSERT_EQ(after.size(), 5);
  const auto at = [](const QVariantList& box, int i) { return box.at(i).toDouble(); };
  // Half as large again and moved by the offsets given, both in the element's zoomed space (the
  // page's boxes are in the element's own space: times its zoom on screen): its centre 40 pixels
  // to the right, its top 30 pixels lower, each times 1.5.
  const double zoom = at(after, 4);
  EXPECT_NEAR(zoom, 1.5, 0.01);
  EXPECT_NEAR(at(after, 2) * zoom, at(before, 2) * at(before, 4) * 1.5, 2.0) << "width";
  const double centre_before = (at(before, 0) + at(before, 2) / 2) * at(before, 4);
  const double centre_after = (at(after, 0) + at(after, 2) / 2) * zoom;
  EXPECT_NEAR(centre_after, centre_before + 40 * zoom, 2.0) << "moved across";
  EXPECT_NEAR(at(after, 1) * zoom, at(before, 1) * at(before, 4) + 30 * zoom, 2.0) << "moved down";
}

}  // namespace
}  // namespace overlay_pages_e2e
}  // namespace trovalen::shell
