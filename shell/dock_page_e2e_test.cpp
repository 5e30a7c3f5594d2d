// The Dock page in the real shell on the offscreen platform, with the real back end: the page
// lays out without faults beside its preview of the loopback server, a profile of another design
// and theme is applied with two quick clicks (one profile, applied), and no page or frame writes a
// console error; its floating tab opens, locks and closes the dock window, the lock logged with the
// main window's label, and words its card by what Linux can do with captures.
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "shell/layout_check_for_test.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace dock_page_e2e {
namespace {

using trovalen::testing::TempDir;

using testing::check_layout;
using testing::click;
using testing::layout_check;
using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::text_of;
using testing::wait_until;

TEST(DockPageEndToEnd, AppliesAProfileOnceFromTwoQuickClicksBesideItsPreview) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("dock", ".dock-editor");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  // The server's status has come: the preview frames the loopback server's dock page.
  ASSERT_TRUE(shows(page, ".dock-preview"));
  EXPECT_TRUE(run_js(page, "document.querySelector('.dock-preview').src").toString().endsWith("/o/dock?apercu=1"));
  EXPECT_EQ(text_of(page, ".dock-section-head .dock-profile-name"), QString::fromUtf8("Mon Dock principal"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "designs", faults);

  click(page, "[data-design=\"studio\"]");
  click(page, ".dock-sections [data-section=\"apparence\"]");
  click(page, "[data-theme=\"vert\"]");
  check_layout(page, layout_check(), "apparence", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  run_js(page, "{ const b = document.querySelector('[data-action=\"apply\"]'); b.click(); b.click(); }");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".dock-footer .dock-status") == QString::fromUtf8(" Enregistré et appliqué au dock OBS");
  })) << text_of(page, ".toast.error .toast-message").toStdString();

  auto file = run.command("dock_profiles_get");
  ASSERT_TRUE(file) << file.error();
  const auto& profiles = file->at("profiles").as_array();
  ASSERT_EQ(profiles.size(), 1u) << "two quick clicks made one profile";
  EXPECT_EQ(file->at("obs"), profiles[0].at("id"));
  EXPECT_EQ(profiles[0].at("design").as_string(), "studio");
  EXPECT_EQ(profiles[0].at("look").at("accent").as_string(), "#3ddc84");
  EXPECT_EQ(text_of(page, ".toast.error .toast-message"), QString());
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST(DockPageEndToEnd, TheFloatingTabOpensLocksAndClosesTheDockWindow) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  std::vector<std::string> errors;
  run.shell().set_console_error_listener_for_testing(
      [&](const std::string& label, const QString& line) { errors.push_back(label + ": " + line.toStdString()); });
  QWebEnginePage* page = run.open_page("dock", ".dock-editor");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  click(page, ".dock-parts [data-part=\"flottant\"]");
  const auto status_is = [&](const char* text) {
    return wait_until([&] { return text_of(page, ".dock-window-status") == QString::fromUtf8(text); });
  };
  ASSERT_TRUE(status_is("Fermé"));
  std::vector<std::string> faults;
  check_layout(page, layout_check(), "flottant", faults);

  click(page, "[data-action=\"window-open\"]");
  ASSERT_TRUE(status_is("Ouvert")) << text_of(page, ".toast.error .toast-message").toStdString();
  EXPECT_NE(run.shell().window("dock-float"), nullptr);
  // Linux cannot hide the window from captures: the card says it as a fact, promises nothing
  // else, and warns with no toast.
  EXPECT_EQ(text_of(page, ".dock-window-capture"),
            QString::fromUtf8("Linux ne permet pas de cacher une fenêtre aux captures : si OBS capture tout l'écran, "
                              "ce dock apparaît sur le live."));
  EXPECT_FALSE(text_of(page, ".dock-page").contains(QString::fromUtf8("invisible")));
  EXPECT_EQ(text_of(page, ".toast.warning .toast-message"), QString());
  check_layout(page, layout_check(), "flottant ouvert", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});

  trovalen::testing::LogCapture log;
  click(page, "[data-action=\"window-lock\"]");
  ASSERT_TRUE(status_is("Verrouillé"));
  EXPECT_EQ(log.find(spdlog::level::info, "verrou demandé par la fenêtre main").size(), 1u);
  click(page, "[data-action=\"window-lock\"]");
  ASSERT_TRUE(status_is("Ouvert"));
  click(page, "[data-action=\"window-close\"]");
  ASSERT_TRUE(status_is("Fermé"));
  EXPECT_TRUE(wait_until([&] { return run.shell().window("dock-float") == nullptr; }));
  EXPECT_EQ(text_of(page, ".toast.error .toast-message"), QString());
  EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace dock_page_e2e
}  // namespace trovalen::shell
