// The layout check of the pages' tests (ui/test/pages/layout-faults.js) run in the shell's own
// engine: the faults it finds in a page once the page has drawn a frame.
#pragma once

#include "shell/event_loop_for_test.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>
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

}  // namespace trovalen::shell::testing
