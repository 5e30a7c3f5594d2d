// A scene that arrives by its share code in the real shell on the offscreen platform, with the
// real back end and a local share server: "Importer", the code pasted with its hyphen, the scene
// added to the list and kept in presets.json.
#include "fakes/fake_share_server.h"
#include "fakes/temp_dir.h"
#include "sharing/client.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>

namespace trovalen::shell {
namespace share_code_e2e {
namespace {

using trovalen::testing::FakeShareServer;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

using testing::click;
using testing::click_primary;
using testing::dialog_ready;
using testing::fill;
using testing::ProgramRun;
using testing::run_js;
using testing::wait_until;

TEST(ShareCodeEndToEnd, ASceneArrivesByItsCodeInTheScenesPage) {
  TempDir dir;
  FakeShareServer server;
  server.add_scene("7K4MQ2XA", boost::json::parse(R"({"format":"trovalen-scene","version":1,)"
                                                  R"("scene":{"name":"Reçue","game":"minecraft","rules":[]}})"));
  auto options = std::make_shared<sharing::ShareServerOptions>();
  options->base = server.base();
  options->client = server.client_options();
  TestOverrides overrides;
  overrides.set<const sharing::ShareServerOptions>(sharing::kShareServerService, options);
  {
    ProgramRun run(dir, "web", std::nullopt, overrides);
    ASSERT_TRUE(run.ok());
    QWebEnginePage* page = run.open_page("presets", ".scenes-import");
    ASSERT_NE(page, nullptr);
    click(page, ".scenes-import");
    ASSERT_TRUE(dialog_ready(page, QString::fromUtf8("Importer une scène"), ".scenes-code-field"));
    fill(page, ".scenes-code-field", "7k4m-q2xa");
    click_primary(page, ".scenes-code-field");
    EXPECT_TRUE(wait_until([&] {
      return run_js(page,
                    "[...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Scène « Reçue » "
                    "ajoutée.'))")
          .toBool();
    })) << run_js(page, "(document.querySelector('.scenes-code-error') || {}).textContent || ''")
               .toString()
               .toStdString();
    EXPECT_TRUE(
        wait_until([&] { return run_js(page, "document.querySelectorAll('.scene-row').length").toInt() == 1; }));
  }
  const auto presets = boost::json::parse(read_file(dir / "Roaming" / "com.trovalen.zeza" / "presets.json"));
  ASSERT_EQ(presets.at("presets").as_array().size(), 1u);
  EXPECT_EQ(presets.at("presets").at(0).at("name"), boost::json::value("Reçue"));
  EXPECT_EQ(server.request_targets().back(), "scenes/7K4MQ2XA");
}

}  // namespace
}  // namespace share_code_e2e
}  // namespace trovalen::shell
