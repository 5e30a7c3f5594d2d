// A new overlay link code while the IRL display and the floating dock are open, in the real shell
// with the real back end: both windows take their pages at the new address by themselves, their
// feeds come back on it, and from then on the server refuses nothing for its code.
#include "base/json.h"
#include "dock_float/dock_float.h"
#include "fakes/log_capture.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/web_page.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <QWebEnginePage>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

namespace trovalen::shell {
namespace {

using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using trovalen::testing::TempDir;

// The requests the server refused for their link code, as its log counts them (a line per second
// at most, with the number left out since the one before).
std::uint64_t refused_for_code(const trovalen::testing::LogCapture& log) {
  std::uint64_t count = 0;
  for (const auto& line : log.find(spdlog::level::warn, "overlay server: request refused")) {
    if (line.message.find("reason=code") == std::string::npos) continue;
    count += 1;
    if (auto at = line.message.find("folded="); at != std::string::npos) {
      count += std::stoull(line.message.substr(at + 7));
    }
  }
  return count;
}

TEST(LinkRenewalEndToEnd, TheIrlDisplayAndTheFloatingDockTakeANewLinkCodeAndAreNoLongerRefused) {
  TempDir dir;
  const std::uint16_t port = unused_loopback_port();
  trovalen::testing::LogCapture log;
  ToolWindowRun run(dir, port);
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));

  const std::string on = run.settle(main, "window.__TROVALEN__.invoke('irl_set_on', {on: true})");
  ASSERT_TRUE(on.starts_with("ok:")) << on;
  const std::string screen_id(json::parse_strict(on.substr(3))->at("screen_id").as_string());
  ASSERT_TRUE(run.settle(main, "window.__TROVALEN__.invoke('dock_float_open', {})").starts_with("ok:"));
  ShellWindow* irl = run.shell->window("irl-display");
  ShellWindow* dock = run.shell->window("dock-float");
  ASSERT_NE(irl, nullptr);
  ASSERT_NE(dock, nullptr);

  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/k/";
  const std::string irl_path = "/o/w/ecran-" + screen_id;
  const std::string dock_path = "/o/dock?flottant=1";
  auto irl_href = [&] { return run_js(irl->page(), "location.href").toString().toStdString(); };
  // The address of the dock's frame in the floating dock's page.
  auto frame_src = [&] {
    return run_js(dock->page(), "(document.querySelector('.fstage iframe') || {src: ''}).src").toString().toStdString();
  };
  auto code_of = [&](const std::string& address, const std::string& path) -> std::string {
    if (!address.starts_with(base) || !address.ends_with(path) || address.size() != base.size() + 40 + path.size())
      return {};
    return address.substr(base.size(), 40);
  };
  auto irl_status = [&] {
    const std::string answer = run.settle(main, "window.__TROVALEN__.invoke('irl_status', {})");
    return answer.starts_with("ok:") ? *json::parse_strict(answer.substr(3)) : boost::json::value();
  };
  // Both on their pages, the display's page counted among the IRL screen's.
  ASSERT_TRUE(wait_until([&] { return !code_of(irl_href(), irl_path).empty(); })) << irl_href();
  const std::string old_code = code_of(irl_href(), irl_path);
  ASSERT_TRUE(wait_until([&] { return code_of(frame_src(), dock_path) == old_code; })) << frame_src();
  ASSERT_TRUE(wait_until([&] {
    auto s = irl_status();
    return s.is_object() && s.at("screen_pages") == 1 && s.at("code_refused") == false;
  }));

  // The IRL page of the main window says the display shows.
  const QString shows = QString::fromUtf8("Affiché sur ton écran");
  auto badge = [&] {
    return run_js(main->page(), "(document.querySelector('.irl-state') || {textContent: ''}).textContent").toString();
  };
  run_js(main->page(), "document.querySelector('.nav-item[data-page=\"irl\"]').click()");
  ASSERT_TRUE(wait_until([&] { return badge() == shows; })) << badge().toStdString();

  const std::uint64_t refused_before = refused_for_code(log);
  const std::string renewed = run.settle(main, "window.__TROVALEN__.invoke('overlay_new_link_code', {})");
  ASSERT_TRUE(renewed.starts_with("ok:")) << renewed;
  const std::string new_code =
      std::string(json::parse_strict(renewed.substr(3))->at("base_url").as_string()).substr(base.size());
  ASSERT_EQ(new_code.size(), 40u);
  ASSERT_NE(new_code, old_code);

  // Both windows on the new address, without anything done by the streamer.
  EXPECT_TRUE(wait_until([&] { return code_of(irl_href(), irl_path) == new_code; })) << irl_href();
  EXPECT_TRUE(wait_until([&] { return code_of(frame_src(), dock_path) == new_code; })) << frame_src();
  // The display's feed is back: its page counts again among the IRL screen's.
  EXPECT_TRUE(wait_until([&] {
    auto s = irl_status();
    return s.is_object() && s.at("open") == true && s.at("screen_pages") == 1 && s.at("code_refused") == false;
  }));

  // Neither the IRL page nor the floating dock says it is refused.
  EXPECT_EQ(badge(), shows);
  EXPECT_TRUE(run_js(main->page(), "document.querySelector('.irl-code-refused').hidden").toBool());
  EXPECT_TRUE(run_js(dock->page(), "document.querySelector('.frefused').hidden").toBool());

  // From then on nothing of theirs is refused for its code: a page left on the old one would try
  // its stream again every 2 to 5 s.
  const std::uint64_t refused = refused_for_code(log);
  wait_until([] { return false; }, std::chrono::milliseconds(7000));
  EXPECT_EQ(refused_for_code(log), refused);
  std::cout << "requests refused for their code between the renewal and the windows' return: "
            << refused - refused_before << "\n";

  run.stop([&run] {
    QTimer::singleShot(0, run.shell.get(), [&run] { run.shell->state()->dock_float->close_on_exit(); });
    EXPECT_TRUE(wait_until([&] { return run.shell->window("dock-float") == nullptr; }));
  });
}

}  // namespace
}  // namespace trovalen::shell
