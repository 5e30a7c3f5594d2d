#include "shell/navigation_guard.h"

#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::shell {
namespace {

using trovalen::testing::LogCapture;

struct Case {
  std::string label;
  std::string address;
  bool allowed;
};

const std::string kCode(40, 'a');

TEST(NavigationGuard, EachWindowLoadsOnlyItsAllowList) {
  NavigationGuard guard;
  guard.set_overlay_port(43117);
  const std::vector<Case> cases = {
      // The main window: the embedded pages only.
      {"main", "trovalen://localhost/index.html", true},
      {"main", "trovalen://localhost/assets/main.js?x=1#top", true},
      {"main", "TROVALEN://LOCALHOST/index.html", true},
      {"main", "trovalen://trovalen.localhost/index.html", false},
      {"main", "https://trovalen.localhost/index.html", false},
      {"main", "https://example.com/", false},
      {"main", "http://localhost/", false},
      {"main", "http://127.0.0.1:43117/o/dock", false},
      {"main", "about:blank", false},
      {"main", "data:text/html,<p>x</p>", false},
      {"main", "not an address", false},
      // The floating dock holds its own page only (which frames the overlay dock); the display
      // window the embedded pages and the overlay server's screen pages behind the link code.
      {"dock-float", "trovalen://localhost/float.html", true},
      {"dock-float", "http://127.0.0.1:43117/k/abc/o/dock?flottant=1", false},
      {"dock-float", "http://127.0.0.1:43118/o/dock", false},
      {"dock-float", "https://127.0.0.1:43117/o/dock", false},
      {"dock-float", "http://localhost:43117/o/dock", false},
      {"dock-float", "https://example.com/", false},
      {"irl-display", "http://127.0.0.1:43117/ecran/1", false},
      {"irl-display", "http://127.0.0.1:43117/k/" + kCode + "/o/w/ecran-irl1", true},
      {"irl-display", "http://127.0.0.1:43117/k/" + kCode + "/o/w/ecran-irl1?x=1", true},
      {"irl-display", "http://127.0.0.1:43118/k/" + kCode + "/o/w/ecran-irl1", false},
      {"irl-display", "http://127.0.0.1:43117/k/" + kCode + "/o/w/ecran-", false},
      {"irl-display", "http://127.0.0.1:43117/k/" + kCode + "/o/w/ecran-a/../../api", false},
      {"irl-display", "http://127.0.0.1:43117/k/" + kCode + "/o/w/ecran-a%2F..%2Fapi", false},
      {"irl-display", "http://127.0.0.1:43117/k/" + kCode + "/o/dock", false},
      {"irl-display", "http://127.0.0.1:43117/k/short/o/w/ecran-irl1", false},
      {"irl-display", "trovalen://localhost/index.html", true},
      {"irl-display", "https://example.com/", false},
      // A window nobody configured loads nothing.
      {"other", "trovalen://localhost/index.html", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guard.allows(c.label, c.address), c.allowed) << c.label << " " << c.address;
  }
}

TEST(NavigationGuard, OverlayPagesAreRefusedUntilTheServerPortIsKnown) {
  NavigationGuard guard;
  EXPECT_FALSE(guard.allows("irl-display", "http://127.0.0.1:80/k/" + kCode + "/o/w/ecran-1"));
  EXPECT_FALSE(guard.allows("irl-display", "http://127.0.0.1/k/" + kCode + "/o/w/ecran-1"));
  guard.set_overlay_port(80);
  EXPECT_TRUE(guard.allows("irl-display", "http://127.0.0.1/k/" + kCode + "/o/w/ecran-1"));
  guard.set_overlay_port(std::nullopt);
  EXPECT_FALSE(guard.allows("irl-display", "http://127.0.0.1/k/" + kCode + "/o/w/ecran-1"));
}

TEST(NavigationGuard, ARefusalIsLoggedWithSchemeAndHostOnly) {
  NavigationGuard guard;
  LogCapture logs;
  EXPECT_FALSE(guard.check("main", "https://Example.com:8443/account?token=secret#frag"));
  EXPECT_FALSE(guard.check("main", "about:blank"));
  EXPECT_TRUE(guard.check("main", "trovalen://localhost/index.html"));
  auto lines = logs.find(spdlog::level::warn, "navigation refusée hors de l'app : ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "navigation refusée hors de l'app : https://example.com");
  EXPECT_EQ(lines[0].target, "trovalen_app");
  EXPECT_EQ(lines[1].message, "navigation refusée hors de l'app : about:");
}

TEST(NavigationGuard, AppAddressesAreTheAppSchemeOnLocalhost) {
  EXPECT_TRUE(is_app_address("trovalen://localhost/index.html"));
  EXPECT_FALSE(is_app_address("trovalen://localhost.evil/index.html"));
  EXPECT_FALSE(is_app_address("http://localhost/index.html"));
  EXPECT_FALSE(is_app_address(""));
}

TEST(NavigationGuard, OnlyTheApplicationsPagesSendTheOverlayViewKeyAndOnlyToTheOverlayServer) {
  EXPECT_TRUE(
      sends_overlay_view_key("trovalen://localhost/index.html", "http://127.0.0.1:17910/k/c/o/top/gifteur", 17910));
  EXPECT_TRUE(sends_overlay_view_key("trovalen://localhost/float.html", "http://127.0.0.1:43117/o/assets/x.js", 43117));
  struct Case {
    const char* first_party;
    const char* target;
    std::uint16_t port;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"http://127.0.0.1:17910/k/c/o/w/a", "http://127.0.0.1:17910/o/ping", 17910},  // an overlay page itself
           {"https://example.com/", "http://127.0.0.1:17910/o/ping", 17910},
           {"trovalen://trovalen.localhost/index.html", "http://127.0.0.1:17910/o/ping", 17910},
           {"trovalen://localhost/index.html", "https://127.0.0.1:17910/o/ping", 17910},
           {"trovalen://localhost/index.html", "http://localhost:17910/o/ping", 17910},
           {"trovalen://localhost/index.html", "https://example.com/", 17910},
           {"trovalen://localhost/index.html", "http://127.0.0.1:8080/", 17910},  // another local program
           {"trovalen://localhost/index.html", "http://127.0.0.1/", 17910},
           {"trovalen://localhost/index.html", "http://127.0.0.1:17910/o/ping", 0},  // the server does not listen yet
       }) {
    EXPECT_FALSE(sends_overlay_view_key(c.first_party, c.target, c.port)) << c.first_party << " -> " << c.target;
  }
}

}  // namespace
}  // namespace trovalen::shell
