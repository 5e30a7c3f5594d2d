#include "points/live_awards.h"

#include "fakes/zeza_test_data.h"
#include "live_records/zeza_event.h"
#include "points/points_fixture_for_test.h"
#include "startup/live_consumers.h"

#include <gtest/gtest.h>

namespace trovalen::points {
namespace {

using namespace testing;
using K = ZezaEventKind;
using trovalen::testing::gift;

struct Awards : ::testing::Test {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(unix_ms(kWednesday));
  std::shared_ptr<PointsStore> points = open_points_store(dir / "points", clock, clock).store;
  std::shared_ptr<PointsStore> taps = open_points_store(dir / "taps", clock, clock).store;
  LiveConsumers live;

  explicit Awards(PointsScale scale = PointsScale{}) { add_points_consumers(live, points, taps, scale, clock); }
  void send(K kind, std::string id = "42", bool simulated = false) {
    ZezaEvent event;
    event.kind = std::move(kind);
    event.simulated = simulated;
    if (!id.empty()) {
      event.user = ZezaUser{};
      event.user->id = id;
      event.user->nick = "Léa";
      event.user->handle = "@Lea";
    }
    for (const auto& entry : *live.list()) {
      if (!event.simulated || entry.takes_simulated) entry.consumer->on_live_event(event);
    }
  }
  void new_live(const std::string& account) {
    for (const auto& entry : *live.list()) entry.consumer->on_new_live(account);
  }
};

TEST_F(Awards, DefaultScaleEarnsByDiamondsAndCountsLikesAsTaps) {
  send(gift(3, 5));
  send(gift(0, 5));               // a count of 0 counts once
  send(gift(5, 5, true, false));  // mid-streak: nothing
  send(gift(12, 5, true, true));  // the streak's end: its whole count
  send(K::Like{12, 100});         // no points by default, 12 taps
  send(K::Follow{});
  send(K::Chat{"salut"});
  send(gift(1, 100), "  ");        // no viewer: nothing
  send(gift(1, 100), "42", true);  // simulated: nothing
  EXPECT_EQ(points->all_time_value("42"), 15u + 5u + 60u);
  EXPECT_EQ(taps->all_time_value("42"), 12u);
  points->with_data([](const StoreData& d) { EXPECT_EQ(d.handles.at("lea"), "42"); });
  taps->with_data([](const StoreData& d) { EXPECT_TRUE(d.handles.empty()); });
}

struct ScaledAwards : Awards {
  ScaledAwards() : Awards(PointsScale{2, 1, 50, 5, 100, 3}) {}
};

TEST_F(ScaledAwards, FollowsOncePerConnectionAndChatOncePerTenSeconds) {
  send(K::Follow{});
  send(K::Follow{});
  send(K::Share{});
  send(K::Subscribe{});
  send(K::Like{4, 4});
  send(K::Chat{"a"});
  clock->advance(9'999);
  send(K::Chat{"b"});
  clock->advance(1);
  send(K::Chat{"c"});
  EXPECT_EQ(points->all_time_value("42"), 50u + 5u + 100u + 4u + 3u + 3u);
  new_live("lea");
  send(K::Follow{});
  EXPECT_EQ(points->all_time_value("42"), 215u);
  // Products saturate.
  send(gift(UINT32_MAX, UINT32_MAX));
  EXPECT_EQ(points->all_time_value("42"), UINT64_MAX);
}

}  // namespace
}  // namespace trovalen::points
