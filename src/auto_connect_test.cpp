#include "auto_connect.h"

#include <gtest/gtest.h>

namespace trovalen {
namespace {

TEST(AutoConnect, NamesAndStatuses) {
  struct Case {
    bool on;
    std::optional<std::string> username;
    ZezaStatus status;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {true, "  @Streamer ", ZezaIdle{}, "Streamer"},
      {true, "@@abc", ZezaIdle{}, "@abc"},  // only one "@" is removed from what is sent
      {true, "@STREAMER", ZezaConnected{"streamer"}, std::nullopt},
      {true, "streamer", ZezaWaiting{"Streamer", 5000, false}, std::nullopt},
      {true, "streamer", ZezaReconnecting{"@streamer", 1000, std::nullopt}, std::nullopt},
      {true, "b", ZezaConnected{"a"}, "b"},
      {true, "@", ZezaIdle{}, std::nullopt},
      {true, "   ", ZezaIdle{}, std::nullopt},
      {true, std::nullopt, ZezaIdle{}, std::nullopt},
      {false, "host", ZezaIdle{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.username.value_or("<none>"));
    AutoConnectGuard guard;
    EXPECT_EQ(auto_connect_target(guard, c.on, c.username, c.status), c.expected);
    EXPECT_EQ(guard.last_target, c.expected);
  }
}

TEST(AutoConnect, AsksOnlyOnceAndStaysSilentAfterAManualDisconnect) {
  AutoConnectGuard guard;
  EXPECT_EQ(auto_connect_target(guard, true, "Host", ZezaIdle{}), "Host");
  EXPECT_TRUE(guard.requested_by_auto_connect);
  EXPECT_EQ(auto_connect_target(guard, true, "host", ZezaIdle{}), std::nullopt);
  EXPECT_EQ(auto_connect_target(guard, true, "@@HOST", ZezaIdle{}), std::nullopt);

  guard.manual_disconnect = true;
  guard.last_target.reset();
  EXPECT_EQ(auto_connect_target(guard, true, "other", ZezaIdle{}), std::nullopt);
}

TEST(AutoConnect, SameAccountIgnoresBlanksAtSignsAndCase) {
  EXPECT_TRUE(same_account("  @@Streamer \t", "streamer"));
  EXPECT_FALSE(same_account("streamer", "streamér"));
  // Full case mapping: a capital sigma that ends a word becomes the final form.
  EXPECT_TRUE(same_account("\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"));
}

}  // namespace
}  // namespace trovalen
