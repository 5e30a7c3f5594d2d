// The shell's tests wait with the Qt event loop running, so that the pages, the bridge and the
// back end's posted events move on meanwhile.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trovalen::shell::testing {

// Runs the event loop until `done` holds or the limit passes; whether it holds.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The result of `script` run in `page` (an invalid value when it gave none in 30 seconds, or when
// the page was deleted meanwhile: the program replaces a page whose process ended).
inline QVariant run_js(QWebEnginePage* page, const QString& script) {
  auto out = std::make_shared<std::optional<QVariant>>();
  const QPointer<QWebEnginePage> alive(page);
  page->runJavaScript(script, [out](const QVariant& v) { *out = v; });
  wait_until([&] { return out->has_value() || alive.isNull(); }, std::chrono::milliseconds(30000));
  return out->value_or(QVariant());
}

// Whether the main window's page comes to be shown, its entrance over: the frame draws the window's
// first page unseen, taking neither a click nor the keyboard, until the start's warnings are in
// above it (a page change draws the new page at once), then the page's parts come in, sliding a few
// pixels into their places; a test acts on a page, or reads where its parts are, once that is done.
inline bool page_shown(QWebEnginePage* page) {
  return wait_until([&] {
    return run_js(page,
                  "(() => { const main = document.querySelector('#main');"
                  "  return !!main && !main.matches('.first-drawing') &&"
                  "    !main.getAnimations({ subtree: true }).some((a) => a.playState === 'running' &&"
                  "      a.effect && a.effect.getComputedTiming().endTime !== Infinity); })()")
        .toBool();
  });
}

}  // namespace trovalen::shell::testing
