// The Screens page in the real shell (Qt WebEngine) on the offscreen platform with the real back
// end: the default screen and a new one side by side with their detail, a picture imported into
// the first through the main window's bridge, whose queue line shows; after a restart on the same data both screens are
// there and the picture with them. The media card's menu renames a media; a simulated gift queues it
// and "Vider la file" empties the queue. The screen page in the
// shell's own engine: a test of the picture shows on it, and gift animations are drawn with their
// transparency mask.
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <optional>
#include <string>

namespace trovalen::shell {
namespace screens_e2e {
namespace {

using trovalen::testing::TempDir;
using trovalen::testing::write_file;

using testing::click;
using testing::click_primary;
using testing::fill;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);

int tabs(QWebEnginePage* page) { return run_js(page, "document.querySelectorAll('.sc-tab').length").toInt(); }

TEST(ScreensEndToEnd, ScreensAndTheirMediaAreShownAndKeptAcrossARestart) {
  TempDir dir;
  write_file(dir / "point.png", kPng);
  std::string first;
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text_of(page, ".sc-tab-name"), QString::fromUtf8("Écran 1"));
    first = run_js(page, "document.querySelector('.sc-tab').dataset.screen").toString().toStdString();

    click(page, ".sc-new");
    ASSERT_TRUE(wait_until([&] { return tabs(page) == 2; }));
    EXPECT_TRUE(
        wait_until([&] { return text_of(page, ".sc-tab.active .sc-tab-name") == QString::fromUtf8("Écran 2"); }));

    // Through the main window's bridge, the one window that may hand paths to the back end.
    run_js(page, QString::fromStdString("window.__TROVALEN__.invoke('screens_add_files', {id: '" + first +
                                        "', paths: ['" + (dir / "point.png").string() +
                                        "']}).then((r) => { window.__added = r.refused.length; },"
                                        " (e) => { window.__added = String(e); })"));
    ASSERT_TRUE(wait_until([&] { return run_js(page, "window.__added !== undefined").toBool(); }));
    EXPECT_EQ(run_js(page, "String(window.__added)").toString(), "0");
    EXPECT_TRUE(wait_until([&] { return text_of(page, ".sc-tab .badge") == "1"; })) << "the event redraws the list";

    click(page, (".sc-tab[data-screen=\"" + first + "\"]").c_str());
    ASSERT_TRUE(shows(page, ".sc-item"));
    EXPECT_TRUE(wait_until(
        [&] { return text_of(page, ".sc-queue-text") == QString::fromUtf8("File d'attente : 0 en attente"); }));
    // The list and the detail side by side in this engine too.
    EXPECT_TRUE(
        run_js(page,
               "(() => { const l = document.querySelector('.sc-list').getBoundingClientRect();"
               " const d = document.querySelector('.sc-detail').getBoundingClientRect();"
               " return l.width > 0 && d.width > 0 && l.right <= d.left + 1 && Math.abs(l.top - d.top) < 2; })()")
            .toBool());
  }
  {
    ProgramRun run(dir, "web");
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(wait_until([&] { return tabs(page) == 2; }));
    EXPECT_EQ(run_js(page, "document.querySelector('.sc-tab[data-screen=\"" + QString::fromStdString(first) +
                               "\"] .badge').textContent")
                  .toString(),
              "1");
    EXPECT_TRUE(shows(page, ".sc-item"));
  }
}

// The legend button opens the screen's legend panel under the screen's card, with the legend's
// link and preview, and closes it again.
TEST(ScreensEndToEnd, TheLegendButtonOpensAndClosesTheScreensLegendPanel) {
  TempDir dir;
  ProgramRun run(dir, "web");
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
  ASSERT_NE(page, nullptr);
  const QString id = run_js(page, "document.querySelector('.sc-tab').dataset.screen").toString();
  click(page, ".sc-legend");
  ASSERT_TRUE(shows(page, ".board-panel .bp-form .bp-step"));
  EXPECT_TRUE(wait_until([&] {
    return run_js(page, "document.querySelector('.board-panel input[readonly]').value")
        .toString()
        .endsWith("/o/w/legende-" + id);
  }));
  EXPECT_TRUE(shows(page, ".board-panel .bp-frame"));
  click(page, ".sc-legend");
  EXPECT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.board-panel')").toBool(); }));
}

// Imports `file` into the screen `id` through the main window's bridge; the number of refused
// files, or the error.
QString import_into(QWebEnginePage* page, const std::string& id, const std::string& file) {
  run_js(page,
         QString::fromStdString("window.__added = undefined; window.__TROVALEN__.invoke('screens_add_files', {id: '" +
                                id + "', paths: ['" + file +
                                "']}).then((r) => { window.__added = r.refused.length; },"
                                " (e) => { window.__added = String(e); })"));
  if (!wait_until([&] { return run_js(page, "window.__added !== undefined").toBool(); })) return "no answer";
  return run_js(page, "String(window.__added)").toString();
}

TEST(ScreensEndToEnd, AMediaIsRenamedFromItsMenuAndTheScreenPageShowsItsTestAndDrawsGiftAnimations) {
  TempDir dir;
  write_file(dir / "point.png", kPng);
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.open_page("ecrans", ".sc-tab");
  ASSERT_NE(page, nullptr);
  const std::string id = run_js(page, "document.querySelector('.sc-tab').dataset.screen").toString().toStdString();
  ASSERT_EQ(import_into(page, id, (dir / "point.png").string()), "0");
  ASSERT_TRUE(shows(page, ".sc-item"));

  // The card's menu, opened where its name is, renames it through the prompt.
  run_js(page,
         "(() => { const b = document.querySelector('.sc-item .sc-item-name b'); const r = b.getBoundingClientRect();"
         " b.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2,"
         " clientX: r.left + 4, clientY: r.top + 4})); })()");
  ASSERT_TRUE(shows(page, ".ctx-menu"));
  run_js(page,
         "[...document.querySelectorAll('.ctx-menu .ctx-item')].find((n) => n.textContent.includes('Renommer'))"
         ".click()");
  ASSERT_TRUE(shows(page, ".modal input"));
  fill(page, ".modal input", "Point rouge");
  click_primary(page, ".modal input");
  EXPECT_TRUE(wait_until([&] { return text_of(page, ".sc-item .sc-item-name b") == "Point rouge"; }));
  const std::string item = run_js(page, "document.querySelector('.sc-item').dataset.item").toString().toStdString();

  // A gift of a simulated live fires the media; no real page shows the screen yet (the Screens
  // page's preview is none), so it waits in its queue, whose line tells it and which "Vider la
  // file" empties.
  auto listed = run.command("screens_list");
  ASSERT_TRUE(listed) << listed.error();
  boost::json::object stored = listed->as_array().at(0).at("items").as_array().at(0).as_object();
  stored["enabled"] = true;
  stored["trigger"] = boost::json::object{{"kind", "cadeaux"}, {"gift_ids", boost::json::array{5655}}};
  auto updated = run.command("screens_update_item", {{"screen", id}, {"item", stored}});
  ASSERT_TRUE(updated) << updated.error();
  auto simulated = run.command("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}, {"events", 1}, {"gapMs", 0}});
  ASSERT_TRUE(simulated) << simulated.error();
  EXPECT_TRUE(wait_until([&] {
    return text_of(page, ".sc-queue-text").startsWith(QString::fromUtf8("File d'attente : 1 en attente"));
  })) << text_of(page, ".sc-queue-text").toStdString();
  EXPECT_EQ(run_js(page, "document.querySelectorAll('.sc-queue-list .sc-entry').length").toInt(), 1);
  run_js(page,
         "[...document.querySelectorAll('.sc-queue button')].find((b) => b.textContent.includes('Vider')).click()");
  EXPECT_TRUE(wait_until([&] {
    return run_js(page,
                  "[...document.querySelectorAll('.toast .toast-message')].some((n) => n.textContent === '1 retiré(s) "
                  "de la file')")
        .toBool();
  }));
  EXPECT_TRUE(wait_until(
      [&] { return text_of(page, ".sc-queue-text") == QString::fromUtf8("File d'attente : 0 en attente"); }));

  // The screen page, as the broadcasting software would show it, in the shell's engine.
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  auto status = run.command("get_overlay_status");
  ASSERT_TRUE(status) << status.error();
  const std::string base_url(status->at("base_url").as_string());
  const auto code_at = base_url.rfind("/k/");
  ASSERT_NE(code_at, std::string::npos);
  const std::string base = "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(code_at);
  QWebEnginePage screen(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&screen);
  view.resize(800, 450);
  view.show();
  std::optional<bool> loaded;
  QObject::connect(&screen, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  screen.load(QUrl(QString::fromStdString(base + "/o/w/ecran-" + id)));
  ASSERT_TRUE(wait_until([&] { return loaded.has_value(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(*loaded);
  ASSERT_TRUE(wait_until([&] { return run_js(&screen, "document.body.dataset.settings === '1'").toBool(); }));

  auto tested = run.command("screens_test", {{"screen", id}, {"item", item}});
  ASSERT_TRUE(tested) << tested.error();
  EXPECT_TRUE(wait_until(
      [&] { return run_js(&screen, "(document.querySelector('img.sc-media') || {}).complete === true").toBool(); }));

  // Both painters on a 16 × 8 frame: the colour picture (green) on the left, its mask on the
  // right, red on the mask's left half only.
  run_js(&screen,
         "window.__painted = undefined;"
         "import(new URL('/o/assets/shared/gift-canvas.js', location.href).href).then(({ painterFor }) => {"
         "  const frame = document.createElement('canvas'); frame.width = 16; frame.height = 8;"
         "  const f = frame.getContext('2d');"
         "  f.fillStyle = 'rgb(0, 200, 0)'; f.fillRect(0, 0, 8, 8);"
         "  f.fillStyle = 'rgb(255, 0, 0)'; f.fillRect(8, 0, 4, 8);"
         "  f.fillStyle = 'rgb(0, 0, 0)'; f.fillRect(12, 0, 4, 8);"
         "  const config = { video_w: 16, video_h: 8, w: 8, h: 8, rgb: [0, 0, 8, 8], alpha: [8, 0, 8, 8], frames: 1 };"
         "  const out = [];"
         "  for (const kind of ['2d', 'webgl']) {"
         "    const canvas = document.createElement('canvas'); canvas.width = 8; canvas.height = 8;"
         "    const painter = painterFor(canvas, config, kind);"
         "    if (!painter) { out.push(kind + ' none'); continue; }"
         "    painter.draw(frame);"
         "    const copy = document.createElement('canvas'); copy.width = canvas.width; copy.height = canvas.height;"
         "    const c = copy.getContext('2d'); c.drawImage(canvas, 0, 0);"
         "    const at = (x) => [...c.getImageData(x, canvas.height / 2, 1, 1).data];"
         "    const [r, g, b, a] = at(0); const hidden = at(canvas.width - 1)[3];"
         "    out.push(kind + ' ' + (a > 240 && g > 180 && r < 20 && b < 20 && hidden < 15 ? 'ok' : at(0) + '/' + "
         "hidden));"
         "  }"
         "  window.__painted = out.join(', ');"
         "}, (e) => { window.__painted = String(e); });");
  ASSERT_TRUE(wait_until([&] { return run_js(&screen, "window.__painted !== undefined").toBool(); }));
  const QString painted = run_js(&screen, "window.__painted").toString();
  EXPECT_TRUE(painted.startsWith("2d ok, ")) << painted.toStdString();
  EXPECT_TRUE(painted.endsWith("webgl ok") || painted.endsWith("webgl none")) << painted.toStdString();
}

}  // namespace
}  // namespace screens_e2e
}  // namespace trovalen::shell
