#include "desktop/desktop_commands.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::desktop {
namespace {

namespace fs = std::filesystem;
using commands::CommandResult;
using commands::Json;

struct Harness {
  async::Runtime runtime;
  RecordingUiEvents ui;
  testing::TempDir dir;
  std::shared_ptr<StartupWatches> watches = std::make_shared<StartupWatches>();
  std::vector<std::string> started;  // names of the watch threads asked for
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  explicit Harness(std::vector<StartupWatchGame> catalog = {}) {
    DesktopCommandOptions options;
    options.startup_catalog = [catalog] { return catalog; };
    options.startup_runner.start_thread = [this](const std::string& name,
                                                 std::function<void()>) -> std::expected<void, std::string> {
      started.push_back(name);
      return {};
    };
    options.watches = watches;
    options.autostart.entry_file = dir / "autostart" / "com.trovalen.zeza.desktop";
    options.autostart.executable = []() -> std::expected<fs::path, platform::PlatformError> {
      return fs::path("/usr/bin/trovalen-app");
    };
    register_desktop_commands(table, std::move(options));
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }

  CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
};

TEST(DesktopCommands, AutostartOnAndOff) {
  Harness h;
  EXPECT_EQ(h.call("get_autostart"), Json(false));
  EXPECT_EQ(h.call("set_autostart", {{"on", false}}), Json(false));
  EXPECT_EQ(h.call("set_autostart", {{"on", true}}), Json(true));
  EXPECT_EQ(h.call("get_autostart"), Json(true));
  EXPECT_TRUE(fs::exists(h.dir / "autostart" / "com.trovalen.zeza.desktop"));
  EXPECT_EQ(h.call("set_autostart", {{"on", false}}), Json(false));
  EXPECT_FALSE(fs::exists(h.dir / "autostart" / "com.trovalen.zeza.desktop"));
  EXPECT_FALSE(h.call("set_autostart"));
}

// The failure spoke of Windows on Linux, where the program starts with the user's session.
TEST(DesktopCommands, AutostartFailureNamesTheCauseInThisSystemsWords) {
  Harness h;
  testing::write_file(h.dir / "autostart", "a file where the folder should be");
  auto result = h.call("set_autostart", {{"on", true}});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Démarrage à l'ouverture de la session non modifié : ")) << result.error();
  EXPECT_GT(result.error().size(), autostart_error_prefix().size());
  EXPECT_EQ(result.error().find("Windows"), std::string::npos);
  EXPECT_EQ(autostart_error_prefix(platform::SystemKind::windows), "Démarrage avec Windows non modifié : ");
}

TEST(DesktopCommands, WatchGameStartupAnswersWhetherAWatchStarted) {
  Harness h({{"bonelab", "BONELAB", {"BONELAB_Steam_Windows64.exe"}, "MelonLoader"},
             {"plain", "Plain", {"plain.exe"}, std::nullopt}});
  EXPECT_EQ(h.call("watch_game_startup", {{"game", "bonelab"}}), Json(true));
  EXPECT_EQ(h.call("watch_game_startup", {{"game", "bonelab"}}), Json(false));
  EXPECT_EQ(h.call("watch_game_startup", {{"game", "plain"}}), Json(false));
  EXPECT_EQ(h.started, std::vector<std::string>{"startup-hang-bonelab"});
  EXPECT_FALSE(h.call("watch_game_startup", boost::json::object{})) << "the game is required";
}

TEST(DesktopCommands, WithoutALoadedCatalogueNoGameIsWatched) {
  async::Runtime runtime;
  commands::CommandTable table;
  register_desktop_commands(table);
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime.executor();
  ctx->blocking = runtime.blocking_pool();
  EXPECT_EQ(runtime.run_blocking(table.call(ctx, "watch_game_startup", {{"game", "bonelab"}})), Json(false));
}

}  // namespace
}  // namespace trovalen::desktop
