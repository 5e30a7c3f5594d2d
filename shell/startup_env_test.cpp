#include "shell/startup_env.h"

#include <gtest/gtest.h>

#include <map>

namespace trovalen::shell {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(StartupEnv, TheMinimizedSwitchIsExact) {
  EXPECT_TRUE(has_minimized_switch({"--minimized"}));
  EXPECT_TRUE(has_minimized_switch({"--verbose", "--minimized"}));
  EXPECT_FALSE(has_minimized_switch({}));
  EXPECT_FALSE(has_minimized_switch({"--Minimized"}));
  EXPECT_FALSE(has_minimized_switch({"--minimized=1"}));
  EXPECT_FALSE(has_minimized_switch({"-minimized"}));
}

TEST(StartupEnv, WithoutADisplayTheWindowsGoOffscreen) {
  struct Case {
    std::map<std::string, std::string> env;
    bool headless;
    bool offscreen;
  };
  const Case cases[] = {
      {{{"DISPLAY", ":0"}}, false, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, false},
      {{}, true, true},
      {{{"DISPLAY", ""}}, true, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, true, true},
      {{{"QT_QPA_PLATFORM", "wayland"}}, true, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true, false},
      {{{"QT_QPA_PLATFORM", "minimal"}}, true, false},
  };
  for (const Case& c : cases) {
    DisplayPlan plan = plan_display(env_of(c.env));
    EXPECT_EQ(plan.headless, c.headless);
    EXPECT_EQ(plan.use_offscreen, c.offscreen);
  }
}

TEST(StartupEnv, TheSandboxIsTurnedOffUnderRootOnly) {
  EXPECT_TRUE(sandbox_must_be_disabled(0, env_of({})));
  EXPECT_FALSE(sandbox_must_be_disabled(1000, env_of({})));
  EXPECT_FALSE(sandbox_must_be_disabled(0, env_of({{"QTWEBENGINE_DISABLE_SANDBOX", "1"}})));
}

TEST(StartupEnv, TheInstanceChannelIsOnePerUserSessionWhateverTheDataFolder) {
  // Two data folders of one session share the channel: a second start with another data folder
  // hands over too.
  EXPECT_EQ(instance_channel_name(1000, env_of({{"XDG_RUNTIME_DIR", "/run/user/1000"}})),
            "/run/user/1000/trovalen-zeza.sock");
  // Without a private runtime folder the name carries the user id.
  std::string c = instance_channel_name(1000, env_of({}));
  std::string d = instance_channel_name(1001, env_of({}));
  EXPECT_EQ(c, "trovalen-zeza-1000");
  EXPECT_NE(c, d);
  EXPECT_EQ(instance_channel_name(1000, env_of({{"XDG_RUNTIME_DIR", "relative"}})), c);
}

}  // namespace
}  // namespace trovalen::shell
