// The program on a French desktop (LC_ALL=fr_FR.UTF-8: the CTest entry trovalen_shell_tests_fr,
// shell/CMakeLists.txt). The application object takes the desktop's locale for every category,
// and with it a decimal comma in the C library's numbers: the timer overlay told the stream
// « 1 PIÈCE = 1, SECONDE » there, and a TIK360 page's « 12.5 » was read as 12. The program sets the
// numbers back to the C library's form as soon as the application object is made (the tests' main
// does as the program does), and neither the web engine's start nor the back end's changes that.
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace trovalen::shell {
namespace french_desktop_e2e {
namespace {

using testing::ProgramRun;
using testing::run_js;
using testing::wait_until;
using trovalen::testing::TempDir;

std::string category(int which) {
  const char* name = std::setlocale(which, nullptr);
  return name ? name : "";
}

// What the C library writes for 1.5 and reads of "12.5": "1.5" and 12.5 in the C form.
std::string c_library_numbers() {
  std::array<char, 32> written{};
  std::snprintf(written.data(), written.size(), "%.1f", 1.5);
  const double read = std::strtod("12.5", nullptr);
  return std::string(written.data()) + " " + (read == 12.5 ? "12.5" : "not 12.5");
}

TEST(FrenchDesktop, NumbersStayTheCLibrarysAndTheTimerOverlayTellsItsRateAsEverywhere) {
  const char* desktop = std::getenv("TROVALEN_TEST_LOCALE");
  if (desktop == nullptr) GTEST_SKIP() << "runs in its own entry, on a French desktop (trovalen_shell_tests_fr)";
  // The application object took the desktop's locale (so this entry does run on a French desktop),
  // all but its numbers.
  EXPECT_EQ(category(LC_MESSAGES), desktop);
  EXPECT_EQ(category(LC_TIME), desktop);
  EXPECT_EQ(category(LC_NUMERIC), "C");
  EXPECT_EQ(c_library_numbers(), "1.5 12.5");

  TempDir dir;
  ProgramRun run(dir, "web", 0);
  ASSERT_TRUE(run.ok());
  QWebEnginePage* main = run.shell().window("main")->page();
  ASSERT_TRUE(testing::shows(main, ".page h1"));
  // The web engine has started and drawn the main window's page, and the back end is up.
  EXPECT_EQ(category(LC_NUMERIC), "C");
  EXPECT_EQ(c_library_numbers(), "1.5 12.5");

  // A timer overlay, as the broadcasting software shows it from 127.0.0.1.
  ASSERT_TRUE(wait_until([&] { return run.overlay_port() != 0; }));
  auto status = run.command("get_overlay_status");
  ASSERT_TRUE(status) << status.error();
  const std::string base_url(status->at("base_url").as_string());
  const auto code_at = base_url.rfind("/k/");
  ASSERT_NE(code_at, std::string::npos) << base_url;
  const std::string base = "http://127.0.0.1:" + std::to_string(run.overlay_port()) + base_url.substr(code_at);
  // Its rate of 1 s a coin, and one of 2.5 s, each set before its page first opens.
  const auto timer = [&](double per_coin_s) -> std::string {
    auto made = run.command("overlays_create", {{"kind", "timer"}});
    if (!made) return "not made: " + made.error();
    boost::json::object instance = made->as_object();
    boost::json::value& settings = instance["settings"];
    if (!settings.is_object()) settings = boost::json::object();
    settings.as_object()["per_coin_s"] = per_coin_s;
    auto updated = run.command("overlays_update", {{"instance", instance}});
    if (!updated) return "not updated: " + updated.error();
    return std::string(made->at("id").as_string());
  };
  QWebEnginePage page(run.shell().profile());
  QWebEngineView view;  // goes first: the page is not its own
  view.setPage(&page);
  view.resize(960, 640);
  view.show();
  const auto rate = [&] {
    return run_js(&page, "document.querySelector('.timer-rate')?.textContent ?? ''").toString().toStdString();
  };
  for (const auto& [per_coin_s, told] :
       {std::pair{1.0, "1 PIÈCE = 1 SECONDE"}, std::pair{2.5, "1 PIÈCE = 2,5 SECONDES"}}) {
    SCOPED_TRACE(told);
    const std::string id = timer(per_coin_s);
    page.load(QUrl(QString::fromStdString(base + "/o/w/" + id)));
    EXPECT_TRUE(wait_until([&] { return rate() == told; })) << rate();
  }
  EXPECT_EQ(category(LC_NUMERIC), "C");
}

}  // namespace
}  // namespace french_desktop_e2e
}  // namespace trovalen::shell
