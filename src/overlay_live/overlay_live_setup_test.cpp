#include "overlay_live/overlay_live_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"
#include "overlay_store/store.h"
#include "zeza/application_sink.h"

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

TEST(OverlayLiveSetup, TheDockPreviewShowsTheDemonstrationFromTheStart) {
  testing::TempDir dir;
  trovalen::testing::TestStartup start(dir.path(), nullptr, nullptr);
  auto live = setup_overlay_live(start.ctx, overlay_store::setup_overlays(start.ctx));
  const DockState preview = live->dock.preview.snapshot();
  EXPECT_EQ(preview.status, "connected");
  EXPECT_FALSE(preview.chat.empty());
  EXPECT_LE(preview.chat.back().added_ms, start.ctx.clock->now_ms());
  EXPECT_GE(live->dock.changed.version(), 1U);
  EXPECT_TRUE(live->dock.live.snapshot().chat.empty());
}

TEST(OverlayLiveSetup, ALiveThroughTheEventSinkReachesTheOverlays) {
  testing::TempDir dir;
  SetupRecordingUi ui;
  trovalen::testing::TestStartup start(dir.path(), nullptr, &ui);
  auto stores = overlay_store::setup_overlays(start.ctx);
  overlay_store::OverlayInstance alerts;
  alerts.id = "alerts";
  alerts.settings = overlay_store::default_overlay_settings(overlay_store::OverlayKind::alerts);
  ASSERT_TRUE(stores->instances->change<bool>([&](overlay_store::InstanceList list) {
    list.push_back(alerts);
    return overlay_store::OverlayInstanceStore::Changed<bool>{std::move(list), true};
  }));
  auto live = setup_overlay_live(start.ctx, stores);

  zeza::SinkParts parts;
  parts.ui = &ui;
  parts.clock = start.ctx.clock;
  parts.live = start.ctx.live;
  zeza::ApplicationEventSink sink(std::move(parts));
  ZezaEvent follow;
  follow.user = ZezaUser{.id = "42", .nick = "Lina"};
  follow.kind = ZezaEventKind::Follow{};
  follow.simulated = true;  // a simulated live reaches the overlays too
  sink.on_zeza_event(follow);
  sink.on_zeza_event(follow);
  sink.on_new_zeza_session("streamer");
  sink.on_zeza_event(follow);

  live->live.with([](LiveData& data) {
    ASSERT_TRUE(data.alert_queues.contains("alerts"));
    EXPECT_EQ(data.alert_queues.at("alerts").alerts.count, 2u) << "once per live";
    EXPECT_EQ(data.alert_queues.at("alerts").alerts.current->item.viewer.nick, "Lina");
  });
}

}  // namespace
}  // namespace trovalen::overlay_live
