#include "tiktok/level_ups.h"

#include "tiktok/handler_context.h"
#include "tiktok/test_records.h"
#include "tiktok/webcast_conversion.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

namespace trovalen::tiktok {
namespace {

using namespace testing;
namespace cw = castwell;

using testing::kOwner;

cw::WebcastBarrageMessage gifter_level_up(std::int32_t level, cw::WebcastUser u, std::string id_text = {}) {
  cw::WebcastBarrageMessage m;
  m.number_3 = kBarrageGifterLevelUp;
  cw::BarrageRecord100& part = m.record_100.emplace();
  part.number_1 = level;
  part.user.emplace() = std::move(u);
  part.string_3 = std::move(id_text);
  return m;
}

cw::WebcastBarrageMessage team_level_up(std::int32_t level, cw::WebcastUser u) {
  cw::WebcastBarrageMessage m;
  m.number_3 = kBarrageTeamLevelUp;
  cw::BarrageRecord101& part = m.record_101.emplace();
  part.number_1 = level;
  part.user.emplace() = std::move(u);
  return m;
}

// A viewer whose record shows gifter level 11 with its badge and colour.
cw::WebcastUser gifter_11(std::int64_t id) {
  cw::WebcastUser u = user(id, "Léa");
  cw::WebcastBadge badge = combined_badge(8, {cdn("grade_11.png")}, "11", "#123456");
  u.badges = {badge};
  return u;
}

TEST(LevelUpTest, Extraction) {
  const gifts::CdnImageUrlCache images;
  auto gifter = extract_level_up(gifter_level_up(12, gifter_11(42)), true, kOwner, images);
  ASSERT_TRUE(gifter);
  EXPECT_EQ(gifter->kind, LevelKind::Gifter);
  EXPECT_EQ(gifter->level, 12u);
  EXPECT_EQ(gifter->viewer.id, "42");
  EXPECT_EQ(gifter->viewer.gifter_level, 12u);
  EXPECT_FALSE(gifter->viewer.gifter_badge);  // the old level's badge and colour go
  EXPECT_FALSE(gifter->viewer.gifter_color);

  auto same = extract_level_up(gifter_level_up(11, gifter_11(42)), true, kOwner, images);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->viewer.gifter_badge, cdn("grade_11.png"));

  auto team = extract_level_up(team_level_up(9, user(43, "Zoé")), true, kOwner, images);
  ASSERT_TRUE(team);
  EXPECT_EQ(team->kind, LevelKind::Team);
  EXPECT_EQ(team->viewer.team_level, 9u);

  // What is dropped.
  EXPECT_FALSE(extract_level_up(gifter_level_up(51, user(42, "a")), true, kOwner, images));
  EXPECT_FALSE(extract_level_up(gifter_level_up(0, user(42, "a")), true, kOwner, images));
  EXPECT_FALSE(extract_level_up(team_level_up(3, user(0, "no id")), true, kOwner, images));
  EXPECT_FALSE(extract_level_up(gifter_level_up(3, user(0, "")), true, kOwner, images));
  cw::WebcastBarrageMessage other = team_level_up(3, user(1, "a"));
  other.number_3 = 9;
  EXPECT_FALSE(extract_level_up(other, true, kOwner, images));
  cw::WebcastBarrageMessage no_part;
  no_part.number_3 = kBarrageGifterLevelUp;
  EXPECT_FALSE(extract_level_up(no_part, true, kOwner, images));
  cw::WebcastBarrageMessage no_user = team_level_up(3, user(1, "a"));
  no_user.record_101->user.reset();
  EXPECT_FALSE(extract_level_up(no_user, true, kOwner, images));

  // A viewer without id takes the announcement's id text when it is a non-zero number.
  auto from_text = extract_level_up(gifter_level_up(3, user(0, "x"), " 123 "), true, kOwner, images);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(from_text->viewer.id, "123");
  EXPECT_FALSE(extract_level_up(gifter_level_up(3, user(0, "x"), "0"), true, kOwner, images));
  EXPECT_FALSE(extract_level_up(gifter_level_up(3, user(0, "x"), "12a"), true, kOwner, images));
}

// A dock with cards (levels and a gifter badge) and a list of at most 20 notices.
class FakeDock final : public LevelUpDock, public LevelUpDockHost {
 public:
  struct Card {
    std::optional<std::uint32_t> gifter_level;
    std::optional<std::uint32_t> team_level;
    bool gifter_badge = false;
  };
  struct Notice {
    std::string key;
    LevelKind kind;
    std::uint32_t level;
    std::uint32_t previous;
    std::uint64_t at;
    ZezaUser viewer;
  };

  bool has_level_up(std::string_view key, LevelKind kind, std::uint32_t level) const override {
    return std::ranges::any_of(notices,
                               [&](const Notice& n) { return n.key == key && n.kind == kind && n.level == level; });
  }
  std::optional<std::optional<std::uint32_t>> card_level(std::string_view key, LevelKind kind) const override {
    auto found = cards.find(std::string(key));
    if (found == cards.end()) return std::nullopt;
    return kind == LevelKind::Gifter ? found->second.gifter_level : found->second.team_level;
  }
  void clear_card_gifter_badge(std::string_view key) override {
    if (auto found = cards.find(std::string(key)); found != cards.end()) found->second.gifter_badge = false;
  }
  void add_level_up(const ZezaUser& viewer, std::string_view key, LevelKind kind, std::uint32_t level,
                    std::uint32_t previous, std::uint64_t now_ms) override {
    Card& card = cards[std::string(key)];
    (kind == LevelKind::Gifter ? card.gifter_level : card.team_level) = level;
    if (notices.size() >= 20) notices.pop_front();
    notices.push_back(Notice{std::string(key), kind, level, previous, now_ms, viewer});
  }
  void with_locked_dock(const std::function<void(LevelUpDock&)>& work) override {
    std::lock_guard lock(mutex);
    work(*this);
  }
  void notify_changed() override { ++changes; }

  std::mutex mutex;
  std::map<std::string, Card> cards;
  std::deque<Notice> notices;
  int changes = 0;
};

class DockUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { handle.set(dock, clock); }

  std::shared_ptr<FakeDock> dock = std::make_shared<FakeDock>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  LevelUpDockHandle handle;
  const gifts::CdnImageUrlCache images;
};

TEST_F(DockUpdateTest, RecordsNewLevelsOnly) {
  dock->cards["42"] = FakeDock::Card{11, std::nullopt, true};
  handle.apply(*extract_level_up(gifter_level_up(12, gifter_11(42)), true, kOwner, images));
  ASSERT_EQ(dock->notices.size(), 1u);
  EXPECT_EQ(dock->notices[0].previous, 11u);
  EXPECT_EQ(dock->notices[0].level, 12u);
  EXPECT_EQ(dock->notices[0].at, 1'700'000'000'000u);
  EXPECT_FALSE(dock->notices[0].viewer.gifter_badge);
  EXPECT_FALSE(dock->cards["42"].gifter_badge);  // the stored card's old badge goes too
  EXPECT_EQ(dock->changes, 1);

  // The same announcement again, and a level below the known one: nothing.
  handle.apply(*extract_level_up(gifter_level_up(12, gifter_11(42)), true, kOwner, images));
  dock->cards["43"] = FakeDock::Card{14, std::nullopt, true};
  handle.apply(*extract_level_up(gifter_level_up(12, gifter_11(43)), true, kOwner, images));
  EXPECT_EQ(dock->notices.size(), 1u);
  EXPECT_EQ(dock->changes, 1);
  EXPECT_TRUE(dock->cards["43"].gifter_badge);

  // A viewer the dock does not know: previous level 0.
  handle.apply(*extract_level_up(team_level_up(5, user(44, "z")), true, kOwner, images));
  ASSERT_EQ(dock->notices.size(), 2u);
  EXPECT_EQ(dock->notices[1].previous, 0u);
  EXPECT_EQ(dock->cards["44"].team_level, 5u);

  // Once 20 newer notices pushed it out, the first announcement is recorded again.
  for (std::int64_t id = 100; id < 120; ++id) {
    handle.apply(*extract_level_up(team_level_up(2, user(id, "v")), true, kOwner, images));
  }
  EXPECT_FALSE(dock->has_level_up("42", LevelKind::Gifter, 12));
  dock->cards["42"].gifter_level = 11;
  handle.apply(*extract_level_up(gifter_level_up(12, gifter_11(42)), true, kOwner, images));
  EXPECT_TRUE(dock->has_level_up("42", LevelKind::Gifter, 12));
  EXPECT_EQ(dock->changes, 23);
}

TEST_F(DockUpdateTest, WithoutDockLevelUpsAreDropped) {
  handle.clear();
  handle.apply(*extract_level_up(team_level_up(5, user(44, "z")), true, kOwner, images));
  handle.set(std::weak_ptr<LevelUpDockHost>(), clock);
  handle.apply(*extract_level_up(team_level_up(5, user(44, "z")), true, kOwner, images));
  EXPECT_TRUE(dock->notices.empty());
}

TEST_F(DockUpdateTest, BarragesReachTheDockThroughTheHandler) {
  WebcastHandler handler([] { return std::optional<std::filesystem::path>(); });
  handler.dock().set(dock, clock);
  ZezaChannel channel(8);
  {
    auto lock = handler.slot().lock();
    HandlerContext fresh;
    fresh.binding = Binding::Unbound;
    fresh.events = channel;
    fresh.lost_events = std::make_shared<std::atomic<std::uint64_t>>(0);
    fresh.connection = 777'001;
    handler.slot().context() = std::move(fresh);
  }
  cw::ZezaClient client = cw::build_zeza_client(cw::default_client_settings("s"), {});
  handler.on_event(client, cw::WebcastEvent(cw::WebcastEvent::Connected{}));
  handler.on_event(client, cw::WebcastEvent(cw::WebcastEvent::Barrage{team_level_up(6, user(50, "w"))}));
  {
    auto lock = handler.slot().lock();
    handler.slot().context() = HandlerContext{};
  }
  ASSERT_EQ(dock->notices.size(), 1u);
  EXPECT_EQ(dock->notices[0].key, "50");
  EXPECT_EQ(channel.size(), 1u);  // only the Connected event: a level-up makes no live event
}

}  // namespace
}  // namespace trovalen::tiktok
