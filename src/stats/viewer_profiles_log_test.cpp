// The viewer profiles with their change log: a big registry's saves append the changed profiles
// with their open visits, and the crediting of the visits as one record, instead of rewriting
// the file; a start reads them back, and whatever a crash stops the next start finds what the
// last save held.
#include "base/clock.h"
#include "fakes/zeza_test_data.h"
#include "stats/viewer_profiles.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace trovalen::stats::viewer_profiles_log_test {
namespace {

namespace fs = std::filesystem;
using K = ZezaEventKind;
using trovalen::testing::read_file;

constexpr std::uint64_t kStart = 1'700'000'000'000;
constexpr std::uint64_t kMinute = 60'000;
constexpr int kViewers = 30;

// Every save of these registries appends, whatever the size of the file.
constexpr change_log::FoldPolicy kAlwaysLog{
    .log_above_bytes = 0, .fold_divisor = 1'000'000, .fold_every_ms = 1'000'000'000};

// What a registry holds of what a file keeps: every profile and the live's number.
struct Held {
  std::map<std::string, Profile> profiles;
  std::uint64_t zeza_id = 0;
  friend bool operator==(const Held&, const Held&) = default;
};

Held held(const ViewerProfiles& registry) {
  Held out;
  for (int i = 0; i < kViewers; ++i) {
    if (auto profile = registry.get_profile(std::to_string(i))) out.profiles.emplace(std::to_string(i), *profile);
  }
  out.zeza_id = registry.zeza_id();
  return out;
}

struct ProfilesLogFixture : trovalen::testing::DataFolderFixture {
  ProfilesLogFixture() : DataFolderFixture(kStart) {}
  fs::path path() const { return dir / "viewer-profiles.json"; }
  std::shared_ptr<ViewerProfiles> open() { return ViewerProfiles::load(path(), clock, kAlwaysLog).profiles; }
  std::shared_ptr<ViewerProfiles> registry = open();
  std::mt19937 random{3};

  ZezaEvent event() {
    const std::string id = std::to_string(random() % kViewers);
    ZezaEventKind kind = random() % 5 == 0 ? ZezaEventKind(K::Follow{}) : ZezaEventKind(K::Like{1, 0});
    ZezaEvent e = trovalen::testing::viewer_event(id, "n" + id, std::move(kind));
    if (random() % 4 == 0) {
      e.user->team_level = 1 + random() % 50;
      e.user->team_name = "équipe " + std::to_string(random() % 3);
    }
    return e;
  }
};

// Sequences of a registry's life: presences of some of the viewers (e), a minute later (m), six
// minutes later (visits lapse, l), the live paused (c), a new live (b), an import (i), unforced
// saves (s), whole saves (f), a crash after a save then a start (k), and whole saves stopped by a
// crash after their first, second or third step (1, 2, 3: stopped before the file changed, the
// save never happened). After each crash the start holds what the last save held; the visits it
// read back credit nothing more afterwards.
TEST_F(ProfilesLogFixture, EverySequenceOfSavesCrashesAndStartsReadsBackTheLastSave) {
  const std::vector<std::string> sequences = {
      "besk",         "bemsemsk",   "bemseslsk",  "bemsemfemsk", "bems1k",     "bems2k",       "bems3k",
      "bemcsemsk",    "bemsbemsk",  "beisemsk",   "bemskemsk",   "bemskmsmsk", "bemsfmsmsk",   "beme2kmsemsk",
      "bemsms3kmsmk", "bemlemlesk", "bemeecmbsk", "b1kb2kb3k",   "bemsem1k",   "bemsem2kem3k",
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    fs::remove(path());
    fs::remove(change_log::log_path(path()));
    clock->set(kStart);
    registry = open();
    Held saved = held(*registry);
    for (char op : sequence) {
      switch (op) {
        case 'e':
          for (int i = 0; i < 10; ++i) registry->record_presence(event());
          break;
        case 'm': clock->advance(kMinute); break;
        case 'l': clock->advance(6 * kMinute); break;
        case 'c': registry->close_visits(); break;
        case 'b': registry->begin_zeza("alice"); break;
        case 'i':
          registry->record_viewer_profile({{"3", kStart - 5, std::nullopt, 7}, {"40", std::nullopt, kStart, 2}});
          break;
        case 's':
        case 'f':
          clock->advance(10'000);
          ASSERT_TRUE(registry->save_viewer_profiles(op == 'f'));
          saved = held(*registry);
          break;
        case '1':
        case '2':
        case '3': {
          const auto stop = static_cast<change_log::FoldStep>(op - '1');
          change_log::ChangeLog::set_fold_hook_for_testing([&](change_log::FoldStep step) { return step != stop; });
          clock->advance(10'000);
          const auto saved_now = registry->save_viewer_profiles(true);
          change_log::ChangeLog::set_fold_hook_for_testing({});
          ASSERT_TRUE(saved_now);
          // Stopped before the file changed, the save never happened; after, it did.
          if (stop != change_log::FoldStep::marked) saved = held(*registry);
          registry.reset();
          registry = open();
          EXPECT_EQ(held(*registry), saved) << "a whole save stopped after step " << op;
          break;
        }
        case 'k':
          registry.reset();
          registry = open();
          EXPECT_EQ(held(*registry), saved);
          break;
      }
    }
  }
}

// Mended: every save of a big registry rewrote its whole file, and crediting the open visits at
// each save changed every present viewer's profile (100,000 profiles, 10 MB, for one like). Now a
// save appends the profiles that changed and one record that credits the visits.
TEST_F(ProfilesLogFixture, BigRegistriesAppendTheirChangesAndOneCreditingInsteadOfRewritingTheirFiles) {
  registry = ViewerProfiles::load(path(), clock).profiles;
  registry->begin_zeza("alice");
  for (int i = 0; i < 1'000; ++i)
    registry->record_presence(trovalen::testing::viewer_event(fmt::format("{}", 5'000 + i), "v", K::Like{1, 0}));
  ASSERT_TRUE(registry->save_viewer_profiles(false));
  const std::string before = read_file(path());
  ASSERT_GT(before.size(), registry->fold_policy.log_above_bytes);
  const auto log_size = [&] { return fs::file_size(change_log::log_path(path())); };
  const std::uintmax_t after_whole = log_size();
  for (int save = 0; save < 3; ++save) {
    clock->advance(kMinute);
    registry->record_presence(trovalen::testing::viewer_event("5500", "v", K::Like{1, 0}));
    ASSERT_TRUE(registry->save_viewer_profiles(false));
  }
  EXPECT_EQ(read_file(path()), before) << "the big file is not written again";
  EXPECT_LT(log_size() - after_whole, 2'000u) << "a thousand open visits credited in a few records";
  const std::uint64_t watched = registry->get_profile("5200")->watch_ms;
  EXPECT_EQ(watched, 3 * kMinute) << "credited at each save";
  registry.reset();
  registry = ViewerProfiles::load(path(), clock).profiles;
  EXPECT_EQ(registry->get_profile("5200")->watch_ms, watched);
  EXPECT_EQ(registry->get_profile("5500")->last_seen_ms, kStart + 3 * kMinute);
}

// Mended: a viewer seen again wrote its whole profile into the log at each save (about 170 bytes
// for a new last seen time), and the log of a busy live outgrew its file within minutes. Now a
// viewer the log already holds, seen again, gives that time and its open visit alone; any other
// change of the same save period (a follow, a team, a new live) gives the whole profile.
TEST_F(ProfilesLogFixture, AViewerSeenAgainLogsItsTimeNotItsWholeProfile) {
  registry = ViewerProfiles::load(path(), clock).profiles;
  registry->begin_zeza("alice");
  const auto seen = [&](int i) {
    return trovalen::testing::viewer_event(fmt::format("{}", 5'000 + i), "v", K::Like{1, 0});
  };
  for (int i = 0; i < 1'000; ++i) registry->record_presence(seen(i));
  ASSERT_TRUE(registry->save_viewer_profiles(true));
  const auto log_size = [&] { return fs::file_size(change_log::log_path(path())); };
  const std::uintmax_t start = log_size();
  clock->advance(kMinute);
  for (int i = 0; i < 100; ++i) registry->record_presence(seen(i));
  ASSERT_TRUE(registry->save_viewer_profiles(false));
  EXPECT_GT(log_size(), start);
  EXPECT_LT(log_size() - start, 100u * 100u) << "a viewer seen again takes under 100 bytes";
  // Seen in a new live: one more live counted.
  clock->advance(kMinute);
  registry->begin_zeza("alice");
  for (const int i : {7, 8, 9}) registry->record_presence(seen(i));
  clock->advance(kMinute);
  ASSERT_TRUE(registry->save_viewer_profiles(false));
  // Seen, then followed or joined a team in the same period.
  clock->advance(kMinute);
  registry->record_presence(seen(7));
  ZezaEvent follow = seen(7);
  follow.kind = K::Follow{};
  registry->record_presence(follow);
  registry->record_presence(seen(8));
  ZezaEvent team = seen(8);
  team.user->team_level = 12;
  team.user->team_name = "équipe";
  registry->record_presence(team);
  ASSERT_TRUE(registry->save_viewer_profiles(false));
  std::map<std::string, Profile> before;
  for (const int i : {3, 7, 8, 9, 500}) {
    const std::string key = fmt::format("{}", 5'000 + i);
    before.emplace(key, *registry->get_profile(key));
  }
  EXPECT_GT(before["5007"].follow_since_ms, 0u);
  EXPECT_EQ(before["5008"].team_level, 12);
  EXPECT_EQ(before["5009"].lives, 2u);
  registry.reset();
  registry = ViewerProfiles::load(path(), clock).profiles;
  for (const auto& [key, profile] : before) {
    SCOPED_TRACE(key);
    const std::optional<Profile> read = registry->get_profile(key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->last_seen_ms, profile.last_seen_ms);
    EXPECT_EQ(read->follow_since_ms, profile.follow_since_ms);
    EXPECT_EQ(read->lives, profile.lives);
    EXPECT_EQ(read->team_level, profile.team_level);
    EXPECT_EQ(read->team_name, profile.team_name);
    EXPECT_EQ(read->first_seen_ms, profile.first_seen_ms);
  }
}

}  // namespace
}  // namespace trovalen::stats::viewer_profiles_log_test
