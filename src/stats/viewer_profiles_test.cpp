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

// The start reads the file in one pass where it holds the form a save writes; any other text is
// left to the long way, whose value, refusal and error text stay the same.
TEST_F(ProfilesFixture, OnePassReadingGivesTheLongWaysRegistryOrLeavesTheText) {
  ProfilesFile kept;
  kept.zeza_id = 41;
  kept.viewers["1"] = Profile{kStart,
                              kStart + 5,
                              3,
                              41,
                              kStart - 9,
                              7'200'000,
                              7,
                              "https://p16-webcast.tiktokcdn.com/badge.png",
                              "Les \"Loups\" \\ é\t"};
  kept.viewers["2"] = Profile{kStart, kStart, 1, 41, 0, 0, std::nullopt, std::nullopt, std::nullopt};
  kept.viewers["3"] = Profile{5, 6, 4294967295u, 2, 0, 60'000, 50, std::nullopt, std::nullopt};
  kept.viewers["4"] = Profile{5, 6, 1, 2, 0, 0, 255, "", ""};
  kept.viewers["é \"q\""] = Profile{0, 0, 0, 0, 0, 0, std::nullopt, std::nullopt, "Zoé"};
  {
    ViewerProfiles profiles(path(), clock, kept);
    profiles.begin_zeza("alice");
    ASSERT_TRUE(profiles.save_viewer_profiles(true));
  }
  const std::string saved = read_file(path());
  const auto profile = [](std::string_view members) {
    return R"({"zeza_id":1,"viewers":{"1":{)" + std::string(members) + "}}}";
  };
  // Profiles go in the registry a few dozen at a time: registries longer than that, one with a
  // viewer given again far from their first.
  const auto many = [](int count, int again_at) {
    std::string viewers;
    for (int i = 0; i < count; ++i) {
      const std::string team =
          i % 3 ? "" : fmt::format(R"(,"team_level":{},"team_badge":"b{}","team_name":"Les Loups")", i % 51, i % 4);
      viewers += fmt::format(R"({}"{}":{{"first_seen_ms":{},"last_seen_ms":{},"lives":{},"last_zeza":3{}{}}})",
                             i ? "," : "", i == again_at ? 3 : i, kStart + i, kStart + 2 * i, i % 5,
                             i % 2 ? R"(,"follow_since_ms":9,"watch_ms":12)" : "", team);
    }
    return R"({"zeza_id":3,"owner":"alice","last_activity_ms":7,"viewers":{)" + viewers + "}}";
  };
  struct Case {
    std::string name;
    std::string text;
    bool quick;
  };
  const std::vector<Case> cases{
      {"the file as a save writes it", saved, true},
      {"the file as the public form writes it", write_profiles_file(kept), true},
      {"a registry of 100 viewers", many(100, -1), true},
      {"a viewer given again 67 later", many(100, 70), false},
      {"a viewer given twice in a row", R"({"viewers":{"1":{"lives":1},"1":{"lives":2}}})", false},
      {"an empty registry", R"({"zeza_id":0,"viewers":{}})", true},
      {"an empty object", "{}", true},
      {"members in another order",
       R"({"viewers":{"1":{"team_name":"a","watch_ms":4,"lives":2,"last_zeza":1,"first_seen_ms":5,"last_seen_ms":6}},)"
       R"("last_activity_ms":9,"owner":"bob","zeza_id":3})",
       true},
      {"a profile with its members left out", R"({"viewers":{"1":{}}})", true},
      {"escaped key and texts", R"({"owner":"\u00e9","viewers":{"\u0031":{"team_name":"\u00e9\"\\\/\n"}}})", true},
      {"an empty key", R"({"viewers":{"":{"lives":1}}})", true},
      {"the fan team null", profile(R"("team_level":null,"team_badge":null,"team_name":null)"), true},
      {"the account and last activity null", R"({"owner":null,"last_activity_ms":null,"viewers":{}})", true},
      {"counts at their largest",
       profile(R"("first_seen_ms":18446744073709551615,"lives":4294967295,"team_level":255)"), true},
      {"a member given twice in a profile", profile(R"("lives":1,"lives":2)"), false},
      {"a fan team name given twice", profile(R"("team_name":"a","team_name":"b")"), false},
      {"the live number given twice", R"({"zeza_id":1,"zeza_id":2,"viewers":{}})", false},
      {"the viewers given twice", R"({"viewers":{},"viewers":{"1":{}}})", false},
      {"an unknown member of a profile", profile(R"("lives":1,"extra":true)"), false},
      {"an unknown member at the top", R"({"zeza_id":1,"extra":{},"viewers":{}})", false},
      {"lives as text", profile(R"("lives":"1")"), false},
      {"a fan team name as a number", profile(R"("team_name":5)"), false},
      {"a fan team level as text", profile(R"("team_level":"7")"), false},
      {"the account as a number", R"({"owner":5,"viewers":{}})", false},
      {"the live number as a boolean", R"({"zeza_id":true,"viewers":{}})", false},
      {"lives beyond the largest", profile(R"("lives":4294967296)"), false},
      {"a fan team level beyond the largest", profile(R"("team_level":256)"), false},
      {"a time beyond the largest", profile(R"("first_seen_ms":18446744073709551616)"), false},
      {"a watch time negative", profile(R"("watch_ms":-1)"), false},
      {"a fan team level negative", profile(R"("team_level":-1)"), false},
      {"the live number negative", R"({"zeza_id":-1,"viewers":{}})", false},
      {"the last activity negative", R"({"last_activity_ms":-1,"viewers":{}})", false},
      {"lives with a fraction", profile(R"("lives":1.5)"), false},
      {"lives written as a fraction", profile(R"("lives":1.0)"), false},
      {"lives with an exponent", profile(R"("lives":1e2)"), false},
      {"a watch time null", profile(R"("watch_ms":null)"), false},
      {"the live number null", R"({"zeza_id":null,"viewers":{}})", false},
      {"a profile null", R"({"viewers":{"1":null}})", false},
      {"the viewers null", R"({"viewers":null})", false},
      {"the viewers as a list", R"({"viewers":[{"lives":1}]})", false},
      {"a profile as a list", R"({"viewers":{"1":[1,2,3,4]}})", false},
      {"a profile as a number", R"({"viewers":{"1":4}})", false},
      {"a list at the top", R"([{"viewers":{}}])", false},
      {"a text at the top", R"("viewers")", false},
      {"a fan team badge as an object", profile(R"("team_badge":{"a":{}})"), false},
      {"something after the registry", R"({"viewers":{}} {})", false},
      {"a word after the registry", R"({"viewers":{}}x)", false},
      {"white space after the registry", "{\"viewers\":{}}\r\n\t ", true},
      {"a trailing comma", R"({"viewers":{},})", false},
      {"a comment", R"({"viewers":{} /* c */})", false},
      {"a byte-order mark", "\xEF\xBB\xBF{\"viewers\":{}}", false},
      {"a fan team name that is no UTF-8", profile("\"team_name\":\"\xC3\""), false},
      {"a key that is no UTF-8", "{\"viewers\":{\"\xFF\":{}}}", false},
      {"a text cut short", R"({"zeza_id":1,"viewers":{"1":{"lives":1,"last_ze)", false},
      {"a text cut short after a profile", R"({"zeza_id":1,"viewers":{"1":{"lives":1}})", false},
      {"an empty text", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto quick = ViewerProfiles::read_in_one_pass_for_testing(c.text);
    const auto long_way = ViewerProfiles::parse_for_testing(c.text, true);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      ASSERT_TRUE(long_way) << long_way.error();
      EXPECT_EQ(*quick, *long_way);
    }
    const auto read = ViewerProfiles::parse_for_testing(c.text, false);
    ASSERT_EQ(read.has_value(), long_way.has_value());
    if (read) {
      EXPECT_EQ(*read, *long_way);
    } else {
      EXPECT_EQ(read.error(), long_way.error());
    }
  }
  // The file a save wrote holds every profile kept, as kept.
  const auto read = ViewerProfiles::read_in_one_pass_for_testing(saved);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->viewers, kept.viewers);
  EXPECT_EQ(read->owner, "alice");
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
