// The Gift animations page in the real shell on the offscreen platform with the real back end,
// TikTok's effect list and CDN on a local HTTPS fake: the page lays out without faults with the
// catalogue's animated gifts, a preview downloads the animation and plays it in its frame, the
// cache and progress lines follow, its test goes to the overlay, and an animation page's render
// report shows as the rendering line; no page writes a console error.
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "gift_fx/archive.h"
#include "gift_fx/archive_samples_test.h"
#include "gift_fx/gift_fx_setup.h"
#include "overlay/test_support.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace animations_page_e2e {
namespace {

using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::TempDir;

using testing::check_layout;
using testing::layout_check;
using testing::ProgramRun;
using testing::run_js;
using testing::text_of;
using testing::wait_until;

TEST(AnimationsPageEndToEnd, PreviewsTestsAndShowsTheCacheProgressAndRenderReport) {
  const std::string cdn = "p16-webcast.tiktokcdn.com";
  FakeHttpServer fake{{.tls = true, .extra_dns_names = {gift_fx::EffectHosts{}.webcast_host, cdn}}};
  const std::string archive = gift_fx::testing::sample_archive();
  fake.route("GET", "/webcast/assets/effects/", [&](const FakeHttpRequest&) {
    return FakeHttpResponse::text(
        fmt::format(R"({{"status_code":0,"data":{{"assets":[{{"id":7,"resource_type":4,"md5":"{}",)"
                    R"("resource_url":{{"url_list":["https://{}/fx/7.zip"]}}}}]}}}})",
                    gift_fx::md5_hex(archive), cdn));
  });
  fake.route("GET", "/fx/7.zip", [&](const FakeHttpRequest&) { return FakeHttpResponse::text(archive); });
  auto options = std::make_shared<gift_fx::GiftFxSetupOptions>();
  options->client.extra_root_pem_for_testing = fake.root_pem();
  for (const auto& host : {gift_fx::EffectHosts{}.webcast_host, cdn}) {
    options->client.host_overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, fake.port()});
  }
  TestOverrides overrides;
  overrides.set<const gift_fx::GiftFxSetupOptions>(gift_fx::kGiftFxService, options);

  TempDir dir;
  trovalen::testing::write_file(
      dir / "Roaming" / "TrovalenZeza" / "gifts" / "gifts.json",
      R"({"version":1,"updated_at_ms":1700000000000,"gifts":[)"
      R"({"id":6369,"name":"<img src=x onerror=alert(1)>","diamonds":29999,"confirmed":true,"effect_id":7,"audio":true},)"
      R"({"id":5655,"name":"Rose","diamonds":1,"confirmed":true}]})");
  ProgramRun run(dir, "web", 0, std::move(overrides));
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("animations", ".fx-tile[data-gift=\"6369\"]");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(run_js(page, "document.querySelectorAll('.fx-tile').length").toInt(), 1);
  EXPECT_EQ(text_of(page, ".fx-tile .fx-name"), QString::fromUtf8("🔊 <img src=x onerror=alert(1)>"));
  EXPECT_EQ(text_of(page, ".fx-tile .fx-badge"), QString::fromUtf8("À télécharger"));
  ASSERT_TRUE(wait_until([&] { return !text_of(page, ".fx-cache-text").isEmpty(); }));
  EXPECT_EQ(text_of(page, ".fx-cache-text"), QString::fromUtf8("Aucune animation sur ton PC pour l'instant"));
  // The link comes with the overlay server's status, which may arrive after the cache's line.
  ASSERT_TRUE(
      wait_until([&] { return !run_js(page, "document.querySelector('.fx-link').value").toString().isEmpty(); }));
  EXPECT_TRUE(run_js(page, "document.querySelector('.fx-link').value").toString().endsWith("/o/w/animations-cadeaux"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "animations", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});

  // A preview downloads the animation and plays it in its frame in this engine.
  run_js(page, "document.querySelector('.fx-tile .fx-play').click()");
  ASSERT_TRUE(
      wait_until([&] { return run_js(page, "!!document.querySelector('.modal iframe.fx-preview-frame')").toBool(); },
                 std::chrono::seconds(30)))
      << text_of(page, ".toast.error .toast-message").toStdString();
  EXPECT_EQ(text_of(page, ".fx-tile .fx-badge"), QString::fromUtf8("Prête ✓"));
  // The frame's page (another origin) has loaded once the engine times its navigation.
  ASSERT_TRUE(wait_until(
      [&] {
        return run_js(page,
                      "performance.getEntriesByType('resource').some((e) => e.initiatorType === 'iframe' &&"
                      "  e.name.endsWith('/o/fx?apercu=1&effet=7'))")
            .toBool();
      },
      std::chrono::seconds(20)));
  check_layout(page, layout_check(), "animations > preview", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  // Its test goes to the overlay.
  run_js(page, "document.querySelector('.fx-preview-foot button').click()");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".toast.success .toast-message") == QString::fromUtf8("Animation envoyée à l'overlay");
  })) << text_of(page, ".toast.error .toast-message").toStdString();
  run_js(page, "document.querySelector('.modal-footer button').click()");
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".fx-cache-text").startsWith(QString::fromUtf8("1 animation")); },
                         std::chrono::seconds(20)));
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "document.querySelector('.fx-progress').hidden").toBool(); }));
  EXPECT_EQ(text_of(page, ".fx-progress-text"), QString::fromUtf8("Toutes les animations sont prêtes (1) ✓"));

  // An animation page's render report becomes the rendering line.
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  auto status = run.command("get_overlay_status");
  ASSERT_TRUE(status) << status.error();
  const std::string base_url(status->at("base_url").as_string());
  const std::string code = base_url.substr(base_url.rfind("/k/"));
  const auto report = overlay::testing::http_request(
      run.overlay_port(), "GET", code + "/o/fx/diag?r=webgl&fps=59.5&dropped=2&frames=240&ua=obs-browser",
      {{"Host", "127.0.0.1:" + std::to_string(run.overlay_port())}});
  EXPECT_EQ(report.status, 204);
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "document.querySelector('.fx-render').hidden").toBool(); }));
  EXPECT_EQ(text_of(page, ".fx-render"),
            QString::fromUtf8("Dernier rendu dans OBS : WebGL (carte graphique) · 60 i/s · 2 image(s) perdue(s) "
                              "(à l'instant)"));
  EXPECT_EQ(run_js(page, "window.__xss === undefined && document.querySelectorAll('.fx-page img').length").toInt(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace animations_page_e2e
}  // namespace trovalen::shell
