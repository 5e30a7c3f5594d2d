// The points set up beside the statistics and the overlays, as the start-up wires them: the
// ranked list reads the statistics' viewer profiles, the statistics' savers write the points and
// the taps, and launched viewer cards find their viewer on the all-time boards.
#include "async/runtime.h"
#include "base/json.h"
#include "fakes/test_startup.h"
#include "overlay_live/launch.h"
#include "points/card_boards.h"
#include "points/points_fixture_for_test.h"
#include "points/points_setup.h"
#include "points/stats_profiles.h"
#include "stats/stats_setup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trovalen::points {
namespace {

using namespace testing;
using commands::Json;
namespace fs = std::filesystem;

std::uint64_t number(const Json& value) { return value.to_number<std::uint64_t>(); }

struct PointsOverStats : ::testing::Test {
  async::Runtime runtime;  // runs the commands; the setups start no task (no runtime in the context)
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(unix_ms(kWednesday));
  trovalen::testing::TestStartup start{dir.path()};
  stats::StatsSetup stats;
  stats::ProfilesSetup profiles;
  std::shared_ptr<PointsModule> module;
  std::shared_ptr<commands::CommandContext> command_ctx = std::make_shared<commands::CommandContext>();

  PointsOverStats() {
    start.ctx.clock = clock;
    start.ctx.day_clock = clock;
    stats = stats::setup_stats(start.ctx, nullptr);
    profiles = stats::setup_viewer_profiles(start.ctx, nullptr);
    module = setup_points(start.ctx,
                          {stats_profile_reader(profiles.profiles), nullptr, stats.stats_saver, profiles.visits_saver});
    command_ctx->executor = runtime.executor();
    command_ctx->blocking = runtime.blocking_pool();
  }
  ~PointsOverStats() override { runtime.stop_and_join(); }

  // What the sink does with a new live and an event: every registered consumer in order.
  void new_live(const std::string& account) {
    for (const auto& entry : *start.ctx.live->list()) entry.consumer->on_new_live(account);
  }
  void live_event(ZezaEventKind kind) {
    ZezaEvent event;
    event.kind = std::move(kind);
    event.user = ZezaUser{};
    event.user->id = "42";
    event.user->nick = "Léa";
    event.user->handle = "lea";
    event.user->team_level = 7;
    event.user->team_name = "Les Loups";
    for (const auto& entry : *start.ctx.live->list()) entry.consumer->on_live_event(event);
  }
  static ZezaEventKind rose(std::uint32_t count) {
    ZezaEventKind::Gift gift;
    gift.gift_id = 5655;
    gift.gift_name = "Rose";
    gift.count = count;
    gift.diamonds = 1;
    return ZezaEventKind(gift);
  }

  Json command(std::string_view name, std::string_view args) {
    auto result = runtime.run_blocking(start.table.call(command_ctx, name, *json::parse_strict(args)));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? *result : Json();
  }
};

TEST_F(PointsOverStats, TheRankedListShowsTheViewersProfileFromTheStatistics) {
  const std::uint64_t first_visit = clock->now_ms();
  new_live("alice");
  live_event(rose(3));
  clock->advance(3'600'000);  // an hour later, another live
  new_live("alice");
  live_event(ZezaEventKind::Like{5, 5});
  const std::uint64_t last_visit = clock->now_ms();
  // A viewer the live never saw has no profile.
  command("viewer_set_value", R"({"id": "77", "nick": "Bob", "board": "points", "periode": "toujours", "value": 1})");

  const Json rows = command("classement_board", R"({"board": "points", "periode": "toujours"})");
  ASSERT_EQ(rows.as_array().size(), 2u) << json::to_compact(rows);
  const auto& lea = rows.as_array()[0].as_object();
  EXPECT_EQ(lea.at("viewer").at("id").as_string(), "42");
  EXPECT_EQ(number(lea.at("value")), 3u);
  EXPECT_EQ(number(lea.at("lives")), 2u) << "two lives with a presence";
  EXPECT_EQ(number(lea.at("first_seen_ms")), first_visit);
  EXPECT_EQ(number(lea.at("last_seen_ms")), last_visit);
  EXPECT_EQ(number(lea.at("team_level")), 7u);
  EXPECT_EQ(lea.at("team_name").as_string(), "Les Loups");
  EXPECT_EQ(json::to_compact(rows.as_array()[1]),
            R"({"rank":2,"viewer":{"id":"77","nick":"Bob","avatar":null},"value":1,"lives":null,)"
            R"("first_seen_ms":null,"last_seen_ms":null})");

  const Json taps = command("classement_board", R"({"board": "taps", "periode": "zeza", "sort": "lives"})");
  ASSERT_EQ(taps.as_array().size(), 1u);
  EXPECT_EQ(number(taps.as_array()[0].at("value")), 5u);
  EXPECT_EQ(number(taps.as_array()[0].at("lives")), 2u);
}

// Until a save the stores' data lives only in memory: the statistics saver's pass writes the
// points, the visits saver's pass the taps, each under its name in the log.
TEST_F(PointsOverStats, TheSaversPassesWriteThePointsAndTheTaps) {
  new_live("alice");
  live_event(rose(3));
  live_event(ZezaEventKind::Like{4, 4});
  const fs::path points_file = dir / "points" / "zeza.json";
  const fs::path taps_file = dir / "taps" / "zeza.json";
  ASSERT_FALSE(fs::exists(points_file));

  const auto names_of = [](const std::vector<stats::SaverOutcome>& outcomes) {
    std::vector<std::string> names;
    for (const auto& outcome : outcomes) {
      EXPECT_TRUE(outcome.result) << outcome.name << ": " << outcome.result.error();
      names.push_back(outcome.name);
    }
    return names;
  };
  EXPECT_EQ(names_of(stats.stats_saver->flush()), (std::vector<std::string>{"des points", "des statistiques"}));
  ASSERT_TRUE(fs::exists(points_file));
  EXPECT_NE(read_file(points_file).find("\"42\""), std::string::npos);
  EXPECT_FALSE(fs::exists(taps_file)) << "the taps go with the visits";

  EXPECT_EQ(names_of(profiles.visits_saver->flush()),
            (std::vector<std::string>{"des tapotages", "des visites des spectateurs"}));
  ASSERT_TRUE(fs::exists(taps_file));
  EXPECT_NE(read_file(taps_file).find("\"42\""), std::string::npos);

  // The exit still writes both with force, after the savers' last pass.
  live_event(rose(2));
  for (const ExitEntries::Entry* entry : start.exit.pass(ExitPass::first_save)) {
    if (entry->save) {
      EXPECT_TRUE(entry->save()) << entry->warning_prefix;
    }
    if (entry->step) entry->step();
  }
  const auto reopened = open_points_store(dir / "points", clock, clock).store;
  EXPECT_EQ(reopened->live_value("42"), 5u);
  EXPECT_EQ(reopened->all_time_value("42"), 5u);
}

// A launched card (a scene's action, the interface's button) finds its viewer on the all-time
// boards: a tap card on the taps, an identity card on the points first.
TEST_F(PointsOverStats, LaunchedCardsFindTheirViewerOnTheAllTimeBoards) {
  new_live("alice");
  live_event(rose(3));
  award_points(*module->taps, viewer("7", "Zoé", "https://p16-sign.tiktokcdn.com/z.jpeg"), 50);
  auto boards = card_boards(module->points, module->taps);
  using overlay_live::LaunchRequest;
  using overlay_store::OverlayKind;
  const auto launched = [&](OverlayKind kind, LaunchRequest request) {
    const overlay_store::Viewer shown = overlay_live::card_launch_viewer(kind, request, *boards);
    return shown.id + " " + shown.nick + " " + shown.avatar.value_or("-");
  };
  EXPECT_EQ(launched(OverlayKind::id_card, {.viewer = {"Le streamer"}, .manual = true}), "42 Léa -");
  EXPECT_EQ(launched(OverlayKind::tap_card, {.viewer = {"Le streamer"}, .manual = true}), "7 Zoé -")
      << "the all-time board keeps no avatar";
  EXPECT_EQ(launched(OverlayKind::tap_card, {.viewer = {"Zoé", "https://a.example/z.png"}}),
            "7 Zoé https://a.example/z.png");
  EXPECT_EQ(launched(OverlayKind::id_card, {.viewer = {"zoe"}}), " zoe -") << "the nick must match exactly";
}

}  // namespace
}  // namespace trovalen::points
