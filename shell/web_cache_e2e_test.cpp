// The shell as the tests start it keeps no HTTP cache on disk, in any of its web profiles: the
// engine wrote its disk cache (an entry, the cache's index) on threads of its own a while after
// the pages and the profile had gone, making the cache's folder and every folder above it again
// once the test had removed its folder, which a passing test then left in the temporary folder.
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEngineProfile>
#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace web_cache_e2e {

using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using trovalen::testing::TempDir;

// The folders of an HTTP disk cache under `dir` ("Cache", holding "Cache_Data").
std::vector<std::string> disk_caches(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec) && (name == "Cache" || name == "Cache_Data"))
      found.push_back(it->path().lexically_relative(dir).string());
  }
  return found;
}

TEST(WebCacheEndToEnd, NoProfileOfTheTestedShellKeepsAnHttpCacheOnDisk) {
  TempDir dir;
  const std::uint16_t port = unused_loopback_port();
  {
    ToolWindowRun run(dir, port);
    ShellWindow* main = run.shell->window("main");
    ASSERT_NE(main, nullptr);
    // The main profile's pages fetch from the overlay server: the overlay page frames its cards'
    // previews.
    ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "!!document.querySelector('.page h1')").toBool(); }));
    run_js(main->page(), "document.querySelector('#sidebar [data-page=\"overlay\"]').click()");
    ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "!!document.querySelector('.ov-toolbar')").toBool(); }));
    // A tool window's profile of its own shows a page of the overlay server.
    ASSERT_TRUE(run.settle(main, "window.__TROVALEN__.invoke('irl_set_on', {on: true})").starts_with("ok:"));
    ShellWindow* irl = run.shell->window("irl-display");
    ASSERT_NE(irl, nullptr);
    ASSERT_TRUE(wait_until([&] {
      return run_js(irl->page(), "location.href.includes('/o/w/ecran-') && document.readyState === 'complete'")
          .toBool();
    }));
    for (QWebEngineProfile* profile : {run.shell->profile(), irl->page()->profile()})
      EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache) << profile->storageName().toStdString();
    run.stop();
  }
  EXPECT_EQ(disk_caches(dir.path()), std::vector<std::string>{});
}

}  // namespace web_cache_e2e
}  // namespace trovalen::shell
