#include "overlay_live/dock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

constexpr std::uint64_t kDkStart = 1'700'000'000'000;
const std::string kDkAvatar = "https://p16-sign.tiktokcdn.com/avatar/lea.webp";

ZezaUser dk_user(std::string id, std::string nick = "Léa") {
  ZezaUser user;
  user.id = std::move(id);
  user.nick = std::move(nick);
  return user;
}

ZezaEvent dk_event(ZezaEventKind kind, std::optional<ZezaUser> user = dk_user("42")) {
  ZezaEvent event;
  event.user = std::move(user);
  event.kind = std::move(kind);
  return event;
}

ZezaEventKind::Gift dk_rose(std::uint32_t count, bool finished = false) {
  ZezaEventKind::Gift gift;
  gift.gift_id = 5655;
  gift.gift_name = "Rose";
  gift.count = count;
  gift.diamonds = 1;
  gift.streakable = true;
  gift.streak_finished = finished;
  return gift;
}

ZezaEventKind::Gift dk_heart(std::uint32_t count) {
  ZezaEventKind::Gift gift = dk_rose(count);
  gift.gift_id = 5487;
  gift.gift_name = "Cœur";
  gift.diamonds = 5;
  return gift;
}

const DockGift& dk_gift(const DockRow& row) { return std::get<DockGift>(row.content); }

std::vector<std::uint32_t> dk_gift_counts(const DockState& state) {
  std::vector<std::uint32_t> counts;
  for (const auto& row : state.gifts) counts.push_back(dk_gift(row).count);
  return counts;
}

std::vector<bool> dk_gift_finished(const DockState& state) {
  std::vector<bool> finished;
  for (const auto& row : state.gifts) finished.push_back(dk_gift(row).finished);
  return finished;
}

TEST(DockState, NewStateStartsIdleAndAResetTakesTheNextEpoch) {
  DockState first = new_dock_state(7);
  EXPECT_EQ(first.status, "idle");
  EXPECT_EQ(first.epoch, 1U);
  EXPECT_EQ(first.version, 0U);
  EXPECT_FALSE(first.started_ms);
  EXPECT_FALSE(first.totals.viewers);
  ASSERT_TRUE(dock_apply_event(first, dk_event(ZezaEventKind::Chat{"salut"}), std::nullopt, kDkStart, false));
  DockState second = next_dock_state(first, 8);
  EXPECT_EQ(second.epoch, 2U);
  EXPECT_TRUE(second.chat.empty());
  EXPECT_TRUE(second.viewers.empty());
  EXPECT_EQ(second.totals, DockTotals{});
  // The table's hashing key is the state's own: two keys place the same id differently.
  EXPECT_NE(first.viewers.hash_function()("42"), second.viewers.hash_function()("42"));
}

TEST(DockState, ConnectedDatesTheLiveOnceAndOnlyWhenLive) {
  DockState state = new_dock_state(1);
  EXPECT_FALSE(dock_apply_event(state, dk_event(ZezaEventKind::Connected{}, std::nullopt), std::nullopt, 5, true));
  EXPECT_FALSE(state.started_ms);
  EXPECT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Connected{}, std::nullopt), std::nullopt, 10, false));
  EXPECT_EQ(state.started_ms, 10U);
  EXPECT_EQ(state.version, 1U);
  EXPECT_FALSE(dock_apply_event(state, dk_event(ZezaEventKind::Connected{}, std::nullopt), std::nullopt, 20, false));
  EXPECT_EQ(state.started_ms, 10U);
}

TEST(DockState, ViewerCountsKeepTheLastAndThePeak) {
  struct Case {
    std::uint64_t viewers;
    bool test;
    bool changed;
    std::optional<std::uint64_t> last;
    std::uint64_t peak;
  };
  const std::vector<Case> cases = {
      {0, false, true, 0, 0},                                     // the first count, even 0, is news
      {0, false, false, 0, 0},                                    // the same count again
      {120, false, true, 120, 120}, {80, false, true, 80, 120},   // the peak stays
      {80, false, false, 80, 120},  {500, true, false, 80, 120},  // a demonstration's count never reaches the live
      {130, false, true, 130, 130},
  };
  DockState state = new_dock_state(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewers);
    EXPECT_EQ(dock_apply_event(state, dk_event(ZezaEventKind::RoomStats{c.viewers}, std::nullopt), std::nullopt,
                               kDkStart, c.test),
              c.changed);
    EXPECT_EQ(state.totals.viewers, c.last);
    EXPECT_EQ(state.totals.peak, c.peak);
  }
}

TEST(DockState, AStreakOfFiveRosesIsOneRowCountingUpWithANewIdEachTime) {
  DockState state = new_dock_state(1);
  std::vector<std::uint64_t> ids;
  for (std::uint32_t count = 1; count <= 5; ++count) {
    ASSERT_TRUE(
        dock_apply_event(state, dk_event(dk_rose(count, count == 5)), std::nullopt, kDkStart + count * 300, false));
    ASSERT_EQ(state.gifts.size(), 1U);
    EXPECT_EQ(dk_gift(state.gifts[0]).count, count);
    ids.push_back(state.gifts[0].id);
  }
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  EXPECT_EQ(state.gifts[0].seq, 1U);  // one row, kept in its place
  EXPECT_TRUE(dk_gift(state.gifts[0]).finished);
  EXPECT_EQ(state.totals.gifts, 5U);
  EXPECT_EQ(state.totals.diamonds, 5U);
  const DockViewer& viewer = state.viewers.at("42");
  EXPECT_EQ(viewer.gifts, 5U);
  EXPECT_EQ(viewer.diamonds, 5U);
  EXPECT_EQ(state.gifts[0].u, viewer.u);
}

// Each case: a first streak row at count 3, then one more event of the case.
TEST(DockState, GiftCombosMergeOnlyWithinTheMinuteAndTheSameStreak) {
  struct Case {
    const char* name;
    std::uint64_t after_ms;
    ZezaEventKind::Gift next;
    std::string viewer;
    bool test;
    std::vector<std::uint32_t> counts;
    std::vector<bool> finished;
    std::uint64_t gifts_total;
  };
  const std::vector<Case> cases = {
      {"climbs at 60 s", 60'000, dk_rose(7), "42", false, {7}, {false}, 7},
      {"61 s later starts a new row", 61'000, dk_rose(7), "42", false, {3, 7}, {true, false}, 10},
      {"a lower count is a new streak", 5'000, dk_rose(2), "42", false, {3, 2}, {true, false}, 5},
      {"another viewer's streak", 1'000, dk_rose(4), "43", false, {3, 4}, {false, false}, 7},
      {"another gift", 1'000, dk_heart(4), "42", false, {3, 4}, {false, false}, 7},
      {"a test row never joins a live one", 1'000, dk_rose(4), "42", true, {3, 4}, {false, false}, 3},
      {"the same count again counts nothing", 1'000, dk_rose(3, true), "42", false, {3}, {true}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DockState state = new_dock_state(1);
    ASSERT_TRUE(dock_apply_event(state, dk_event(dk_rose(3)), std::nullopt, kDkStart, false));
    const std::uint64_t first_id = state.gifts[0].id;
    ASSERT_TRUE(
        dock_apply_event(state, dk_event(c.next, dk_user(c.viewer)), std::nullopt, kDkStart + c.after_ms, c.test));
    EXPECT_EQ(dk_gift_counts(state), c.counts);
    EXPECT_EQ(dk_gift_finished(state), c.finished);
    EXPECT_EQ(state.totals.gifts, c.gifts_total);
    // A row that changed (climbed or was closed) shows a new id.
    const bool first_changed = dk_gift(state.gifts[0]).count != 3 || dk_gift(state.gifts[0]).finished;
    EXPECT_EQ(state.gifts[0].id != first_id, first_changed);
  }
}

TEST(DockState, AnUnfinishedStreakQuietForAMinuteIsClosedByTheViewersNextSameGift) {
  DockState state = new_dock_state(1);
  ASSERT_TRUE(dock_apply_event(state, dk_event(dk_rose(3)), std::nullopt, kDkStart, false));
  ASSERT_TRUE(dock_apply_event(state, dk_event(dk_heart(1)), std::nullopt, kDkStart + 61'000, false));
  EXPECT_EQ(dk_gift_finished(state), (std::vector<bool>{false, false}));  // another gift leaves it
  ASSERT_TRUE(dock_apply_event(state, dk_event(dk_rose(1)), std::nullopt, kDkStart + 62'000, false));
  EXPECT_EQ(dk_gift_finished(state), (std::vector<bool>{true, false, false}));
}

TEST(DockState, GiftNamesComeFromTheCatalogueAndAreCleaned) {
  struct Case {
    std::optional<std::string_view> catalogue;
    std::string event_name;
    std::string shown;
  };
  const std::string long_name(100, 'x');
  const std::vector<Case> cases = {
      {"Rose rouge", "Rose", "Rose rouge"},
      {"", "Rose", "Rose"},
      {std::nullopt, "  Rose\u200b ", "Rose"},
      {std::nullopt, long_name, std::string(80, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event_name);
    DockState state = new_dock_state(1);
    auto gift = dk_rose(1, true);
    gift.gift_name = c.event_name;
    gift.count = 0;  // read as one
    ASSERT_TRUE(dock_apply_event(state, dk_event(gift), c.catalogue, kDkStart, false));
    EXPECT_EQ(dk_gift(state.gifts[0]).name, c.shown);
    EXPECT_EQ(dk_gift(state.gifts[0]).count, 1U);
  }
}

TEST(DockState, AGiftThatCannotStreakIsFinishedAtOnce) {
  DockState state = new_dock_state(1);
  auto lion = dk_rose(1);
  lion.streakable = false;
  lion.streak_finished = false;
  lion.diamonds = 29'999;
  ASSERT_TRUE(dock_apply_event(state, dk_event(lion), std::nullopt, kDkStart, false));
  EXPECT_TRUE(dk_gift(state.gifts[0]).finished);
  EXPECT_EQ(state.totals.diamonds, 29'999U);
}

TEST(DockState, LikesOfOneViewerFoldIntoTheirRowForAMinuteAfterItWasAdded) {
  struct Step {
    std::uint64_t at_s;
    std::uint32_t count;
    std::uint64_t room_total;
    std::vector<std::uint64_t> rows;
    std::uint64_t likes;
  };
  const std::vector<Step> steps = {
      {0, 10, 10, {10}, 10},      {20, 15, 1'000, {25}, 1'000},  // the room's total is ahead of the sum
      {50, 5, 900, {30}, 1'000},                                 // a lower total never lowers the likes
      {60, 1, 0, {31}, 1'000},                                   // 60 s after the row was added still joins it
      {61, 2, 0, {31, 2}, 1'000},
  };
  DockState state = new_dock_state(1);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at_s);
    EXPECT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Like{step.count, step.room_total}), std::nullopt,
                                 kDkStart + step.at_s * 1000, false));
    std::vector<std::uint64_t> rows;
    for (const auto& row : state.others) rows.push_back(std::get<DockLikes>(row.content).count);
    EXPECT_EQ(rows, step.rows);
    EXPECT_EQ(state.totals.likes, step.likes);
  }
  EXPECT_EQ(state.viewers.at("42").likes, 33U);
  EXPECT_EQ(state.like_sum, 33U);
}

TEST(DockState, LikesFollowTheSumOfCountsWhenItPassesTheRoomTotal) {
  DockState state = new_dock_state(1);
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Like{30, 20}), std::nullopt, kDkStart, false));
  EXPECT_EQ(state.totals.likes, 30U);
  // Without a viewer only the totals move; a test like moves nothing but its row.
  ASSERT_TRUE(
      dock_apply_event(state, dk_event(ZezaEventKind::Like{5, 0}, std::nullopt), std::nullopt, kDkStart, false));
  EXPECT_EQ(state.totals.likes, 35U);
  EXPECT_EQ(state.others.size(), 1U);
  EXPECT_FALSE(dock_apply_event(state, dk_event(ZezaEventKind::Like{50, 9'000}), std::nullopt, kDkStart, true));
  EXPECT_EQ(state.totals.likes, 35U);
  ASSERT_EQ(state.others.size(), 2U);
  EXPECT_TRUE(state.others[1].test);
  EXPECT_EQ(state.others[1].u, 0U);
}

TEST(DockState, AViewersFollowCountsOncePerState) {
  DockState state = new_dock_state(1);
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Follow{}), std::nullopt, kDkStart, false));
  EXPECT_FALSE(dock_apply_event(state, dk_event(ZezaEventKind::Follow{}), std::nullopt, kDkStart + 1, false));
  EXPECT_EQ(state.totals.follows, 1U);
  EXPECT_EQ(state.others.size(), 1U);
  EXPECT_TRUE(state.viewers.at("42").followed);
  // A demonstration's follow adds its row without counting.
  EXPECT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Follow{}), std::nullopt, kDkStart + 2, true));
  EXPECT_EQ(state.totals.follows, 1U);
  EXPECT_EQ(state.others.size(), 2U);
}

// Fills the viewers table; with sums, no entry may give way.
void dk_fill_table(DockState& state, bool with_sums) {
  for (std::size_t i = 0; i < kDockMaxViewers; ++i) {
    ZezaUser user = dk_user("v" + std::to_string(i), "v");
    DockViewer* entry = dock_viewer_entry(state, user, false, kDkStart, true);
    ASSERT_NE(entry, nullptr);
    if (with_sums) {
      entry->shares = 1;
      state.idle_viewers.erase(entry->u);
    }
  }
}

TEST(DockState, AFollowWithoutATableEntryCountsEachTime) {
  DockState state = new_dock_state(1);
  dk_fill_table(state, true);
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Follow{}), std::nullopt, kDkStart, false));
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Follow{}), std::nullopt, kDkStart, false));
  EXPECT_EQ(state.totals.follows, 2U);
  EXPECT_EQ(state.others.back().u, 0U);
  EXPECT_EQ(state.others.back().user.nick, "Léa");
}

TEST(DockState, AFullTableGivesUpItsOldestIdleEntryExceptForArrivals) {
  DockState state = new_dock_state(1);
  dk_fill_table(state, false);
  // Entries with sums are kept: v0 and v1 chat.
  ASSERT_TRUE(
      dock_apply_event(state, dk_event(ZezaEventKind::Chat{"a"}, dk_user("v0")), std::nullopt, kDkStart, false));
  ASSERT_TRUE(
      dock_apply_event(state, dk_event(ZezaEventKind::Chat{"b"}, dk_user("v1")), std::nullopt, kDkStart, false));
  // An arrival never evicts.
  ASSERT_TRUE(
      dock_apply_event(state, dk_event(ZezaEventKind::Join{}, dk_user("new-1")), std::nullopt, kDkStart, false));
  EXPECT_FALSE(state.viewers.contains("new-1"));
  EXPECT_EQ(state.totals.joins, 1U);
  // A chat line evicts v2, the oldest entry without sums.
  ASSERT_TRUE(
      dock_apply_event(state, dk_event(ZezaEventKind::Chat{"c"}, dk_user("new-2")), std::nullopt, kDkStart, false));
  EXPECT_EQ(state.viewers.size(), kDockMaxViewers);
  EXPECT_TRUE(state.viewers.contains("v0"));
  EXPECT_TRUE(state.viewers.contains("v1"));
  EXPECT_FALSE(state.viewers.contains("v2"));
  EXPECT_FALSE(state.viewer_numbers.contains(3));
  const DockViewer& added = state.viewers.at("new-2");
  EXPECT_EQ(added.u, kDockMaxViewers + 1);
  EXPECT_EQ(state.viewer_numbers.at(added.u), "new-2");
  EXPECT_EQ(state.chat.back().u, added.u);
}

TEST(DockState, ThreeArrivalsWithinHalfAMinuteShareOneRowNewestFirst) {
  DockState state = new_dock_state(1);
  const auto join = [&](const char* id, const char* nick, std::uint64_t at_s, bool test = false) {
    return dock_apply_event(state, dk_event(ZezaEventKind::Join{}, dk_user(id, nick)), std::nullopt,
                            kDkStart + at_s * 1000, test);
  };
  const auto nicks = [&](const DockRow& row) {
    std::vector<std::string> shown;
    for (const auto& user : std::get<DockJoins>(row.content).users) shown.push_back(user.nick);
    return shown;
  };
  ASSERT_TRUE(join("1", "Ana", 0));
  ASSERT_TRUE(join("2", "Bob", 10));
  ASSERT_TRUE(join("3", "Cleo", 30));
  ASSERT_EQ(state.others.size(), 1U);
  EXPECT_EQ(std::get<DockJoins>(state.others[0].content).count, 3U);
  EXPECT_EQ(nicks(state.others[0]), (std::vector<std::string>{"Cleo", "Bob", "Ana"}));
  const std::uint64_t id = state.others[0].id;
  ASSERT_TRUE(join("4", "Bob", 30));  // a user of the same nick moves to the front
  EXPECT_EQ(nicks(state.others[0]), (std::vector<std::string>{"Bob", "Cleo", "Ana"}));
  ASSERT_TRUE(join("5", "Dan", 30));
  EXPECT_EQ(nicks(state.others[0]), (std::vector<std::string>{"Dan", "Bob", "Cleo"}));
  EXPECT_EQ(std::get<DockJoins>(state.others[0].content).count, 5U);
  EXPECT_GT(state.others[0].id, id);
  ASSERT_TRUE(join("6", "Eve", 30, true));  // test arrivals group apart
  ASSERT_TRUE(join("7", "Fay", 31));        // past 30 s after the row was added
  ASSERT_EQ(state.others.size(), 3U);
  EXPECT_EQ(nicks(state.others[2]), (std::vector<std::string>{"Fay"}));
  EXPECT_EQ(state.totals.joins, 6U);
  EXPECT_TRUE(state.viewers.at("1").joined);
  EXPECT_TRUE(state.arrivals.empty());  // none of them is notable
}

TEST(DockState, NotableArrivalsAreShownOncePerTenMinutes) {
  struct Case {
    const char* name;
    ZezaUser user;
    bool notable;
  };
  auto fan = dk_user("1");
  fan.super_fan = true;
  auto club = dk_user("2");
  club.team_level = 3;
  auto big = dk_user("3");
  big.gifter_level = 25;
  auto small = dk_user("4");
  small.gifter_level = 24;
  auto beyond = dk_user("5");
  beyond.team_level = 51;
  const std::vector<Case> cases = {{"super fan", fan, true},
                                   {"fan club", club, true},
                                   {"gifter 25", big, true},
                                   {"gifter 24", small, false},
                                   {"club level out of range", beyond, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DockState state = new_dock_state(1);
    const auto join = [&](std::uint64_t at_ms, bool test) {
      ASSERT_TRUE(
          dock_apply_event(state, dk_event(ZezaEventKind::Join{}, c.user), std::nullopt, kDkStart + at_ms, test));
    };
    join(0, false);
    join(599'999, false);
    join(1, true);  // the demonstration's arrivals are apart
    join(600'000, false);
    EXPECT_EQ(state.arrivals.size(), c.notable ? 3U : 0U);
    if (c.notable) {
      EXPECT_EQ(state.arrivals[0].u, state.viewers.at(c.user.id).u);
      EXPECT_TRUE(state.arrivals[1].test);
      EXPECT_EQ(state.arrivals[2].at_ms, kDkStart + 600'000);
    }
  }
}

TEST(DockState, ChatLinesAreCleanedAndBlankOnesAddNothing) {
  struct Case {
    std::string text;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"   ", std::nullopt},
      {"\t\n \u00a0", std::nullopt},
      {"Coucou\ntout\tle monde", "Coucou tout le monde"},
      {std::string(250, 'a'), std::string(200, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DockState state = new_dock_state(1);
    EXPECT_EQ(dock_apply_event(state, dk_event(ZezaEventKind::Chat{c.text}), std::nullopt, kDkStart, false),
              c.shown.has_value());
    if (!c.shown) {
      EXPECT_TRUE(state.chat.empty());
      EXPECT_TRUE(state.viewers.empty());
      EXPECT_EQ(state.totals.messages, 0U);
      continue;
    }
    ASSERT_EQ(state.chat.size(), 1U);
    EXPECT_EQ(std::get<DockChat>(state.chat[0].content).text, *c.shown);
    EXPECT_EQ(state.totals.messages, 1U);
    EXPECT_EQ(state.viewers.at("42").messages, 1U);
  }
}

TEST(DockState, EventsWithoutAViewerChangeNothing) {
  const std::vector<ZezaEventKind> kinds = {dk_rose(1),
                                            ZezaEventKind::Follow{},
                                            ZezaEventKind::Share{},
                                            ZezaEventKind::Subscribe{2},
                                            ZezaEventKind::Chat{"hé"},
                                            ZezaEventKind::Join{},
                                            ZezaEventKind::Disconnected{},
                                            ZezaEventKind::ViewerTotal{9}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(zeza_event_kind_tag(kind));
    for (const auto& user : {std::optional<ZezaUser>{}, std::optional<ZezaUser>{dk_user("  ")}}) {
      DockState state = new_dock_state(1);
      EXPECT_FALSE(dock_apply_event(state, dk_event(kind, user), std::nullopt, kDkStart, false));
      EXPECT_EQ(state.version, 0U);
      EXPECT_EQ(state.totals, DockTotals{});
    }
  }
}

TEST(DockState, SharesAndSubscriptionsAddRowsAndSharesCount) {
  DockState state = new_dock_state(1);
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Share{}), std::nullopt, kDkStart, false));
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Share{}), std::nullopt, kDkStart, true));
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Subscribe{4}), std::nullopt, kDkStart, false));
  EXPECT_EQ(state.totals.shares, 1U);
  EXPECT_EQ(state.viewers.at("42").shares, 1U);
  ASSERT_EQ(state.others.size(), 3U);
  EXPECT_EQ(std::get<DockSub>(state.others[2].content).months, 4U);
  EXPECT_EQ(state.others[2].seq, 3U);
}

TEST(DockState, ListsKeepTheirNewest300RowsAndIdsRise) {
  DockState state = new_dock_state(1);
  for (int i = 0; i < 305; ++i) {
    ASSERT_TRUE(
        dock_apply_event(state, dk_event(ZezaEventKind::Chat{std::to_string(i)}), std::nullopt, kDkStart, false));
  }
  ASSERT_EQ(state.chat.size(), kDockMaxRows);
  EXPECT_EQ(std::get<DockChat>(state.chat.front().content).text, "5");
  EXPECT_EQ(state.chat.front().seq, 6U);
  EXPECT_EQ(state.chat.back().id, state.version);
  EXPECT_EQ(state.totals.messages, 305U);
}

TEST(DockState, HowAViewerIsShown) {
  struct Case {
    const char* name;
    ZezaUser user;
    bool with_mod_sub;
    DockUser shown;
  };
  auto plain = dk_user("42", "  ");
  plain.moderator = true;
  plain.subscriber = true;
  plain.super_fan = true;
  auto badges = dk_user("42", "Léa");
  badges.avatar = " " + kDkAvatar;
  badges.team_level = 50;
  badges.gifter_level = 1;
  badges.gifter_badge = "https://p16-webcast.tiktokcdn.com/badge/grade_1.png";
  badges.gifter_color = " #A1b2C3ff ";
  auto refused = dk_user("42", std::string(70, 'n'));
  refused.avatar = "http://p16-sign.tiktokcdn.com/avatar/lea.webp";
  refused.team_level = 0;
  refused.gifter_level = 51;
  refused.gifter_badge = "https://p16-webcast.tiktokcdn.com/badge/grade_1.png";
  auto odd_colour = dk_user("42", "Léa");
  odd_colour.gifter_level = 7;
  odd_colour.gifter_badge = "https://example.com/badge.png";
  odd_colour.gifter_color = "#12345";
  const std::uint16_t hue = viewer_hue("42");
  const std::vector<Case> cases = {
      {"blank nick, flags", plain, true, {"?", std::nullopt, hue, {}, {}, {}, {}, true, true, true}},
      {"moderator only with chat and gifts",
       plain,
       false,
       {"?", std::nullopt, hue, {}, {}, {}, {}, false, false, true}},
      {"badges", badges, false, {"Léa", kDkAvatar, hue, 50, 1, badges.gifter_badge, "#A1b2C3ff", false, false, false}},
      {"refused", refused, false, {std::string(64, 'n'), std::nullopt, hue, {}, {}, {}, {}, false, false, false}},
      {"badge elsewhere, short colour", odd_colour, false, {"Léa", {}, hue, {}, 7, {}, {}, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dock_user_from_event(c.user, c.with_mod_sub), c.shown);
    DockState state = new_dock_state(1);
    DockViewer* entry = dock_viewer_entry(state, c.user, c.with_mod_sub, kDkStart, true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->user, c.shown);
    // Seen again, an accepted address stays accepted.
    EXPECT_EQ(dock_viewer_entry(state, c.user, c.with_mod_sub, kDkStart, true)->user, c.shown);
  }
}

TEST(DockState, TestEventsLeaveTheTotalsAndTheTableAlone) {
  DockState state = new_dock_state(1);
  const std::vector<ZezaEventKind> kinds = {dk_rose(3), ZezaEventKind::Chat{"hé"}, ZezaEventKind::Follow{},
                                            ZezaEventKind::Share{}, ZezaEventKind::Join{}};
  for (const auto& kind : kinds) {
    EXPECT_TRUE(dock_apply_event(state, dk_event(kind), std::nullopt, kDkStart, true));
  }
  EXPECT_EQ(state.totals, DockTotals{});
  EXPECT_TRUE(state.viewers.empty());
  EXPECT_EQ(state.board_version, 0U);
  for (const auto* list : {&state.chat, &state.gifts, &state.others}) {
    for (const auto& row : *list) {
      EXPECT_TRUE(row.test);
      EXPECT_EQ(row.u, 0U);
    }
  }
  EXPECT_EQ(state.chat.size() + state.gifts.size() + state.others.size(), 5U);
}

TEST(DockState, LevelUpNoticesKeepTheNewestTwentyAndTheCardsFlags) {
  DockState state = new_dock_state(1);
  auto chatter = dk_user("42");
  chatter.moderator = true;
  chatter.gifter_level = 9;
  chatter.gifter_badge = "https://p16-webcast.tiktokcdn.com/badge/grade_9.png";
  chatter.gifter_color = "#ffffff";
  ASSERT_TRUE(dock_apply_event(state, dk_event(ZezaEventKind::Chat{"gg"}, chatter), std::nullopt, kDkStart, false));
  EXPECT_EQ(dock_card_level(state, "42", DockLevelKind::Gifter), std::optional<std::optional<std::uint32_t>>(9U));
  EXPECT_EQ(dock_card_level(state, "42", DockLevelKind::Team),
            std::optional<std::optional<std::uint32_t>>(std::optional<std::uint32_t>{}));
  EXPECT_EQ(dock_card_level(state, "43", DockLevelKind::Team), std::nullopt);
  dock_clear_card_gifter_badge(state, "42");
  EXPECT_FALSE(state.viewers.at("42").user.gi);
  EXPECT_FALSE(state.viewers.at("42").user.gc);

  auto risen = dk_user("42");
  risen.gifter_level = 10;
  const std::uint64_t version = state.version;
  dock_add_level_up(state, risen, DockLevelKind::Gifter, 10, 9, kDkStart + 5);
  ASSERT_EQ(state.level_ups.size(), 1U);
  const DockLevelUp& notice = state.level_ups[0];
  EXPECT_EQ(notice.id, version + 1);
  EXPECT_EQ(notice.seq, 2U);
  EXPECT_EQ(notice.u, state.viewers.at("42").u);
  EXPECT_TRUE(notice.user.mod);  // the card's moderator flag is kept
  EXPECT_EQ(notice.user.gl, 10U);
  EXPECT_EQ(notice.from, 9U);
  EXPECT_EQ(notice.at_ms, kDkStart + 5);
  EXPECT_TRUE(dock_has_level_up(state, "42", DockLevelKind::Gifter, 10));
  EXPECT_FALSE(dock_has_level_up(state, "42", DockLevelKind::Team, 10));
  EXPECT_FALSE(dock_has_level_up(state, "42", DockLevelKind::Gifter, 9));

  for (std::uint32_t level = 11; level <= 31; ++level) {
    dock_add_level_up(state, risen, DockLevelKind::Gifter, level, level - 1, kDkStart);
  }
  ASSERT_EQ(state.level_ups.size(), kDockMaxLevelUps);
  EXPECT_EQ(state.level_ups.front().to, 12U);
}

TEST(DockState, ALevelUpOfAViewerTheFullTableRefusesShowsNumberZero) {
  DockState state = new_dock_state(1);
  dk_fill_table(state, true);
  auto viewer = dk_user("99", "Zoé");
  viewer.team_level = 5;
  dock_add_level_up(state, viewer, DockLevelKind::Team, 5, 0, kDkStart);
  ASSERT_EQ(state.level_ups.size(), 1U);
  EXPECT_EQ(state.level_ups[0].u, 0U);
  EXPECT_EQ(state.level_ups[0].user.nick, "Zoé");
  EXPECT_EQ(state.level_ups[0].user.team, 5U);
}

}  // namespace
}  // namespace trovalen::overlay_live
