#include "stats/viewer_profiles.h"

#include "base/clock.h"
#include "base/store_contract_test.h"
#include "fakes/zeza_test_data.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace trovalen::stats::viewer_profiles_test {
namespace {

namespace fs = std::filesystem;
using K = ZezaEventKind;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

constexpr std::uint64_t kStart = 1'700'000'000'000;
constexpr std::uint64_t kMinute = 60'000;

ZezaEvent by(std::string id, ZezaEventKind kind) {
  return trovalen::testing::viewer_event(std::move(id), "Léa", std::move(kind));
}

struct ProfilesFixture : trovalen::testing::DataFolderFixture {
  ProfilesFixture() : DataFolderFixture(kStart) {}
  fs::path path() const { return dir / "viewer-profiles.json"; }
  std::shared_ptr<ViewerProfiles> load() { return ViewerProfiles::load(path(), clock).profiles; }
  ProfilesFile on_disk() const {
    auto file = parse_profiles_file(read_file(path()));
    EXPECT_TRUE(file) << (file ? "" : file.error());
    return file.value_or(ProfilesFile{});
  }
};

TEST_F(ProfilesFixture, VisitsCreditWatchTimeUpToFiveMinutesAfterTheLastPresenceAndAtMostTwelveHours) {
  auto profiles = load();
  profiles->begin_zeza("alice");
  profiles->record_presence(by("1", K::RoomStats{3}));
  EXPECT_FALSE(profiles->get_profile("1")) << "a viewer count is no presence";

  // Two events 10 minutes apart: the first visit is worth 5 minutes, a new one starts.
  profiles->record_presence(by("1", K::Like{1, 0}));
  const Profile first = *profiles->get_profile("1");
  EXPECT_EQ(first.first_seen_ms, kStart);
  EXPECT_EQ(first.lives, 1u);
  EXPECT_EQ(first.last_zeza, profiles->zeza_id());
  clock->advance(10 * kMinute);
  profiles->record_presence(by("1", K::Chat{"re"}));
  EXPECT_EQ(profiles->get_profile("1")->watch_ms, 5 * kMinute);
  EXPECT_EQ(profiles->get_profile("1")->lives, 1u) << "same live";

  // A chat every minute for an hour: an hour more after the next save.
  for (int m = 1; m <= 60; ++m) {
    clock->advance(kMinute);
    profiles->record_presence(by("1", K::Chat{"hop"}));
  }
  EXPECT_EQ(profiles->watch_time_now("1"), 5 * kMinute + 60 * kMinute) << "what the open visit would give now";
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_EQ(profiles->get_profile("1")->watch_ms, 65 * kMinute);
  EXPECT_EQ(on_disk().viewers.at("1").watch_ms, 65 * kMinute);
  clock->advance(kMinute);
  profiles->record_presence(by("1", K::Chat{"encore"}));
  profiles->close_visits();
  EXPECT_EQ(profiles->get_profile("1")->watch_ms, 66 * kMinute) << "the visit went on from the save";

  EXPECT_EQ(visit_credit_ms(0, 20 * 60 * kMinute, 21 * 60 * kMinute), kMaxVisitCreditMs);
  EXPECT_EQ(visit_credit_ms(100, 100, 50), 0u) << "a clock that went back credits nothing";
}

// The saver sleeps once it hears the profiles have nothing to write; the first change after that
// wakes it, once, and an open visit (credited at each save) keeps it coming.
TEST_F(ProfilesFixture, TheFirstChangeAfterTheSaverHeardNothingWakesItOnce) {
  auto profiles = load();
  int wakes = 0;
  profiles->saver_wake.hook.set([&] { ++wakes; });
  EXPECT_FALSE(profiles->has_pending());
  profiles->begin_zeza("alice");
  profiles->record_presence(by("1", K::Chat{"salut"}));
  EXPECT_EQ(wakes, 1);
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_TRUE(profiles->has_pending()) << "the open visit is credited at each save";
  profiles->close_visits();
  EXPECT_EQ(wakes, 1);
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_FALSE(profiles->has_pending());

  profiles->record_viewer_profile({ProfileImport{"2", kStart, kStart, 3}});
  EXPECT_EQ(wakes, 2);
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_FALSE(profiles->has_pending());
  profiles->record_presence(by("unknown", K::RoomStats{3}));
  EXPECT_EQ(wakes, 2) << "a viewer count of an unknown viewer changes nothing";
  profiles->record_presence(by("3", K::Like{1, 0}));
  EXPECT_EQ(wakes, 3);
}

TEST_F(ProfilesFixture, LiveNumbersFollowDatesAndFanTeams) {
  auto profiles = load();
  profiles->begin_zeza("alice");
  EXPECT_EQ(profiles->zeza_id(), 1u) << "the first live of a new file";
  ZezaEvent team = by("1", K::Follow{});
  team.user->team_level = 7;
  team.user->team_name = "Les Loups";
  team.user->team_badge = "https://p16-webcast.tiktokcdn.com/badge.png";
  profiles->record_presence(team);
  EXPECT_EQ(profiles->get_profile("1")->follow_since_ms, kStart);
  EXPECT_EQ(profiles->get_profile("1")->team_name, "Les Loups");
  for (std::uint32_t level : {0u, 51u}) {
    ZezaEvent out_of_range = by("1", K::Like{1, 0});
    out_of_range.user->team_level = level;
    profiles->record_presence(out_of_range);
    EXPECT_EQ(profiles->get_profile("1")->team_level, 7) << level << " leaves the team as it was";
  }
  ZezaEvent nameless = by("1", K::Like{1, 0});
  nameless.user->team_level = 8;
  profiles->record_presence(nameless);
  EXPECT_EQ(profiles->get_profile("1")->team_level, 8);
  EXPECT_FALSE(profiles->get_profile("1")->team_name) << "a level without a name removes the name";
  EXPECT_FALSE(profiles->get_profile("1")->team_badge);

  profiles->begin_zeza("alice");
  EXPECT_EQ(profiles->zeza_id(), 2u) << "every later live of the run takes a new number";
  profiles->record_presence(by("1", K::Join{}));
  EXPECT_EQ(profiles->get_profile("1")->lives, 2u);
  ZezaEvent blank = by("  ", K::Like{1, 0});
  profiles->record_presence(blank);
  EXPECT_FALSE(profiles->get_profile("  ")) << "a blank key is never recorded";
  ASSERT_TRUE(profiles->save_viewer_profiles(true));

  // After a restart within 10 minutes, the same account keeps its live number.
  clock->advance(9 * kMinute);
  auto again = load();
  again->begin_zeza(" @ALICE");
  EXPECT_EQ(again->zeza_id(), 2u);
  again->record_presence(by("1", K::Like{1, 0}));
  EXPECT_EQ(again->get_profile("1")->lives, 2u) << "not counted twice in the same live";
}

TEST_F(ProfilesFixture, UnforcedSavesWriteAtMostEveryTenSecondsAndTheFileIsCompact) {
  auto profiles = load();
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_FALSE(fs::exists(path())) << "nothing to write";
  profiles->begin_zeza("alice");
  profiles->record_presence(by("1", K::Like{1, 0}));
  ASSERT_TRUE(profiles->save_viewer_profiles(false));
  const std::string first = read_file(path());
  EXPECT_EQ(first, fmt::format(R"({{"zeza_id":1,"owner":"alice","last_activity_ms":{0},"viewers":{{"1":{{)"
                               R"("first_seen_ms":{0},"last_seen_ms":{0},"lives":1,"last_zeza":1}}}}}})",
                               kStart));
  clock->advance(3000);
  profiles->record_presence(by("2", K::Like{1, 0}));
  ASSERT_TRUE(profiles->save_viewer_profiles(false));
  EXPECT_EQ(read_file(path()), first) << "3 seconds later: not yet";
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_EQ(on_disk().viewers.size(), 2u) << "a forced save goes ahead";
  clock->advance(10'000);
  profiles->record_viewer_profile(
      {{" ", 5, 6, 7}, {"3", std::nullopt, kStart - 5, std::nullopt}, {"1", 10, std::nullopt, 9}});
  ASSERT_TRUE(profiles->save_viewer_profiles(false));
  const ProfilesFile file = on_disk();
  EXPECT_EQ(file.viewers.size(), 3u) << "a blank import key is skipped";
  EXPECT_EQ(file.viewers.at("3").first_seen_ms, kStart - 5) << "only a last visit: it is the first too";
  EXPECT_EQ(file.viewers.at("1").first_seen_ms, 10u);
  EXPECT_EQ(file.viewers.at("1").lives, 9u);
}

// A save copies the changed profiles a slice at a time: thousands of them (several slices, and a
// count that is no multiple of one) all reach the file, as do the later changes of a few.
TEST_F(ProfilesFixture, ASaveWritesEveryChangedProfileOfAThousandsStrongAudience) {
  auto profiles = load();
  profiles->begin_zeza("alice");
  for (int i = 0; i < 2'500; ++i) profiles->record_presence(by(fmt::format("{}", i), K::Like{1, 0}));
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  clock->advance(kMinute);
  for (int i = 0; i < 2'500; i += 7) profiles->record_presence(by(fmt::format("{}", i), K::Follow{}));
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  const ProfilesFile file = on_disk();
  EXPECT_EQ(file.zeza_id, 1u);
  EXPECT_EQ(file.owner, "alice");
  ASSERT_EQ(file.viewers.size(), 2'500u);
  for (const auto& [key, profile] : file.viewers) EXPECT_EQ(profiles->get_profile(key), profile) << key;
  EXPECT_EQ(file.viewers.at("7").follow_since_ms, kStart + kMinute);
}

// The saves credit the open visits a slice at a time while the live goes on: however the saves
// fall between the events, each visit is credited once, from its start to 5 minutes after its
// last presence.
TEST_F(ProfilesFixture, SavesDuringALiveOfThousandsCreditEachVisitOnceWhereverTheyFall) {
  auto profiles = load();
  profiles->begin_zeza("alice");
  constexpr int kViewers = 5'000;  // more open visits than a save credits in one hold
  std::atomic<bool> live_over{false};
  std::atomic<int> saves{0};
  std::thread saver([&] {
    while (!live_over.load()) {
      EXPECT_TRUE(profiles->save_viewer_profiles(true));
      ++saves;
    }
  });
  // A presence a minute for 30 minutes; one viewer in four falls silent after 10 minutes.
  for (int minute = 0; minute < 30; ++minute) {
    for (int i = 0; i < kViewers; ++i) {
      if (i % 4 == 0 && minute > 10) continue;
      profiles->record_presence(by(fmt::format("{}", i), K::Like{1, 0}));
    }
    clock->advance(kMinute);
  }
  live_over = true;
  saver.join();
  clock->advance(10 * kMinute);
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  profiles->close_visits();
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  const ProfilesFile file = on_disk();
  ASSERT_EQ(file.viewers.size(), static_cast<std::size_t>(kViewers));
  for (int i = 0; i < kViewers; ++i) {
    const std::uint64_t expected = i % 4 == 0 ? 15 * kMinute : 34 * kMinute;
    ASSERT_EQ(file.viewers.at(fmt::format("{}", i)).watch_ms, expected) << i << " after " << saves << " saves";
  }
}

TEST_F(ProfilesFixture, ASaveKeepsTheLatestSeenHundredThousandProfiles) {
  ProfilesFile file;
  for (std::size_t i = 0; i + 1 < kMaxProfiles; ++i) file.viewers[fmt::format("v{}", i)].last_seen_ms = 1000 + i;
  file.viewers["a"].last_seen_ms = 5;
  file.viewers["b"].last_seen_ms = 5;
  write_file(path(), write_profiles_file(file));
  auto profiles = load();
  profiles->record_viewer_profile({{"v0", std::nullopt, 2000, std::nullopt}});  // something to write
  ASSERT_TRUE(profiles->save_viewer_profiles(true));
  EXPECT_TRUE(profiles->get_profile("a")) << "equal times: the smaller key stays";
  EXPECT_FALSE(profiles->get_profile("b")) << "one too many: one of the two oldest seen goes";
  EXPECT_TRUE(profiles->get_profile("v1"));
  const ProfilesFile written = on_disk();
  EXPECT_EQ(written.viewers.size(), kMaxProfiles);
  EXPECT_TRUE(written.viewers.contains("a"));
  EXPECT_FALSE(written.viewers.contains("b"));
}

TEST_F(ProfilesFixture, AFileHoldingANullNumberIsUnreadableWhole) {
  EXPECT_FALSE(parse_profiles_file(R"({"viewers":{"1":{"watch_ms":null}}})"));
  EXPECT_FALSE(parse_profiles_file(R"({"viewers":{"1":{"lives":4294967296}}})"));
  auto lenient = parse_profiles_file(R"({"owner":null,"viewers":{"1":{"team_level":null,"extra":true}}})");
  ASSERT_TRUE(lenient) << lenient.error();
  EXPECT_FALSE(lenient->owner);
  EXPECT_FALSE(lenient->viewers.at("1").team_level);
}

}  // namespace
}  // namespace trovalen::stats::viewer_profiles_test

namespace trovalen::stats::viewer_profiles_test {

struct ProfilesStoreFile {
  using Store = std::shared_ptr<ViewerProfiles>;
  static std::filesystem::path file_name() { return "viewer-profiles.json"; }
  static std::string sample_text() { return R"({"zeza_id":4,"viewers":{"42":{"lives":3,"watch_ms":120000}}})"; }
  static Store load(const std::filesystem::path& folder) {
    return ViewerProfiles::load(folder / file_name(), std::make_shared<ManualClock>(1'700'000'000'000)).profiles;
  }
  static bool holds_defaults(const Store& store) { return store->zeza_id() == 0 && store->seen_spans().empty(); }
  static bool holds_sample(const Store& store) {
    const auto profile = store->get_profile("42");
    return store->zeza_id() == 4 && profile && profile->lives == 3 && profile->watch_ms == 120'000;
  }
  static void change_and_save(Store& store) {
    store->begin_zeza("alice");
    (void)store->save_viewer_profiles(true);
  }
};

}  // namespace trovalen::stats::viewer_profiles_test

TROVALEN_STORE_FILE_CONTRACT(ViewerProfiles, trovalen::stats::viewer_profiles_test::ProfilesStoreFile);
