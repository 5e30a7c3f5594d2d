#include "overlay_live/dock_level_ups.h"

#include "base/clock.h"
#include "overlay_live/dock_demo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trovalen::overlay_live {
namespace {

using overlay_live::DockLevelKind;
using overlay_live::DockState;
using tiktok::LevelKind;
using tiktok::LevelUpCandidate;

constexpr std::uint64_t kLevelUpT0 = 1'700'000'000'000;
constexpr const char* kLevelUpBadge = "https://p16-webcast.tiktokcdn.com/img/grade_11.png";

ZezaUser level_up_viewer(std::string id, std::optional<std::uint32_t> gifter, bool badge) {
  ZezaUser user;
  user.id = std::move(id);
  user.nick = "Léa";
  user.gifter_level = gifter;
  if (badge) {
    user.gifter_badge = kLevelUpBadge;
    user.gifter_color = "#123456";
  }
  return user;
}

// The live dock state behind the real handle of the webcast handler, over a manual clock.
struct LevelUpDockFixture {
  LevelUpDockFixture() { handle.set(host, clock); }

  // A chat line of the viewer, so the dock has a card for it.
  void chat(const ZezaUser& user) {
    ZezaEvent event;
    event.user = user;
    event.kind = ZezaEventKind::Chat{"salut"};
    dock->live.with(
        [&](DockState& state) { overlay_live::dock_apply_event(state, event, std::nullopt, kLevelUpT0, false); });
  }
  DockState live() const { return dock->live.snapshot(); }

  std::shared_ptr<overlay_live::DockShared> dock = std::make_shared<overlay_live::DockShared>(1, 2);
  std::shared_ptr<DockLevelUps> host = std::make_shared<DockLevelUps>(dock);
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kLevelUpT0 + 5'000);
  tiktok::LevelUpDockHandle handle;
};

TEST(DockLevelUps, ANewLevelIsNoticedOnceAndALowerOneNever) {
  LevelUpDockFixture f;
  f.chat(level_up_viewer("42", 11, true));
  f.chat(level_up_viewer("43", 14, true));
  const std::uint64_t signal = f.dock->changed.version();
  const std::uint64_t version = f.live().version;
  const overlay_live::DockTotals totals = f.live().totals;

  // Gifter level 12 for a viewer whose card shows 11 with its badge: the badge of the old level goes.
  const LevelUpCandidate rise{level_up_viewer(" 42 ", 12, false), LevelKind::Gifter, 12};
  f.handle.apply(rise);
  DockState state = f.live();
  ASSERT_EQ(state.level_ups.size(), 1U);
  const auto& notice = state.level_ups[0];
  EXPECT_EQ(notice.viewer_id, "42");
  EXPECT_EQ(notice.kind, DockLevelKind::Gifter);
  EXPECT_EQ(notice.from, 11U);
  EXPECT_EQ(notice.to, 12U);
  EXPECT_EQ(notice.at_ms, kLevelUpT0 + 5'000);
  EXPECT_EQ(notice.id, version + 1);  // as a row: the next id
  EXPECT_EQ(notice.u, state.viewers.at("42").u);
  EXPECT_EQ(notice.user.gl, 12U);
  EXPECT_FALSE(notice.user.gi);
  EXPECT_EQ(state.viewers.at("42").user.gl, 12U);
  EXPECT_FALSE(state.viewers.at("42").user.gi);
  EXPECT_FALSE(state.viewers.at("42").user.gc);
  EXPECT_EQ(f.dock->changed.version(), signal + 1);

  // The same announcement again, and one below the level the card shows: nothing, no signal.
  f.handle.apply(rise);
  f.handle.apply(LevelUpCandidate{level_up_viewer("43", 12, false), LevelKind::Gifter, 12});
  state = f.live();
  EXPECT_EQ(state.level_ups.size(), 1U);
  EXPECT_EQ(state.viewers.at("43").user.gl, 14U);
  EXPECT_TRUE(state.viewers.at("43").user.gi);
  EXPECT_EQ(f.dock->changed.version(), signal + 1);

  // A fan club level of a viewer the dock did not know: a new card, no earlier level.
  ZezaUser newcomer = level_up_viewer("44", std::nullopt, false);
  newcomer.team_level = 5;
  f.handle.apply(LevelUpCandidate{newcomer, LevelKind::Team, 5});
  state = f.live();
  ASSERT_EQ(state.level_ups.size(), 2U);
  EXPECT_EQ(state.level_ups[1].from, 0U);
  EXPECT_EQ(state.level_ups[1].kind, DockLevelKind::Team);
  EXPECT_EQ(state.level_ups[1].u, state.viewers.at("44").u);
  EXPECT_EQ(state.viewers.at("44").user.team, 5U);
  EXPECT_EQ(state.totals, totals);  // notices count in no total
}

TEST(DockLevelUps, TheTwentyFirstNoticeDropsTheOldestWhichMayThenComeAgain) {
  LevelUpDockFixture f;
  for (std::uint32_t level = 1; level <= 21; ++level) {
    ZezaUser viewer = level_up_viewer("v" + std::to_string(level), std::nullopt, false);
    viewer.team_level = level;
    f.handle.apply(LevelUpCandidate{viewer, LevelKind::Team, level});
  }
  DockState state = f.live();
  ASSERT_EQ(state.level_ups.size(), overlay_live::kDockMaxLevelUps);
  EXPECT_EQ(state.level_ups.front().viewer_id, "v2");
  EXPECT_EQ(state.level_ups.back().viewer_id, "v21");
  EXPECT_LT(state.level_ups.front().id, state.level_ups.back().id);

  // The first announcement, pushed out, is a new notice again (its card already shows the level).
  ZezaUser first = level_up_viewer("v1", std::nullopt, false);
  first.team_level = 1;
  f.handle.apply(LevelUpCandidate{first, LevelKind::Team, 1});
  state = f.live();
  EXPECT_EQ(state.level_ups.back().viewer_id, "v1");
  EXPECT_EQ(state.level_ups.back().from, 0U);
  EXPECT_EQ(state.level_ups.front().viewer_id, "v3");
}

TEST(DockLevelUps, OnceTheDockIsGoneLevelUpsAreDropped) {
  LevelUpDockFixture f;
  std::weak_ptr<DockShared> gone = f.dock;
  f.dock.reset();
  ASSERT_TRUE(gone.expired()) << "the host does not keep the dock alive";
  ZezaUser viewer = level_up_viewer("42", std::nullopt, false);
  viewer.team_level = 3;
  f.handle.apply(LevelUpCandidate{viewer, LevelKind::Team, 3});
  f.host->notify_changed();
}

}  // namespace
}  // namespace trovalen::overlay_live
