// The gift animation page in the shell's own engine (Qt WebEngine) on the offscreen platform with
// the real back end: the page as the broadcasting software shows it opens its stream, becomes the
// consumer of the gift animation queue, and its modules load; closing it gives the queue up.
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::shell {
namespace gift_fx_e2e {
namespace {

using trovalen::testing::TempDir;

using testing::ProgramRun;
using testing::run_js;
using testing::wait_until;

TEST(GiftFxEndToEnd, TheAnimationPageConsumesTheQueueInTheShellsEngine) {
  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  auto status = run.command("get_overlay_status");
  ASSERT_TRUE(status) << status.error();
  const std::string base_url(status->at("base_url").as_string());
  const auto code_at = base_url.rfind("/k/");
  ASSERT_NE(code_at, std::string::npos);
  const std::string base = "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(code_at);
  auto pages = [&] {
    auto queue = run.command("gift_fx_queue_status");
    return queue ? queue->at("pages").to_number<std::uint64_t>() : 99;
  };
  EXPECT_EQ(pages(), 0U);

  auto view = std::make_unique<QWebEngineView>();
  auto page = std::make_unique<QWebEnginePage>(run.shell().profile());
  view->setPage(page.get());
  view->resize(800, 450);
  view->show();
  std::optional<bool> loaded;
  QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  page->load(QUrl(QString::fromStdString(base + "/o/fx")));
  ASSERT_TRUE(wait_until([&] { return loaded.has_value(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(*loaded);
  EXPECT_TRUE(wait_until([&] { return pages() == 1; }, std::chrono::seconds(20)));

  // The page's modules run in this engine: the caption's parts stay plain text.
  run_js(page.get(),
         "window.__parts = undefined;"
         "import(new URL('/o/assets/fx/gift-fx-model.js', location.href).href).then((m) => {"
         "  const p = m.fxCaptionParts({ user: ' <b>Léa</b> ', gift_name: 'Lion', count: 2 });"
         "  window.__parts = p.user + '|' + p.gift + '|' + m.fxFitBox(540, 960, 800, 450).width;"
         "}, (e) => { window.__parts = String(e); });");
  ASSERT_TRUE(wait_until([&] { return run_js(page.get(), "window.__parts !== undefined").toBool(); }));
  EXPECT_EQ(run_js(page.get(), "window.__parts").toString(), QString::fromUtf8("<b>Léa</b>|Lion ×2|253"));
  EXPECT_TRUE(run_js(page.get(), "document.getElementById('stage') !== null").toBool());

  view.reset();  // the view goes first: the page is not its own
  page.reset();
  EXPECT_TRUE(wait_until([&] { return pages() == 0; }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace gift_fx_e2e
}  // namespace trovalen::shell
