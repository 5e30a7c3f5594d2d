// A shared creation's "partage-" overlay page in the application's own web engine, with the real
// back end and a local share server over TLS: the page draws the creation with the picture its
// stream delivers, the overlay server serves that picture at its address, and nothing goes wrong
// in the page.
#include "base/base64.h"
#include "fakes/fake_share_server.h"
#include "fakes/temp_dir.h"
#include "sharing/client.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace shared_page_e2e {
namespace {

using trovalen::testing::FakeShareServer;
using trovalen::testing::TempDir;

using testing::ProgramRun;
using testing::run_js;
using testing::wait_until;

constexpr const char* kShareId = "0a1b2c3d";
constexpr const char* kPicture = "f-0123456789abcdef.png";
// A one-pixel PNG.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// A page that keeps the engine's console errors.
class SharedPageWatched final : public QWebEnginePage {
 public:
  explicit SharedPageWatched(QWebEngineProfile* profile) : QWebEnginePage(profile) {}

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
    problems.push_back(message.toStdString() + " (" + source.toStdString() + ":" + std::to_string(line) + ")");
  }
};

std::string overlay_base(ProgramRun& run) {
  if (!wait_until([&] { return run.overlay_port() != 0; })) return {};
  auto status = run.command("get_overlay_status");
  if (!status) return {};
  const std::string base_url(status->at("base_url").as_string());
  const auto code_at = base_url.rfind("/k/");
  if (code_at == std::string::npos) return {};
  return "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(code_at);
}

TEST(SharedPageEndToEnd, TheSharedCreationsPageDrawsItWithThePictureItsStreamDelivers) {
  TempDir dir;
  FakeShareServer server;
  const std::string png = *decode_base64(kPngBase64);
  boost::json::object creation{
      {"key", "zzzzzzzz"},
      {"name", "Partagé"},
      {"format", "portrait"},
      {"elements", boost::json::array{boost::json::object{
                       {"id", "0e000001"},
                       {"kind", boost::json::object{{"type", "image"}, {"file", kPicture}, {"fit", "remplir"}}},
                       {"w", 300},
                       {"h", 300}}}}};
  FakeShareServer::Share share;
  share.info = {{"id", kShareId}, {"title", "Partagé"}, {"games", boost::json::array{"tous"}}};
  share.document = {{"title", "Partagé"}, {"creation", creation}};
  share.images = {{kPicture, png}};
  server.add_share(kShareId, std::move(share));
  auto options = std::make_shared<sharing::ShareServerOptions>();
  options->base = server.base();
  options->client = server.client_options();
  TestOverrides overrides;
  overrides.set<const sharing::ShareServerOptions>(sharing::kShareServerService, options);

  ProgramRun run(dir, "web", 0, overrides);
  ASSERT_TRUE(run.ok());
  const std::string base = overlay_base(run);
  ASSERT_FALSE(base.empty());

  SharedPageWatched page(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&page);
  view.resize(540, 960);
  view.show();
  ASSERT_TRUE(page.open(base + "/o/w/partage-" + kShareId));
  EXPECT_TRUE(wait_until([&] { return run_js(&page, "document.body.dataset.drawn === '1'").toBool(); },
                         std::chrono::seconds(10)));
  EXPECT_TRUE(wait_until(
      [&] {
        return run_js(&page,
                      "[...document.querySelectorAll('img.crt-pic')].some((i) => "
                      "i.src.startsWith('data:image/png;base64,') && !i.hidden && i.naturalWidth === 1)")
            .toBool();
      },
      std::chrono::seconds(10)))
      << run_js(&page, "document.body.innerHTML").toString().toStdString();
  // The picture's own address answers with the same bytes, as a picture.
  const QString check = QString::fromStdString(
      "window.__served = undefined; fetch('" + base + "/o/creation-image/" + kShareId + "/" + kPicture +
      "').then(async (r) => window.__served = r.status + ' ' + r.headers.get('content-type') + ' ' + "
      "(await r.arrayBuffer()).byteLength, () => window.__served = 'failed');");
  run_js(&page, check);
  ASSERT_TRUE(wait_until([&] { return run_js(&page, "window.__served !== undefined").toBool(); }));
  EXPECT_EQ(run_js(&page, "window.__served").toString().toStdString(), "200 image/png " + std::to_string(png.size()));
  EXPECT_TRUE(page.problems.empty()) << ::testing::PrintToString(page.problems);
}

}  // namespace
}  // namespace shared_page_e2e
}  // namespace trovalen::shell
