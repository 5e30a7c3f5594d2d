#include "overlay_live/overlay_live_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

class SetupRecordingUi final : public UiEvents {
 public:
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    if (name == "overlay_games") sent.push_back(json::to_compact(payload));
    return {};
  }
  std::vector<std::string> sent;
};

TEST(OverlayLiveSetup, DeletingAGameOverlayPublishesTheStatusesAndTheCommandAnswersThem) {
  testing::TempDir dir;
  async::Runtime runtime;
  SetupRecordingUi ui;
  trovalen::testing::TestStartup start(dir.path(), &runtime, &ui);
  auto stores = overlay_store::setup_overlays(start.ctx);
  auto live = setup_overlay_live(start.ctx, stores);
  overlay_store::TimerState timer;
  timer.status = overlay_store::GameStatus::running;
  stores->state.games->change(
      [&](overlay_store::GameStates& games) { games.insert_or_assign("combo", overlay_store::GameState{timer}); });

  EXPECT_TRUE(live->statuses.publish()) << "as a game control does after a change";

  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime.executor();
  auto call = [&](std::string_view name, std::string_view args) {
    return runtime.run_blocking(start.table.call(ctx, name, json::parse_strict(args).value()));
  };
  auto answered = call("overlays_game_statuses", "{}");
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(json::to_compact(*answered), R"({"combo":"running"})");

  ASSERT_TRUE(call("overlays_delete", R"({"id": "combo"})"));
  EXPECT_EQ(ui.sent, (std::vector<std::string>{R"({"combo":"running"})", "{}"})) << "the game left with its overlay";
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::overlay_live
