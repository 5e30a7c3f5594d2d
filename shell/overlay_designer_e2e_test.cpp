// The overlay designer in the real shell on the offscreen platform, as the streamer uses it: a page
// of the loopback server framed by the interface finds no command bridge; an overlay is made from
// a built-in template, edited with its live preview (the preview page's messages reach the
// editor), an element dragged and the drag undone, saved, duplicated, exported, imported and
// deleted; a timer is started and given time from its card. No page writes a console error.
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace overlay_designer_e2e {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::TempDir;

using testing::click;
using testing::dialog_ready;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

// The number of overlay cards on the page (the keyboard's left out).
int cards(QWebEnginePage* page) {
  return run_js(page, "document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card)').length").toInt();
}

// Chooses `item` in the "⋯" menu of card `id`.
void card_menu(QWebEnginePage* page, const std::string& id, const QString& item) {
  run_js(page, QString::fromStdString("document.querySelector('.ov-card[data-id=\"" + id + "\"] .ov-more').click()"));
  ASSERT_TRUE(shows(page, ".ctx-menu .ctx-item[data-id=\"" + item + "\"]"));
  click(page, ".ctx-menu .ctx-item[data-id=\"" + item + "\"]");
}

// Answers the file dialog that the page opened with `path`; the path it chose, or empty when no
// dialog opened.
QString answer_file_dialog(ProgramRun& run, const QString& path) {
  // The dialog shown now: one that was answered before may linger until it is deleted.
  QFileDialog* dialog = nullptr;
  const auto shown = [&] {
    for (QFileDialog* d : run.shell().window("main")->findChildren<QFileDialog*>())
      if (d->isVisible()) dialog = d;
    return dialog != nullptr;
  };
  if (!wait_until(shown)) return {};
  // The file typed in the dialog's own name field, as the streamer would.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!name) return {};
  name->setText(path);
  const QString chosen = dialog->selectedFiles().value(0);
  QMetaObject::invokeMethod(dialog, "accept");
  return chosen;
}

// A click in the middle of the on-preview editor, and when it picked an element, at once (in the
// same task, so that the element is still where it was picked) a press, a move of `dx` screen
// pixels and a release there: the status after the click, and after the drag (empty when the
// click picked nothing). The alerts page shows its element only while a sample lasts.
QStringList pick_and_drag(QWebEnginePage* page, int dx) {
  return run_js(page,
                QString::fromUtf8(
                    "(() => { const l = document.querySelector('.ovp-layer'); const r = l.getBoundingClientRect();"
                    "  const s = document.querySelector('.ovp-status');"
                    "  const x = r.left + r.width / 2, y = r.top + r.height / 2;"
                    "  const ev = (type, cx, buttons) => l.dispatchEvent(new PointerEvent(type, {bubbles: true,"
                    "    clientX: cx, clientY: y, button: 0, buttons, pointerId: 1, isPrimary: true, altKey: true}));"
                    "  ev('pointerdown', x, 1); ev('pointerup', x, 0);"
                    "  const picked = s.textContent;"
                    "  if (!picked.includes('Échap : désélectionner')) return [picked, ''];"
                    "  ev('pointerdown', x, 1); ev('pointermove', x + %1 / 2, 1); ev('pointermove', x + %1, 1);"
                    "  ev('pointerup', x + %1, 0);"
                    "  return [picked, s.textContent]; })()")
                    .arg(dx))
      .toStringList();
}

TEST(OverlayDesignerEndToEnd, TheStreamerMakesEditsDragsUndoesSavesCopiesAndControlsOverlaysInTheShell) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  std::vector<std::string> console;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  run.shell().set_console_listener_for_testing(
      [&](const std::string&, const QString& line) { console.push_back(line.toStdString()); });
  QWebEnginePage* page = run.open_page("overlay", ".ov-toolbar");
  ASSERT_NE(page, nullptr);
  // The release notice is taken as read, so that it does not come between the designer's dialogs.
  run_js(page, "localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11'); location.reload()");
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.ov-toolbar')").toBool(); }));
  page = run.open_page("overlay", ".ov-toolbar");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  // The server's status has come: the previews and links have their base.
  ASSERT_TRUE(wait_until([&] {
    return !run_js(page, "document.querySelector('.ov-kb-card .ov-link-field').value").toString().isEmpty();
  }));

  // A page of the loopback server framed by the interface finds no command bridge.
  {
    FakeHttpServer probe;
    probe.route("GET", "/probe.html", [](const FakeHttpRequest&) {
      return FakeHttpResponse::text(
          "<!doctype html><script>parent.postMessage({bridge: typeof window.__TROVALEN__, shell: typeof "
          "window.__TROVALEN_SHELL__, channel: typeof window.QWebChannel, transport: !!(window.qt && "
          "window.qt.webChannelTransport)}, '*');</script>",
          200, "text/html");
    });
    run.shell().guard().set_overlay_port(probe.port());
    run_js(page, QString::fromStdString(
                     "addEventListener('message', (e) => e.data && 'bridge' in e.data && console.log('probe:' + "
                     "JSON.stringify(e.data)));"
                     "{ const f = document.createElement('iframe'); f.src = 'http://127.0.0.1:" +
                     std::to_string(probe.port()) + "/probe.html'; document.body.appendChild(f); }"));
    std::string seen;
    ASSERT_TRUE(wait_until([&] {
      for (const std::string& line : console)
        if (line.starts_with("probe:")) seen = line;
      return !seen.empty();
    }));
    EXPECT_EQ(seen, R"(probe:{"bridge":"undefined","shell":"undefined","channel":"undefined","transport":false})");
    run.shell().guard().set_overlay_port(run.overlay_port());
    run_js(page, "document.querySelectorAll('body > iframe').forEach((f) => f.remove())");
  }
  const int boards = cards(page);

  // "Créer": the alerts, then the first template.
  click(page, ".ov-toolbar .btn-primary");
  ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Créer un overlay"), ".ov-create-tile[data-id=\"alerts\"]"));
  run_js(page,
         "document.querySelector('.ov-create-tile[data-id=\"alerts\"]').dispatchEvent(new MouseEvent('dblclick', "
         "{bubbles: true}))");
  ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Choisir un modèle"), ".ov-template[data-id]:not([data-id=\"\"])"));
  const std::string template_id =
      run_js(page, "document.querySelector('.ov-template[data-id]:not([data-id=\"\"])').dataset.id")
          .toString()
          .toStdString();
  click(page, ".ov-template[data-id]:not([data-id=\"\"])");
  run_js(
      page,
      "document.querySelector('.ov-templates').closest('.modal').querySelector('.modal-footer .btn-primary').click()");
  ASSERT_TRUE(shows(page, ".ove-editor"))
      << run_js(
             page,
             "[...document.querySelectorAll('.modal-header h3, .toast-message')].map((t) => t.textContent).join(' | ')")
             .toString()
             .toStdString();
  auto listed = run.command("overlays_list", {{"legacy", nullptr}});
  ASSERT_TRUE(listed);
  std::string id;
  for (const auto& i : listed->as_array())
    if (i.at("kind").as_string() == "alerts") id = std::string(i.at("id").as_string());
  ASSERT_FALSE(id.empty());
  auto templates = run.command("overlay_templates_list");
  ASSERT_TRUE(templates);
  std::int64_t template_design = 0;
  for (const auto& t : templates->as_array())
    if (t.at("id").as_string() == template_id) template_design = t.at("design").to_number<std::int64_t>();

  // The live preview: the edit page tells the editor it is ready and shows its elements; a press
  // in the middle of the preview picks one, a drag moves it, "Annuler" takes it back. (On a loaded
  // machine the preview's page takes ten seconds and more to load.)
  ASSERT_TRUE(shows(page, ".ovl-frame"));
  QStringList picks;
  ASSERT_TRUE(wait_until(
      [&] {
        picks = pick_and_drag(page, 40);
        return picks.size() == 2 && !picks[1].isEmpty();
      },
      60s))
      << picks.join(" | ").toStdString();
  const QString picked = picks[0];
  EXPECT_TRUE(picked.contains("X 0 px")) << picked.toStdString();
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".ovp-status") != picked; })) << picked.toStdString();
  const QString dragged = text_of(page, ".ovp-status");
  EXPECT_TRUE(dragged.contains(QString::fromUtf8("Échap : désélectionner"))) << dragged.toStdString();
  EXPECT_FALSE(dragged.contains("X 0 px")) << dragged.toStdString();
  click(page, ".ovp-undo");
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".ovp-status").contains("X 0 px"); }))
      << text_of(page, ".ovp-status").toStdString();

  // Saved: the template's design, and no element moved.
  run_js(page,
         "document.querySelector('.ove-editor').closest('.modal').querySelector('.modal-footer .btn-primary').click()");
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "!!document.querySelector('.ove-editor')").toBool(); }));
  listed = run.command("overlays_list", {{"legacy", nullptr}});
  for (const auto& i : listed->as_array()) {
    if (i.at("id").as_string() != id) continue;
    EXPECT_EQ(i.at("design").to_number<std::int64_t>(), template_design);
    EXPECT_FALSE(i.at("style").as_object().contains("elements"));
  }
  ASSERT_TRUE(wait_until([&] { return cards(page) == boards + 1; }));

  // Duplicated, exported, imported, deleted.
  card_menu(page, id, "duplicate");
  ASSERT_TRUE(wait_until([&] { return cards(page) == boards + 2; }));
  card_menu(page, id, "export");
  const QString file = QString::fromStdString((dir.path() / "mes-alertes.overlay.json").string());
  ASSERT_EQ(answer_file_dialog(run, file), file);
  ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(file); }))
      << run_js(page, "[...document.querySelectorAll('.toast-message')].map((t) => t.textContent).join(' | ')")
             .toString()
             .toStdString();
  click(page, ".ov-toolbar .btn-secondary");
  ASSERT_EQ(answer_file_dialog(run, file), file);
  ASSERT_TRUE(wait_until([&] { return cards(page) == boards + 3; }));
  card_menu(page, id, "delete");
  ASSERT_TRUE(dialog_ready(page, "Supprimer l\\'overlay", ".modal .btn-danger"));
  click(page, ".modal .btn-danger");
  ASSERT_TRUE(wait_until([&] { return cards(page) == boards + 2; }));

  // A timer started from its card, then given a minute.
  auto timer = run.command("overlays_create", {{"kind", "timer"}});
  ASSERT_TRUE(timer);
  const std::string timer_id(timer->at("id").as_string());
  const QString toggle = QString::fromStdString(".ov-card[data-id=\"" + timer_id + "\"] .ov-toggle");
  ASSERT_TRUE(shows(page, toggle));
  click(page, toggle);
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, QString::fromStdString(".ov-card[data-id=\"" + timer_id + "\"] .ov-status-chip")) ==
           "En cours";
  }));
  click(page, QString::fromStdString(".ov-card[data-id=\"" + timer_id + "\"] .ov-timer-bar button"));
  ASSERT_TRUE(wait_until([&] {
    return run_js(page, "[...document.querySelectorAll('.toast.error')].length").toInt() == 0 &&
           text_of(page, QString::fromStdString(".ov-card[data-id=\"" + timer_id + "\"] .ov-status-chip")) ==
               "En cours";
  }));
  auto statuses = run.command("overlays_game_statuses");
  ASSERT_TRUE(statuses);
  EXPECT_EQ(statuses->at(timer_id).as_string(), "running");

  wait_until([] { return false; }, 1s);  // late answers and events of the pages arrive meanwhile
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

}  // namespace
}  // namespace overlay_designer_e2e
}  // namespace trovalen::shell
