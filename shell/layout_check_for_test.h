// The layout checks of the pages' tests run in the shell's own engine: the faults the layout check
// (ui/test/pages/layout-faults.js) finds in a page once the page has drawn a frame, and the shifts
// of a page that no input caused (ui/test/pages/layout-shifts.js).
#pragma once

#include "shell/event_loop_for_test.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <string>
#include <vector>

namespace trovalen::shell::testing {

// The check: an expression giving the list of faults it finds.
inline QString layout_check() {
  QFile file(QStringLiteral(TROVALEN_SOURCE_DIR "/ui/test/pages/layout-faults.js"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("['the layout check could not be read']");
  return QString::fromUtf8(file.readAll());
}

// Adds to `faults` what the check finds in `page` once it has drawn a frame (what the last changes
// lay out, the size observers included, has then run), each line led by `where`.
inline void check_layout(QWebEnginePage* page, const QString& check, const std::string& where,
                         std::vector<std::string>& faults) {
  run_js(page,
         "window.__drawn = false; requestAnimationFrame(() => requestAnimationFrame(() => (window.__drawn = true)))");
  if (!wait_until([&] { return run_js(page, "window.__drawn").toBool(); }))
    faults.push_back(where + ": the page drew no frame");
  const QVariant found = run_js(page, check);
  if (!found.isValid()) faults.push_back(where + ": the check gave no answer");
  for (const QString& fault : found.toStringList()) faults.push_back(where + ": " + fault.toStdString());
}

// The check of the page moving by itself (ui/test/pages/layout-shifts.js, the pages' tests' own),
// put into every window of `profile` as its document is made, and into the frames of its pages
// (whose own inputs, a pick in a gallery, it tells the page): from the page's first drawing on, it
// notes each shift of the page that the streamer did not cause (the engine's record, and the places
// of the page's controls where that record is silent). Whether it could be read.
inline bool watch_layout_shifts(QWebEngineProfile* profile) {
  QFile file(QStringLiteral(TROVALEN_SOURCE_DIR "/ui/test/pages/layout-shifts.js"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QWebEngineScript watch;
  watch.setName(QStringLiteral("layout-shifts"));
  watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
  watch.setWorldId(QWebEngineScript::MainWorld);
  watch.setRunsOnSubFrames(true);
  watch.setSourceCode(QString::fromUtf8(file.readAll()));
  profile->scripts()->insert(watch);
  return true;
}

// Runs `script` in `page` as the streamer's own act: a test's click by script stands for the
// streamer's, and the check of the page moving by itself (watch_layout_shifts) is told so, as of
// what that act sets off (its requests and their answers). Gives what the script gives.
inline QVariant as_the_streamer(QWebEnginePage* page, const QString& script) {
  return run_js(
      page, "window.__layoutShifts ? window.__layoutShifts.act(() => { return " + script + "; }) : (" + script + ")");
}

// The shifts that check noted in `page` so far, each led by `where`; a page where it does not
// run says so.
inline std::vector<std::string> layout_shifts(QWebEnginePage* page, const std::string& where) {
  const QVariant lines = run_js(page, "window.__layoutShifts ? window.__layoutShifts.lines : null");
  if (!lines.isValid() || lines.isNull()) return {where + ": the check of the page moving does not run"};
  std::vector<std::string> out;
  for (const QString& line : lines.toStringList()) out.push_back(where + ": " + line.toStdString());
  return out;
}

}  // namespace trovalen::shell::testing
