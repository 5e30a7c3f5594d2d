// The interface in the application's own web engine (older than the browser of the pages' own
// tests), with the real shell on the offscreen platform and the real back end on a fresh data
// folder. One window goes through every page of the sidebar and the main dialogs in turn; in each,
// no preview or gallery frame has no size or the browser's default one, no frame of an overlay
// page is given another colour scheme than the page's (the engine then paints it opaque), and no
// button is left with the browser's own look or its items' alignment (this engine's leaves a
// column's boxes at their own width) (ui/test/pages/layout-faults.js, the check the pages' tests
// run in headless Chromium too). The editor's live preview is looked at on screen: drawn over the
// preview's background, not on an opaque white page. Emoji are drawn in colour, and the file
// dialog speaks French and opens in the music or home folder.
#include "app/state_builder.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/temp_dir.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"
#include "tiktok/castwell_adapter.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QWebEngineView>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace interface_engine_e2e {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::TempDir;

using testing::check_layout;
using testing::click;
using testing::layout_check;
using testing::page_shown;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::wait_until;

// `text` as a JavaScript string literal.
QString js_text(const QString& text) {
  QString quoted = text;
  quoted.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n");
  return "'" + quoted + "'";
}

// Opens the sidebar's page `id` and waits for `ready` (a selector) to show in it, and for the page
// to be shown, as the streamer sees it (see page_shown).
bool go_to(QWebEnginePage* page, const QString& id, const QString& ready) {
  click(page, "#sidebar [data-page=\"" + id + "\"]");
  return wait_until([&] {
           return run_js(page, "document.querySelector('.nav-item.active').dataset.page === '" + id +
                                   "' && !!document.querySelector('.page-root " + ready + "')")
               .toBool();
         }) &&
         page_shown(page);
}

// Waits for the dialog whose title starts with `title`, closing any notice that comes first (the
// start-up's notices wait their turn and may come between); whether it came.
bool dialog_shows(QWebEnginePage* page, const QString& title) {
  return wait_until([&] {
    return run_js(page, "{ const title = " + js_text(title) +
                            "; let shown = false;"
                            "  for (const h of document.querySelectorAll('.modal-header h3')) {"
                            "    if (h.textContent.startsWith(title)) shown = true;"
                            "    else h.parentNode.querySelector('.modal-close').click();"
                            "  } shown; }")
        .toBool();
  });
}

// Clicks `opener` and waits for the dialog it opens, titled `title` (its start); whether it came.
bool open_dialog(QWebEnginePage* page, const QString& opener, const QString& title) {
  click(page, opener);
  return dialog_shows(page, title);
}

// Closes every dialog, notices that were waiting too; whether none is left.
bool close_dialogs(QWebEnginePage* page) {
  return wait_until([&] {
    return run_js(page,
                  "document.querySelectorAll('.modal-close').forEach((b) => b.click());"
                  "!document.querySelector('.modal')")
        .toBool();
  });
}

// The pages whose content comes with the back end's answers, and the element that shows it came;
// the others are ready once mounted.
struct InterfaceEnginePage {
  const char* id;
  const char* ready;
};
constexpr InterfaceEnginePage kInterfaceEnginePages[] = {
    {"accueil", ".home-tile"},         {"jeux", ".game-tile-add"},
    {"presets", ".scenes-new"},        {"minecraft", ".mc-edit-action"},
    {"overlay", ".ov-card .ov-frame"}, {"points", ".pt-tab"},
    {"tts", ".tts-voice-button"},      {"stats", ".stats-tab"},
    {"parametres", "#overlay-diag"},   {"livefest", ".lf-template .lf-frame"},
    {"creations", ".crt-new"},
};

// The main dialogs of the pages: the page, a tab to choose first (or none), the button that opens
// the dialog and the start of its title.
struct InterfaceEngineDialog {
  const char* page;
  const char* tab;
  const char* opener;
  const char* title;
};
constexpr InterfaceEngineDialog kInterfaceEngineDialogs[] = {
    {"jeux", nullptr, ".game-tile-add", "Nouveau jeu personnalisé"},
    {"presets", nullptr, ".scenes-new", "Nouvelle scène"},
    {"minecraft", nullptr, ".mc-edit-action", "Modifier"},
    {"points", ".pt-tab:nth-child(3)", ".gb-add", "Ajouter un cadeau"},
    {"points", ".pt-tab:nth-child(3)", ".gb-look", "Personnaliser"},
    {"points", ".pt-tab:nth-child(3)", ".gb-history", "Importer mon historique TIK360"},
    // The live read of TIK360: its reading dialog, or at once the failure of a read on a computer
    // without TIK360.
    {"points", nullptr, ".pt-fetch", "Récupér"},
    {"tts", nullptr, ".tts-voice-button", "Voix"},
    {"livefest", nullptr, ".lf-template[data-kind=\"pop\"] .lf-create", "Réglages"},
    {"creations", nullptr, ".crt-new", "Nouvelle création"},
};

// The on-screen boxes of the frames matching `selector` (each clipped by its preview box and the
// window), as [x, y, w, h] in the view's pixels.
std::vector<QRect> frame_boxes(QWebEnginePage* page, const QString& selector) {
  const QVariantList boxes =
      run_js(page, "[...document.querySelectorAll('" + selector +
                       "')].map((f) => { let r = f.getBoundingClientRect();"
                       "  for (let p = f.parentElement; p; p = p.parentElement) {"
                       "    if (getComputedStyle(p).overflow === 'visible') continue;"
                       "    const b = p.getBoundingClientRect();"
                       "    const x = Math.max(r.left, b.left), y = Math.max(r.top, b.top);"
                       "    r = { left: x, top: y, width: Math.min(r.right, b.right) - x, height: Math.min(r.bottom, "
                       "b.bottom) - y, right: Math.min(r.right, b.right), bottom: Math.min(r.bottom, b.bottom) };"
                       "  }"
                       "  const k = devicePixelRatio;"
                       "  return [r.left * k, r.top * k, r.width * k, r.height * k].map(Math.round); })")
          .toList();
  std::vector<QRect> out;
  for (const QVariant& b : boxes) {
    const QVariantList r = b.toList();
    if (r.size() == 4 && r[2].toInt() > 4 && r[3].toInt() > 4)
      out.emplace_back(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
  }
  return out;
}

// The share of the pixels of `box` in `image` (of format RGB32) that `counts`.
template <typename Pred>
double share(const QImage& image, const QRect& box, Pred counts) {
  const QRect in = box.intersected(image.rect());
  if (in.isEmpty()) return 0;
  long n = 0;
  for (int y = in.top(); y <= in.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = in.left(); x <= in.right(); ++x) n += counts(line[x]);
  }
  return static_cast<double>(n) / (static_cast<double>(in.width()) * in.height());
}

bool near_white(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }
// The previews' chequered background is two dark greys: anything else is the page's drawing.
bool drawn(QRgb c) { return qRed(c) > 48 || qGreen(c) > 48 || qBlue(c) > 48; }

// Once the frames matching `selector` have drawn something, whether any shows an opaque white
// page instead of the preview's background; the fault lines go to `faults`. (Looked at on screen
// for the editor's preview only: every frame's colour scheme is checked by the layout check.) The
// editor's preview draws only once its page has loaded and a sample alert has come; on a loaded
// machine that first load alone takes ten seconds and more, hence the long wait.
void expect_transparent_frames(QWidget* view, QWebEnginePage* page, const QString& selector, const std::string& where,
                               std::vector<std::string>& faults) {
  std::vector<QRect> boxes;
  QImage shot;
  const bool came = wait_until(
      [&] {
        boxes = frame_boxes(page, selector);
        if (boxes.empty()) return false;
        shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const QRect& box : boxes)
          if (share(shot, box, drawn) < 0.02) return false;
        return true;
      },
      60s);
  if (!came) {
    faults.push_back(where + ": the frames " + selector.toStdString() + " drew nothing");
    return;
  }
  for (const QRect& box : boxes) {
    const double white = share(shot, box, near_white);
    if (white > 0.25)
      faults.push_back(where + ": a frame " + selector.toStdString() + " is painted opaque white (" +
                       std::to_string(static_cast<int>(white * 100)) + " % of it)");
  }
}

// The faults were: the nine template previews of "Choisir un modèle", the creation tiles' previews
// and the style tab's design swatches 0 px wide (a column-flex button stretched nothing in this
// engine), the design gallery of the overlay editor with bare category buttons and a 300 × 150
// frame (no style at all), and every in-app preview painted on opaque white (the main page's dark
// scheme reached the frames).
TEST(InterfaceEngineEndToEnd, NoPageOrDialogShowsAPreviewOfNoSizeAnOpaqueWhitePreviewOrABareButton) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  QWidget* view = run.shell().window("main");
  view->resize(1280, 860);
  view->show();
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  const QString check = layout_check();
  std::vector<std::string> faults;

  // Every page of the sidebar, once what it shows has come.
  const QStringList ids =
      run_js(page, "[...document.querySelectorAll('#sidebar [data-page]')].map((b) => b.dataset.page)").toStringList();
  ASSERT_FALSE(ids.isEmpty());
  for (const QString& id : ids) {
    QString ready = QStringLiteral("> *");
    for (const auto& p : kInterfaceEnginePages)
      if (id == QLatin1String(p.id)) ready = QString::fromUtf8(p.ready);
    if (!go_to(page, id, ready)) {
      faults.push_back(id.toStdString() + ": the page did not show " + ready.toStdString());
      continue;
    }
    check_layout(page, check, id.toStdString(), faults);
  }

  // The pages' main dialogs.
  for (const auto& d : kInterfaceEngineDialogs) {
    const std::string where = std::string(d.page) + " > " + d.title;
    if (!close_dialogs(page) || !go_to(page, d.page, d.tab ? d.tab : d.opener)) {
      faults.push_back(where + ": the page did not show");
      continue;
    }
    if (d.tab) {
      click(page, QString::fromUtf8(d.tab));
      if (!shows(page, QString::fromUtf8(d.opener))) {
        faults.push_back(where + ": no " + d.opener);
        continue;
      }
    }
    if (!open_dialog(page, QString::fromUtf8(d.opener), QString::fromUtf8(d.title))) {
      faults.push_back(where + ": the dialog did not open");
      continue;
    }
    check_layout(page, check, where, faults);
  }

  // The creations page's shared overlays gallery and image library tabs (their services are not
  // reachable here: what they show instead is laid out as well).
  ASSERT_TRUE(close_dialogs(page));
  ASSERT_TRUE(go_to(page, "creations", ".crt-new"));
  for (const auto& [tab, ready] :
       {std::pair{"partages", ".shr-gallery .shr-bar"}, std::pair{"bibliotheque", ".lib-bar"}}) {
    click(page, QStringLiteral(".crt-tab[data-tab=\"%1\"]").arg(QLatin1String(tab)));
    if (!shows(page, QString::fromUtf8(ready))) {
      faults.push_back(std::string("creations > ") + tab + ": the tab did not show " + ready);
      continue;
    }
    check_layout(page, check, std::string("creations > ") + tab, faults);
  }
  click(page, ".crt-tab[data-tab=\"mes\"]");

  // A scene with one trigger, for the action grid of the editor below.
  auto scene = run.command("create_preset", {{"game", "minecraft"}, {"name", "Tableau"}});
  ASSERT_TRUE(scene) << scene.error();
  boost::json::object follow{
      {"id", "r-follow"},
      {"name", "Follow"},
      {"enabled", true},
      {"trigger", boost::json::object{{"kind", "follow"}}},
      {"actions", boost::json::array{}},
      {"options", boost::json::object{{"cooldown_ms", 0}, {"per_user_cooldown_ms", 0}, {"count_mode", "repeat"}}}};
  ASSERT_TRUE(run.command("save_preset_rules", {{"id", scene->at("id")}, {"rules", boost::json::array{follow}}}));

  // A creation made from the creations page: its tile with the page's miniature.
  ASSERT_TRUE(go_to(page, "creations", ".crt-new"));
  ASSERT_TRUE(open_dialog(page, ".crt-new", QString::fromUtf8("Nouvelle création")));
  click(page, ".crt-start[data-start=\"modele\"]");
  ASSERT_TRUE(shows(page, ".crt-models .crt-model"));
  check_layout(page, check, "creations > Nouvelle création > modèles", faults);
  testing::click_primary(page, ".crt-new-dialog");
  ASSERT_TRUE(shows(page, ".crt-card .crt-frame"));
  check_layout(page, check, "creations > tuile", faults);
  click(page, ".crt-card .crt-open");
  ASSERT_TRUE(shows(page, ".crt-editor .crt-preview"));
  ASSERT_TRUE(shows(page, ".crt-editor .crt-overlay .crt-box"));
  check_layout(page, check, "creations > éditeur", faults);
  // The rulers in this engine: labelled ticks along both, page 0 at the page's own edge.
  const QString rulers = run_js(page, R"((() => {
    const s = document.querySelector('.crt-editor .crt-surface').getBoundingClientRect();
    const zero = (axis) =>
      [...document.querySelectorAll(`.crt-ruler-${axis} .crt-tick.major`)].find((t) => t.textContent === '0');
    const x = zero('x');
    const y = zero('y');
    if (!x || !y) return 'no tick 0';
    const dx = Math.abs(x.getBoundingClientRect().left - s.left);
    const dy = Math.abs(y.getBoundingClientRect().top - s.top);
    const tall = document.querySelector('.crt-ruler-x').offsetHeight;
    return dx <= 2 && dy <= 2 && tall === 18 ? 'ok' : `0 off by ${dx}, ${dy}; height ${tall}`;
  })())")
                             .toString();
  if (rulers != QStringLiteral("ok")) faults.push_back("creations > éditeur: the rulers: " + rulers.toStdString());
  // Nothing selected: the page's own sections, with its background look and the shortcuts.
  ASSERT_TRUE(shows(page, ".crt-inspector .crt-shortcuts dt"));
  ASSERT_TRUE(shows(page, ".crt-inspector input[aria-label=\"Vignettage\"]"));
  check_layout(page, check, "creations > éditeur > réglages de la page", faults);
  // The frame library of a case added to the page.
  click(page, ".crt-toolbar button[title^=\"Ajouter une case\"]");
  ASSERT_TRUE(shows(page, ".crt-inspector .crt-frames-open"));
  // The case's inspector: its look, ring frame, border, gradient background and text style.
  click(page, ".crt-inspector .crt-segments button[data-value=\"degrade\"]");
  ASSERT_TRUE(shows(page, ".crt-inspector input[aria-label=\"Couleur 2\"]"));
  ASSERT_TRUE(shows(page, ".crt-inspector .crt-ring-picker .crt-frame-tile.on .crt-ft-ring"));
  check_layout(page, check, "creations > éditeur > inspecteur d'une case", faults);
  ASSERT_TRUE(open_dialog(page, ".crt-inspector .crt-frames-open", QString::fromUtf8("Bibliothèque de cadres")));
  ASSERT_TRUE(shows(page, ".crt-fd-thumb svg"));
  click(page, ".crt-fd-tile");
  ASSERT_TRUE(shows(page, ".crt-fd-preview svg"));
  check_layout(page, check, "creations > éditeur > Bibliothèque de cadres", faults);
  // Its background tab with the gradient editor, tried on the case.
  click(page, ".crt-fd-tab[data-tab=\"fond\"]");
  click(page, ".crt-fd-fond .crt-seg-btn[data-value=\"degrade\"]");
  ASSERT_TRUE(shows(page, ".crt-fd-gradient .crt-fd-palette"));
  check_layout(page, check, "creations > éditeur > Bibliothèque de cadres > FOND", faults);
  ASSERT_TRUE(close_dialogs(page));
  // The case's own sections, with a gradient background.
  click(page, ".crt-inspector [aria-label=\"Type\"] button[data-value=\"degrade\"]");
  ASSERT_TRUE(shows(page, ".crt-inspector input[aria-label=\"Angle\"]"));
  check_layout(page, check, "creations > éditeur > case", faults);
  // The gift picker of "+ Cadeau", with its like and follow entries.
  ASSERT_TRUE(open_dialog(page, ".crt-toolbar button[title=\"Ajouter un cadeau TikTok\"]",
                          QString::fromUtf8("Choisir un cadeau")));
  ASSERT_TRUE(shows(page, ".modal .gift-tile-extra"));
  check_layout(page, check, "creations > éditeur > Choisir un cadeau", faults);
  ASSERT_TRUE(close_dialogs(page));
  // An action grid of the scene: its sections with the list of its cells, one cell's editor, and
  // the scene's editor in its dialog.
  click(page, ".crt-toolbar button[title^=\"Ajouter la grille\"]");
  ASSERT_TRUE(shows(page, ".ctx-menu .ctx-item"));
  run_js(
      page,
      "[...document.querySelectorAll('.ctx-menu .ctx-item')].find((b) => b.textContent.includes('Tableau')).click()");
  ASSERT_TRUE(shows(page, ".crt-inspector .crt-cell[data-rule=\"r-follow\"]"));
  check_layout(page, check, "creations > éditeur > grille", faults);
  click(page, ".crt-inspector .crt-cell[data-rule=\"r-follow\"]");
  ASSERT_TRUE(shows(page, ".crt-inspector .crt-cell-title"));
  check_layout(page, check, "creations > éditeur > case de la grille", faults);
  ASSERT_TRUE(
      open_dialog(page, ".crt-inspector button[title=\"Modifier la scène\"]", QString::fromUtf8("Scène : Tableau")));
  ASSERT_TRUE(shows(page, ".modal .crt-scene-dialog > *"));
  check_layout(page, check, "creations > éditeur > Scène", faults);
  ASSERT_TRUE(close_dialogs(page));
  click(page, "button[title=\"Annuler (Ctrl+Z)\"]");
  click(page, "button[title=\"Annuler (Ctrl+Z)\"]");
  click(page, "button[title=\"Annuler (Ctrl+Z)\"]");
  click(page, "button[title=\"Annuler (Ctrl+Z)\"]");
  click(page, ".crt-editor .crt-tool-end .btn:last-child");
  ASSERT_TRUE(shows(page, ".crt-card"));

  // The overlay page's own: the overlay cards' previews, the creation's tiles, the templates, and
  // the editor's three tabs with its live preview.
  ASSERT_TRUE(close_dialogs(page));
  ASSERT_TRUE(go_to(page, "overlay", ".ov-card .ov-frame"));
  ASSERT_TRUE(open_dialog(page, ".ov-toolbar .btn-primary", QString::fromUtf8("Créer un overlay")));
  ASSERT_TRUE(shows(page, ".ov-create-tile[data-id=\"alerts\"] .ov-frame"));
  check_layout(page, check, "overlay > Créer un overlay", faults);
  run_js(page,
         "document.querySelector('.ov-create-tile[data-id=\"alerts\"]').dispatchEvent(new MouseEvent('dblclick', "
         "{bubbles: true}))");
  ASSERT_TRUE(dialog_shows(page, QString::fromUtf8("Choisir un modèle")));
  ASSERT_TRUE(shows(page, ".ov-template[data-id]:not([data-id=\"\"]) .ov-frame"));
  check_layout(page, check, "overlay > Choisir un modèle", faults);
  click(page, ".ov-template[data-id]:not([data-id=\"\"])");
  testing::click_primary(page, ".ov-templates");
  ASSERT_TRUE(shows(page, ".ove-editor .ovk-gallery"));
  // The on-preview editor's bar is there (its status reads so from its first drawing, before the
  // preview has loaded: the preview's own drawing is waited for below).
  ASSERT_TRUE(wait_until([&] { return testing::text_of(page, ".ovp-status").contains(QString::fromUtf8("Cliquez")); }));
  for (const char* tab : {"Réglages", "Style", "Éléments"}) {
    run_js(page, "[...document.querySelectorAll('.ove-tab-btn')].find((b) => b.textContent.includes(" +
                     js_text(QString::fromUtf8(tab)) + ")).click()");
    check_layout(page, check, std::string("overlay > éditeur > ") + tab, faults);
  }
  expect_transparent_frames(view, page, ".ovl-frame", "overlay > éditeur", faults);
  std::string lines;
  for (const std::string& f : faults) lines += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << lines;
}

// The game pack panel of a collaborator's game, from an installed catalogue, in the program's own
// engine. The test build names none of the maker's keys: the panel says the pack is not in this
// version, with no button, and no service is asked.
TEST(InterfaceEngineEndToEnd, TheGamePackPanelOfACollaboratorsGameLaysOut) {
  TempDir dir;
  // The games root under the test's folder while the program starts.
  const QByteArray saved = qgetenv("LOCALAPPDATA");
  qputenv("LOCALAPPDATA", QByteArray::fromStdString((dir / "Local").string()));
  const std::filesystem::path catalogue = dir / "Local" / "Trovalen ZEZA" / "jeux" / "catalogue";
  std::filesystem::create_directories(catalogue / "cartes");
  std::string card = "RIFF";
  card += std::string("\x20\0\0\0", 4) + "WEBPVP8L" + std::string(24, '\x11');
  trovalen::testing::write_file(catalogue / "cartes" / "amis.webp", card);
  trovalen::testing::write_file(
      catalogue / "index.json",
      R"({"format":1,"version":1,"jeux":[{"game":"amis","auteur":"Une amie","version":"1.0","carte":"cartes/amis.webp",)"
      R"("telechargement":{"url":"https://jeux.collab.test/amis-v1.zip","game":"amis","version":1,"file":"amis-v1.zip",)"
      R"("size":1200000,"sha256":")" +
          std::string(64, 'a') +
          R"(","signature":"c2ln"},)"
          R"("catalog":{"game":"amis","label":"Jeu des amis","transport":"webhook","endpoint":{"base_url":"http://127.0.0.1:18999"},)"
          R"("install_check_path":"jeu/main.js","launch_relative_path":"jeu/Jeu.exe","description":"Un jeu d'une amie.",)"
          R"("actions":[{"id":"saut","label":"Sauter","category":"Mouvements","request":{"path":"/saut"}}]}}]})");
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  if (saved.isNull()) {
    qunsetenv("LOCALAPPDATA");
  } else {
    qputenv("LOCALAPPDATA", saved);
  }
  ASSERT_TRUE(run.ok());
  QWidget* view = run.shell().window("main");
  view->resize(1280, 860);
  view->show();
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  ASSERT_TRUE(go_to(page, "jeux", ".game-tile[data-game=\"amis\"]"));
  ASSERT_TRUE(close_dialogs(page));
  click(page, ".game-tile[data-game=\"amis\"] .game-tile-button");
  ASSERT_TRUE(wait_until([&] {
    return testing::text_of(page, ".gs-pack-text") ==
           QString::fromUtf8("Installation des jeux indisponible dans cette version.");
  }));
  EXPECT_EQ(run_js(page, QStringLiteral("document.querySelectorAll('.gs-pack-btn').length")).toInt(), 0);
  EXPECT_EQ(testing::text_of(page, ".gs-line"), QString::fromUtf8("par Une amie · v1.0 · Webhook local"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "jeux > fiche d'un jeu de collaborateur", faults);
  std::string lines;
  for (const std::string& f : faults) lines += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << lines;
}

// How many pixels of a gift emoji, drawn black in the font stack of `selector`'s element, come out
// in colour (an empty box comes out black), and the stack: {family, coloured}.
constexpr const char* kEmojiInk = R"js(
((selector) => {
  const family = getComputedStyle(document.querySelector(selector)).fontFamily;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 64;
  const g = canvas.getContext('2d');
  g.font = `40px ${family}`;
  g.textBaseline = 'top';
  g.fillStyle = '#000';
  g.fillText('\u{1F381}', 4, 4);
  const d = g.getImageData(0, 0, 64, 64).data;
  let coloured = 0;
  for (let i = 0; i < d.length; i += 4)
    if (d[i + 3] > 128 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 60) coloured++;
  return { family, coloured };
})
)js";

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

// The fault was: emoji drawn as empty boxes in the window and in the previews (nicks and gift
// names are full of them): no colour emoji font came with the program's packages, and the pages'
// font stacks named none.
TEST(InterfaceEngineEndToEnd, EmojiAreDrawnInColourNotAsEmptyBoxesInTheWindowAndTheOverlayPages) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());
  auto chat = run.command("overlays_create", {{"kind", "chat"}});
  ASSERT_TRUE(chat) << chat.error();

  QWebEnginePage overlay(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&overlay);
  view.resize(640, 480);
  view.show();
  std::optional<bool> loaded;
  QObject::connect(&overlay, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  overlay.load(QUrl(QString::fromStdString(base + "/o/w/" + std::string(chat->at("id").as_string()) + "?apercu=1")));
  ASSERT_TRUE(wait_until([&] { return loaded.has_value(); }) && *loaded);

  struct Where {
    const char* name;
    QWebEnginePage* page;
    const char* element;
  };
  for (const Where& w : {Where{"the window", page, ".page h1"}, Where{"the chat overlay", &overlay, "body"}}) {
    SCOPED_TRACE(w.name);
    const QVariantMap ink =
        run_js(w.page, QString::fromUtf8(kEmojiInk) + "(" + js_text(QString::fromUtf8(w.element)) + ")").toMap();
    EXPECT_TRUE(ink.value("family").toString().contains(QStringLiteral("Noto Color Emoji")))
        << ink.value("family").toString().toStdString();
    EXPECT_GT(ink.value("coloured").toInt(), 100);
  }
}

// The faults were: the file dialog (importing a sound, the only way to get one offline) spoke
// English ("Look in", "File name", "Open", "Cancel") and opened in the program's working folder.
TEST(InterfaceEngineEndToEnd, TheSoundFileDialogSpeaksFrenchAndOpensInTheMusicOrHomeFolder) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  run_js(page,
         "window.__picked = undefined; window.__TROVALEN__.openDialog({multiple: false, directory: false,"
         " filters: [{name: 'Son (mp3, ogg, wav)', extensions: ['mp3', 'ogg', 'wav']}]})"
         ".then((p) => (window.__picked = p), (e) => (window.__picked = 'error: ' + e))");
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (QFileDialog* d : run.shell().window("main")->findChildren<QFileDialog*>())
      if (d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));

  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  const QString start = !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(start).absolutePath());
  EXPECT_NE(dialog->directory().absolutePath(), QDir::currentPath());

  const auto text_of_label = [&](const char* name) {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text().remove('&').toStdString() : std::string("(none)");
  };
  EXPECT_EQ(text_of_label("lookInLabel"), "Voir dans :");
  EXPECT_EQ(text_of_label("fileNameLabel"), "Nom de fichier :");
  EXPECT_EQ(text_of_label("fileTypeLabel"), "Fichiers de type :");
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  QStringList texts;
  for (QAbstractButton* b : buttons->buttons()) texts << b->text().remove('&');
  texts.sort();
  EXPECT_EQ(texts.join('|').toStdString(), "Annuler|Ouvrir");

  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_TRUE(wait_until([&] { return run_js(page, "window.__picked === null").toBool(); }));
}

// What moves in the main window's document: each endless animation as "name on element", and
// whether anything still runs.
constexpr const char* kEndlessAnimations =
    "document.getAnimations().filter((a) => a.effect && a.effect.getComputedTiming().endTime === Infinity)"
    ".map((a) => (a.animationName || 'animation') + ' on ' + (a.effect.target ? a.effect.target.className : '?'))"
    ".join(', ')";
constexpr const char* kAnythingRuns = "document.getAnimations().some((a) => a.playState === 'running')";

// The status dot pulsed without end (the `pulse` of a connection under way, the `ring` of a
// connected live), so that the engine drew the window again about 24 times a second for as long
// as a state lasted: hours beside a game. In this engine, with a live connected to the local fake
// service: the dot swells its ring at the change and is then still, and so is every page of the
// sidebar once shown.
TEST(InterfaceEngineEndToEnd, TheConnectedDotMovesOnceAndEveryPageIsThenStill) {
  castwell::testing::FakeWebcastPeer peer;
  peer.set_room_answer(castwell::testing::FakeHttpResponse::text(
      R"({"data":{"status":2,"title":"Live","user_count":5,"stats":{"like_count":12,"total_user":40},)"
      R"("id_str":"7123","owner":{"id_str":"9"}}})",
      200, "application/json"));
  auto adapter = std::make_shared<tiktok::AdapterSettings>();
  adapter->sign_api_base = peer.http().url("/");
  adapter->network = peer.network();
  adapter->timings.signing_spacing = 0ms;
  TestOverrides overrides;
  overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, adapter);
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port(), std::move(overrides));
  ASSERT_TRUE(run.ok());
  QWidget* view = run.shell().window("main");
  view->resize(1280, 860);
  view->show();
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  ASSERT_TRUE(run.command("connect_tiktok", {{"username", "streamer"}}));
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelector('.topbar .status-pill').className === 'status-pill connected'")
        .toBool();
  })) << testing::text_of(page, ".topbar .status-pill").toStdString();

  const QStringList ids =
      run_js(page, "[...document.querySelectorAll('#sidebar [data-page]')].map((b) => b.dataset.page)").toStringList();
  ASSERT_FALSE(ids.isEmpty());
  for (const QString& id : ids) {
    QString ready = QStringLiteral("> *");
    for (const auto& p : kInterfaceEnginePages)
      if (id == QLatin1String(p.id)) ready = QString::fromUtf8(p.ready);
    ASSERT_TRUE(go_to(page, id, ready)) << id.toStdString();
    ASSERT_EQ(run_js(page, kEndlessAnimations).toString().toStdString(), "") << id.toStdString();
    // The longest move of a state change lasts 3.6 s.
    ASSERT_TRUE(wait_until([&] { return !run_js(page, kAnythingRuns).toBool(); }, 20s)) << id.toStdString();
    ASSERT_EQ(run_js(page, kEndlessAnimations).toString().toStdString(), "") << id.toStdString();
  }
  EXPECT_EQ(run_js(page, "document.querySelector('.topbar .status-pill').className").toString().toStdString(),
            "status-pill connected");
}

}  // namespace
}  // namespace interface_engine_e2e
}  // namespace trovalen::shell
