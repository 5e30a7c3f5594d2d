#include "zeza/bookkeeping.h"

#include "fakes/log_capture.h"
#include "zeza/carry_over.h"
#include "zeza/gift_steps.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace trovalen::zeza {
namespace {

using K = ZezaEventKind;

ZezaEvent from(std::string id, ZezaEventKind kind) {
  ZezaEvent e;
  e.kind = std::move(kind);
  e.user = ZezaUser{};
  e.user->id = std::move(id);
  e.user->nick = "Léa";
  return e;
}

// ----- handles --------------------------------------------------------------------------------------

TEST(ViewerHandle, OnlyNumericIdsOfUpTo24DigitsAreMapped) {
  struct Case {
    const char* id;
    std::optional<std::string> handle;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"007", "lea", "lea"},
      {" 42 ", "@lea", "lea"},
      {"000", "lea", std::nullopt},
      {"1234567890123456789012345", "lea", std::nullopt},
      {"12a", "lea", std::nullopt},
      {"", "lea", std::nullopt},
      {"42", std::nullopt, std::nullopt},
      {"42", "@", std::nullopt},
  };
  for (const Case& c : cases) {
    ZezaUser user;
    user.id = c.id;
    user.handle = c.handle;
    EXPECT_EQ(handle_mapping(user), c.key) << c.id;
  }
}

TEST(ViewerHandle, HandlesDifferingOnlyInLetterCaseMapToOneKey) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"Lea", "lea"},
      {" @Léa ", "léa"},
      {"LEA", "lea"},
      {"@@lea", std::nullopt},
      {"le a", std::nullopt},
      {std::string(64, 'A'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"lea\x01", std::nullopt},
  };
  for (const auto& [handle, key] : cases) {
    ZezaUser user;
    user.id = "42";
    user.handle = handle;
    EXPECT_EQ(handle_mapping(user), key) << *handle;
  }
}

// ----- viewer profiles --------------------------------------------------------------------------------

struct Profile {
  std::uint32_t lives = 0;
  std::uint64_t first_seen_ms = 0;
  std::uint64_t last_seen_ms = 0;
  std::uint64_t follow_since_ms = 0;
  std::uint64_t last_zeza = 0;
  std::uint64_t watch_ms = 0;
  std::optional<std::uint8_t> team_level;
  std::optional<std::string> team_name;
  std::optional<std::string> team_badge;
};

struct Profiles {
  std::uint64_t zeza_id = 7;
  std::optional<std::uint64_t> last_activity_ms;
  std::unordered_map<std::string, Profile> viewers;
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> presence;
  bool changed = false;
};

TEST(ViewerProfile, FirstActivityCreatesTheProfileAndVisitsLapseAfterFiveMinutes) {
  const gifts::CdnImageUrlCache images;
  Profiles store;
  apply_viewer_profile_event(store, from("42", K::RoomStats{5}), 1'000, images);
  EXPECT_TRUE(store.viewers.empty()) << "a viewer count creates no profile";

  apply_viewer_profile_event(store, from("42", K::Like{1, 0}), 1'000, images);
  const Profile& p = store.viewers.at("42");
  EXPECT_EQ(p.first_seen_ms, 1'000u);
  EXPECT_EQ(p.last_seen_ms, 1'000u);
  EXPECT_EQ(p.lives, 1u);
  EXPECT_EQ(p.last_zeza, 7u);
  EXPECT_EQ(store.last_activity_ms, 1'000u);
  EXPECT_TRUE(store.changed);

  apply_viewer_profile_event(store, from("42", K::Like{1, 0}), 1'000 + 240'000, images);  // 4 min: same visit
  EXPECT_EQ(store.viewers.at("42").watch_ms, 0u);
  apply_viewer_profile_event(store, from("42", K::Like{1, 0}), 1'000 + 240'000 + 360'000, images);  // 6 min later
  EXPECT_EQ(store.viewers.at("42").watch_ms, 240'000u + 300'000u) << "5 minutes after the last activity";
  EXPECT_EQ(store.viewers.at("42").lives, 1u) << "same live";

  store.zeza_id = 8;
  apply_viewer_profile_event(store, from("42", K::Chat{"re"}), 2'000'000, images);
  EXPECT_EQ(store.viewers.at("42").lives, 2u);
}

TEST(ViewerProfile, LongVisitsAreCappedAndFanTeamDataNeedsAValidLevel) {
  const gifts::CdnImageUrlCache images;
  Profiles store;
  store.presence["42"] = {0, 72'000'000};  // a 20-hour visit
  store.viewers["42"] = Profile{};
  apply_viewer_profile_event(store, from("42", K::Like{1, 0}), 80'000'000, images);
  EXPECT_EQ(store.viewers.at("42").watch_ms, 43'200'000u);

  ZezaEvent team = from("42", K::RoomStats{3});
  team.user->team_level = 60;
  team.user->team_name = "Les Loups";
  apply_viewer_profile_event(store, team, 80'000'001, images);
  EXPECT_FALSE(store.viewers.at("42").team_level) << "level 60 is out of range";

  team.user->team_level = 3;
  team.user->team_badge = "https://p16-webcast.tiktokcdn.com/" + std::string(3000, 'a') + ".png";
  team.user->follow = true;
  apply_viewer_profile_event(store, team, 80'000'002, images);
  const Profile& p = store.viewers.at("42");
  EXPECT_EQ(p.team_level, 3);
  EXPECT_FALSE(p.team_badge) << "a badge address over 2048 bytes is dropped";
  EXPECT_EQ(p.team_name, "Les Loups");
  EXPECT_EQ(p.follow_since_ms, 80'000'002u);
  EXPECT_EQ(p.last_seen_ms, 80'000'000u) << "a viewer count is not a visit";
}

// ----- history --------------------------------------------------------------------------------------

struct Totals {
  std::uint64_t diamonds = 0, likes = 0, follows = 0, gifts = 0, peak_viewers = 0, connected_ms = 0;
  friend bool operator==(const Totals&, const Totals&) = default;
};
struct SceneSeg {
  std::optional<std::string> scene_id;
  std::string scene_name;
  std::optional<std::string> game;
  Totals totals;
};
struct Donor {
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t diamonds = 0, gifts = 0;
};
struct Minute {
  std::uint64_t at_ms = 0;
  std::optional<std::uint64_t> viewers;
  std::uint64_t diamonds = 0, gifts = 0, likes = 0, follows = 0, shares = 0, comments = 0, joins = 0;
  friend bool operator==(const Minute&, const Minute&) = default;
};
struct Record {
  std::uint64_t last_ms = 0;
  std::optional<std::uint64_t> views;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> viewers_last;
  std::uint64_t viewers_ms = 0, viewers_ms_sum = 0;
  std::optional<std::uint64_t> seen_viewers;
  Totals totals;
  std::vector<SceneSeg> scenes;
  std::map<std::string, Totals> days;
  std::map<std::string, Donor> donors;
  std::vector<Minute> timeline;
};
struct History {
  std::optional<Record> record = Record{};
  std::unordered_set<std::string> seen;
  bool changed = false;
};

const ActiveScene kNoScene{std::string(kNoActiveScene), std::nullopt, std::nullopt};

TEST(ZezaHistory, GiftsLikesAndViewerCountsFillTotalsScenesDaysAndTheTimeline) {
  History h;
  K::Gift gift;
  gift.count = 3;
  gift.diamonds = 5;
  apply_history_event(h, from("42", gift), kNoScene, 60'500, "2024-05-01");
  gift.streakable = true;
  gift.streak_finished = false;
  apply_history_event(h, from("42", gift), kNoScene, 60'600, "2024-05-01");  // mid-streak: nothing
  const Record& r = *h.record;
  EXPECT_EQ(r.totals.diamonds, 15u);
  EXPECT_EQ(r.totals.gifts, 3u);
  ASSERT_EQ(r.scenes.size(), 1u);
  EXPECT_EQ(r.scenes[0].scene_name, "Aucune scène");
  EXPECT_FALSE(r.scenes[0].scene_id);
  EXPECT_EQ(r.days.at("2024-05-01").diamonds, 15u);
  EXPECT_EQ(r.donors.at("42").nick, "Léa");
  ASSERT_EQ(r.timeline.size(), 1u);
  EXPECT_EQ(r.timeline[0].at_ms, 60'000u);
  EXPECT_EQ(r.last_ms, 60'500u);
  EXPECT_EQ(r.seen_viewers, 1u);

  h.changed = false;
  apply_history_event(h, from("43", K::Chat{"salut"}), kNoScene, 70'000, "2024-05-01");
  EXPECT_EQ(h.record->last_ms, 60'500u) << "a chat message does not move last_ms";
  EXPECT_EQ(h.record->timeline[0].comments, 1u);
  EXPECT_TRUE(h.changed);

  apply_history_event(h, from("42", K::RoomStats{10}), ActiveScene{"Scène A", "s1", "Jeu"}, 100'000, "2024-05-01");
  apply_history_event(h, from("42", K::RoomStats{20}), ActiveScene{"Scène A", "s1", "Jeu"}, 190'000, "2024-05-01");
  EXPECT_EQ(h.record->viewers_ms, 60'000u) << "one sample covers at most a minute";
  EXPECT_EQ(h.record->viewers_ms_sum, 600'000u);
  EXPECT_EQ(h.record->totals.peak_viewers, 20u);
  EXPECT_EQ(h.record->scenes.size(), 2u);
  EXPECT_EQ(h.record->scenes[1].game, "Jeu");
  EXPECT_EQ(h.record->timeline.back().viewers, 20u);
}

TEST(ZezaHistory, TimelineStopsAt1440MinutesAndDistinctViewersAt200000) {
  History h;
  for (std::uint64_t m = 0; m < 1445; ++m) {
    apply_history_event(h, from("1", K::Like{1, 0}), kNoScene, m * 60'000, "2024-05-01");
  }
  EXPECT_EQ(h.record->timeline.size(), 1440u);
  EXPECT_EQ(h.record->timeline.back().likes, 6u) << "the last minute keeps counting";

  for (int i = 0; i < 200'000; ++i) h.seen.insert(std::to_string(i + 100));
  apply_history_event(h, from("new-viewer", K::Join{}), kNoScene, 1, "2024-05-01");
  EXPECT_FALSE(h.seen.contains("new-viewer"));

  History closed;
  closed.record.reset();
  apply_history_event(closed, from("1", K::Like{1, 0}), kNoScene, 1, "2024-05-01");
  EXPECT_FALSE(closed.changed) << "no open live: nothing changes";
}

// ----- carry-over ---------------------------------------------------------------------------------

TEST(CarryOver, SameAccountWithinTenMinutesOfTheLastActivity) {
  struct Case {
    std::optional<std::string> owner;
    std::optional<std::uint64_t> last;
    const char* account;
    std::uint64_t now;
    bool carries;
  };
  const Case cases[] = {
      {"alice", 1'000'000, " @@Alice ", 1'599'999, true},
      {"alice", 1'000'000, "alice", 1'600'000, false},
      {"alice", 2'000'000, "alice", 1'000'000, true},  // last activity in the future
      {std::nullopt, 1'000'000, "alice", 1'000'001, false},
      {"alice", std::nullopt, "alice", 1'000'001, false},
      {"", 1'000'000, "@@@", 1'000'001, false},
      {"", 1'000'000, "   ", 1'000'001, false},
      {"bob", 1'000'000, "alice", 1'000'001, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(continues_previous_zeza(c.owner, c.last, c.account, c.now), c.carries) << c.account << " " << c.now;
  }
  EXPECT_EQ(normalize_owner_name("  @@ÉLodie "), "élodie");
}

TEST(CarryOver, TheTestAppliesOnceARunThenEveryLiveStartsOver) {
  struct Store {
    bool owner_compared = false;
    std::optional<std::string> owner = "alice";
    std::optional<std::uint64_t> last_activity_ms = 1'000;
    bool changed = false;
    int resets = 0;
  } store;
  EXPECT_TRUE(begin_zeza_store(store, "@Alice ", 1'001, [&] { ++store.resets; }));
  EXPECT_EQ(store.resets, 0);
  EXPECT_EQ(store.owner, "alice");
  EXPECT_EQ(store.last_activity_ms, 1'001u);
  EXPECT_FALSE(begin_zeza_store(store, "alice", 1'002, [&] { ++store.resets; }));
  EXPECT_EQ(store.resets, 1);
  store.owner_compared = false;
  EXPECT_FALSE(begin_zeza_store(store, "@@@", 1'003, [&] { ++store.resets; }));
  EXPECT_EQ(store.owner, "") << "an empty owner is still stored";
}

// ----- ZEZA Fest ----------------------------------------------------------------------------------

struct SupporterEntry {
  Viewer viewer;
  std::uint64_t amount = 0;
};
using Supporters = std::map<std::string, SupporterEntry>;

struct Supporter {
  std::string id, nick;
  std::optional<std::string> avatar;
};

void add_supporter(Supporters& map, const Viewer& v, std::uint64_t amount) {
  SupporterEntry& e = map[v.id];
  e.viewer = v;
  e.amount += amount;
}
std::optional<Supporter> top_supporter(const Supporters& map) {
  const SupporterEntry* best = nullptr;
  for (auto& [id, e] : map) {
    if (!best || e.amount > best->amount) best = &e;
  }
  if (!best) return std::nullopt;
  return Supporter{best->viewer.id, best->viewer.nick, best->viewer.avatar};
}
std::optional<Supporter> pick_weighted_supporter(const Supporters& map, std::uint64_t position) {
  for (auto& [id, e] : map) {
    if (position < e.amount) return Supporter{e.viewer.id, e.viewer.nick, e.viewer.avatar};
    position -= e.amount;
  }
  return std::nullopt;
}

struct Ball {
  std::uint64_t charge = 0;
  Supporters by;
};
struct Win {
  std::string nick;
  std::optional<std::string> avatar;
  std::optional<std::string> lot;
  std::uint64_t until_ms = 0;
};
struct FestOverlay {
  std::string key, name, kind, comptes;
  std::uint64_t seuil = 0, multiplicateur = 1, duree_victoire_s = 10;
  std::vector<std::string> lots;
};
struct Fest {
  std::uint64_t total = 0, zeza_total = 0;
  std::map<std::string, std::uint64_t> days;
  Supporters supporters;
  std::map<std::uint64_t, Supporters> senders;
  std::map<std::uint64_t, Viewer> last_donor;
  std::map<std::string, Ball> balls;
  std::map<std::string, Win> wins;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> leader;
  bool changed = false;
  std::vector<FestOverlay> overlays;
};

TEST(Livefest, FestGiftsCountDoubleAndFillTheBallsThatBurstWithAWinner) {
  trovalen::testing::LogCapture logs;
  Fest fest;
  fest.overlays = {FestOverlay{"pop1", "Boule", "pop", "fest", 60, 3, 10, {"T-shirt"}},
                   FestOverlay{"pop2", "Tous", "pop", "tous", 1000, 1, 10, {}},
                   FestOverlay{"g", "Guide", "guide", "tous", 0, 1, 10, {}}};
  const Viewer lea{"42", "Léa", std::nullopt};
  const RandomSource zero = [] { return std::uint64_t{0}; };
  apply_livefest_gift(fest, lea, 8503, 1, 10, 5'000, "2024-05-01", zero);
  EXPECT_EQ(fest.total, 20u);
  EXPECT_EQ(fest.zeza_total, 20u);
  EXPECT_EQ(fest.days.at("2024-05-01"), 20u);
  EXPECT_EQ(fest.balls.at("pop1").charge, 30u) << "multiplicateur 3 x raw 10";
  EXPECT_EQ(fest.balls.at("pop2").charge, 10u);
  EXPECT_EQ(fest.leader, (std::pair<std::uint64_t, std::uint64_t>(8503, 11'000)));
  EXPECT_EQ(fest.last_donor.at(8503).id, "42");

  apply_livefest_gift(fest, lea, 5655, 2, 10, 6'000, "2024-05-01", zero);  // not a fest gift
  EXPECT_EQ(fest.balls.at("pop1").charge, 30u) << "a `fest` ball takes fest gifts only";
  EXPECT_EQ(fest.balls.at("pop2").charge, 30u);

  apply_livefest_gift(fest, lea, 1444186, 1, 10, 7'000, "2024-05-02", zero);
  EXPECT_EQ(fest.balls.at("pop1").charge, 0u) << "60 reached: the ball bursts and resets";
  EXPECT_TRUE(fest.balls.at("pop1").by.empty());
  ASSERT_TRUE(fest.wins.contains("pop1"));
  EXPECT_EQ(fest.wins.at("pop1").nick, "Léa");
  EXPECT_EQ(fest.wins.at("pop1").lot, "T-shirt");
  EXPECT_EQ(fest.wins.at("pop1").until_ms, 17'000u);
  EXPECT_EQ(logs.find(spdlog::level::info, "ZEZA Fest : la boule « Boule » éclate, gagnant Léa").size(), 1u);
}

TEST(Livefest, DaysAreKeptFor120DaysAndAnEmptyBallBurstsWithoutWinner) {
  Fest fest;
  fest.overlays = {FestOverlay{"pop", "Boule", "pop", "tous", 0, 1, 10, {}}};
  const RandomSource zero = [] { return std::uint64_t{0}; };
  for (int d = 0; d < 121; ++d) {
    apply_livefest_gift(fest, Viewer{"1", "a", std::nullopt}, 5655, 1, 0, 1, fmt::format("2024-{:03}", d), zero);
  }
  EXPECT_EQ(fest.days.size(), 120u);
  EXPECT_FALSE(fest.days.contains("2024-000")) << "the oldest day went";
  EXPECT_TRUE(fest.wins.empty()) << "no amount above 0: no winner";
  EXPECT_EQ(fest.balls.at("pop").charge, 0u);
}

TEST(Livefest, FestGiftsAreKnownById) {
  EXPECT_TRUE(is_zeza_fest_gift(8503));
  EXPECT_TRUE(is_zeza_fest_gift(1444208));
  EXPECT_FALSE(is_zeza_fest_gift(1444187));
}

}  // namespace
}  // namespace trovalen::zeza
