#include "dock_profiles/store.h"

#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "commands/chosen_file_for_test.h"
#include "dock_profiles/normalize.h"
#include "dock_profiles/profile_file.h"
#include "fakes/temp_dir.h"

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace trovalen::dock_profiles {
namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// A random source that counts up from `next`, for ids the test can predict.
RandomBytes counting_random(std::uint32_t next = 1) {
  auto counter = std::make_shared<std::atomic<std::uint32_t>>(next);
  return [counter](std::span<std::byte> out) -> std::expected<void, platform::RandomError> {
    std::memset(out.data(), 0, out.size());
    const std::uint32_t n = counter->fetch_add(1);
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::byte>((n >> (8 * i)) & 0xFF);
    return {};
  };
}

DockProfile named(std::string name, std::string id = {}) {
  DockProfile profile;
  profile.id = std::move(id);
  profile.name = std::move(name);
  return profile;
}

std::string file_with(std::size_t count, std::string_view extra = "") {
  std::string text = R"({"version":1,"rev":3,"obs":"p-00000001","float":null,"profiles":[)";
  for (std::size_t i = 1; i <= count; ++i) {
    text += fmt::format(R"({}{{"id":"p-{:08x}","name":"n{}"}})", i == 1 ? "" : ",", i, i);
  }
  return text + std::string(extra) + "]}";
}

}  // namespace

namespace store_contract_test {

struct DockProfilesStoreFile {
  using Store = LoadedProfiles;
  static fs::path file_name() { return "dock-profiles.json"; }
  static std::string sample_text() { return R"({"version":1,"profiles":[{"id":"p-0000000a","name":"Échantillon"}]})"; }
  static Store load(const fs::path& folder) { return load_dock_profiles(folder); }
  static bool holds_defaults(const Store& loaded) { return loaded.store->snapshot() == ProfilesFile{.version = 1}; }
  static bool holds_sample(const Store& loaded) {
    const ProfilesFile file = loaded.store->snapshot();
    return file.profiles.size() == 1 && file.profiles[0].name == "Échantillon";
  }
  static void change_and_save(Store& loaded) { (void)save_profile(*loaded.store, named("nouveau"), counting_random()); }
};

}  // namespace store_contract_test

namespace {

TEST(DockProfilesLoad, AFileThatNormalisationShortensIsCopiedAsideFirst) {
  TempDir dir;
  const fs::path path = dir / "dock-profiles.json";
  // 35 profiles, then the first id again: 30 kept, 6 dropped.
  const std::string text = file_with(35, R"(,{"id":"p-00000001","name":"copie"})");
  write_file(path, text);
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  const ProfilesFile file = loaded.store->snapshot();
  ASSERT_EQ(file.profiles.size(), 30u);
  EXPECT_EQ(file.profiles.back().name, "n30");
  EXPECT_EQ(file.rev, 3u);
  EXPECT_EQ(read_file(path), text) << "nothing is written at start-up";
  ASSERT_EQ(loaded.warnings.size(), 1u);
  const std::string& warning = loaded.warnings[0];
  EXPECT_NE(warning.find("6 profil(s)"), std::string::npos) << warning;
  // The copy that the warning names holds the file as it was.
  const std::size_t at = warning.find("dock-profiles.json.bak-");
  ASSERT_NE(at, std::string::npos) << warning;
  const std::string copy = warning.substr(at, warning.find('.', at + 23) - at);
  EXPECT_TRUE(jsonfile::is_set_aside_name("dock-profiles.json", copy)) << copy;
  EXPECT_EQ(read_file(dir / copy), text);

  // The next change writes the file without them; the copy stays.
  ASSERT_TRUE(apply_profile(*loaded.store, "p-00000002"));
  EXPECT_EQ(read_profiles_file(read_file(path))->profiles.size(), 30u);
  EXPECT_EQ(read_file(dir / copy), text);

  // A file that loses nothing to normalisation is not copied.
  TempDir clean;
  write_file(clean / "dock-profiles.json", file_with(2));
  EXPECT_TRUE(load_dock_profiles(clean.path()).warnings.empty());
}

TEST(DockProfilesLoad, ABackupAloneLosesNothingAcrossTwoStarts) {
  TempDir dir;
  const fs::path path = dir / "dock-profiles.json";
  write_file(path, "{ abîmé");
  write_file(dir / "dock-profiles.json.bak", file_with(2));
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    LoadedProfiles loaded = load_dock_profiles(dir.path());
    const ProfilesFile file = loaded.store->snapshot();
    ASSERT_EQ(file.profiles.size(), 2u);
    EXPECT_EQ(file.obs, "p-00000001");
    EXPECT_EQ(file.rev, 3u);
    EXPECT_EQ(loaded.warnings.size(), start == 1 ? 1u : 0u);
  }
  EXPECT_TRUE(read_profiles_file(read_file(path))) << "written back from the backup";
}

TEST(DockProfilesLoad, AMissingFileStartsEmptyAndTheFirstChangeCreatesIt) {
  TempDir dir;
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_EQ(profiles_file_compact(loaded.store->snapshot()),
            R"({"version":1,"rev":0,"obs":null,"float":null,"profiles":[]})");
  EXPECT_FALSE(fs::exists(dir / "dock-profiles.json"));
  auto saved = save_profile(*loaded.store, named("Premier"), counting_random(0x1f3a9c07));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->second, "p-1f3a9c07");
  EXPECT_EQ(*read_profiles_file(read_file(dir / "dock-profiles.json")), saved->first);
}

TEST(DockProfileStore, AFailedWriteChangesNothing) {
  TempDir dir;
  write_file(dir / "dock-profiles.json", file_with(2));
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  DockProfileStore& store = *loaded.store;
  const ProfilesFile before = store.snapshot();
  auto revs = store.rev_signal().subscribe();
  // The temporary file cannot be made where a folder holds its name (one that is not empty, so that
  // the failed save does not remove it).
  fs::create_directories(dir / "dock-profiles.json.tmp" / "occupé");
  auto save = save_profile(store, named("x"), counting_random());
  const std::vector<std::expected<ProfilesFile, std::string>> results = {
      save ? std::expected<ProfilesFile, std::string>(save->first) : std::unexpected(save.error()),
      apply_profile(store, "p-00000002"),
      set_float_profile(store, "p-00000002"),
      delete_profile(store, "p-00000002"),
  };
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Impossible d'enregistrer les profils du dock : ")) << result.error();
  }
  EXPECT_EQ(store.snapshot(), before);
  EXPECT_EQ(store.rev_signal().get().version, 0u) << "nothing published";
  EXPECT_EQ(read_file(dir / "dock-profiles.json"), file_with(2));
}

TEST(NewProfileId, TakesTheFirstFourBytesLittleEndianAndSkipsTakenIds) {
  ProfilesFile file;
  file.profiles.push_back(named("a", "p-00000001"));
  EXPECT_EQ(new_profile_id(file, counting_random(1)), "p-00000002");
  EXPECT_EQ(new_profile_id(file, counting_random(0xdeadbeef)), "p-deadbeef");
  auto failing = [](std::span<std::byte>) -> std::expected<void, platform::RandomError> {
    return std::unexpected(platform::RandomError{"getrandom: Function not implemented"});
  };
  EXPECT_EQ(new_profile_id(file, failing).error(),
            "Impossible de créer l'identifiant du profil : getrandom: Function not implemented");
}

// A random source that fails was an abort of the whole program on a save.
TEST(DockProfileStore, RegressionARandomSourceFailureIsTheSavesFailure) {
  TempDir dir;
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  auto failing = [](std::span<std::byte>) -> std::expected<void, platform::RandomError> {
    return std::unexpected(platform::RandomError{"no entropy"});
  };
  auto saved = save_profile(*loaded.store, named("x"), failing);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Impossible de créer l'identifiant du profil : no entropy");
  EXPECT_TRUE(loaded.store->snapshot().profiles.empty());
  EXPECT_FALSE(fs::exists(dir / "dock-profiles.json"));
}

// Checks read an earlier copy than the commit: two new profiles at 29 both passed and the
// normalisation dropped the 31st without a word.
TEST(DockProfileStoreRaces, RegressionConcurrentNewProfilesNeverPassTheLimitSilently) {
  TempDir dir;
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  DockProfileStore& store = *loaded.store;
  const RandomBytes random = counting_random();
  std::mutex mutex;
  std::vector<std::string> saved_ids;
  std::size_t refused = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto saved = save_profile(store, named(fmt::format("t{}-{}", t, i)), random);
        std::lock_guard lock(mutex);
        if (saved) {
          saved_ids.push_back(saved->second);
        } else {
          EXPECT_EQ(saved.error(), "30 profils au plus : supprime-en un d'abord.");
          ++refused;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(saved_ids.size(), 30u);
  EXPECT_EQ(refused, 10u);
  const ProfilesFile file = store.snapshot();
  std::set<std::string> stored;
  for (const DockProfile& profile : file.profiles) stored.insert(profile.id);
  EXPECT_EQ(stored, std::set<std::string>(saved_ids.begin(), saved_ids.end())) << "every saved profile is kept";
  EXPECT_EQ(file.rev, 30u);
}

// A profile applied while another thread deletes it: apply succeeded with nothing applied, or the
// delete of the profile that just became the OBS one went through.
TEST(DockProfileStoreRaces, RegressionApplyAndDeleteOfOneProfileNeverBothSucceed) {
  for (int round = 0; round < 50; ++round) {
    TempDir dir;
    LoadedProfiles loaded = load_dock_profiles(dir.path());
    DockProfileStore& store = *loaded.store;
    auto saved = save_profile(store, named("cible"), counting_random());
    ASSERT_TRUE(saved) << saved.error();
    const std::string id = saved->second;
    std::expected<ProfilesFile, std::string> applied, deleted;
    std::thread apply([&] { applied = apply_profile(store, id); });
    std::thread remove([&] { deleted = delete_profile(store, id); });
    apply.join();
    remove.join();
    const ProfilesFile file = store.snapshot();
    if (applied) {
      ASSERT_FALSE(deleted);
      EXPECT_EQ(deleted.error(), kAppliedToObs);
      EXPECT_EQ(file.obs, id);
      EXPECT_EQ(file.profiles.size(), 1u);
    } else {
      EXPECT_EQ(applied.error(), kProfileNotFound);
      ASSERT_TRUE(deleted) << deleted.error();
      EXPECT_EQ(file.obs, std::nullopt);
      EXPECT_TRUE(file.profiles.empty());
    }
  }
}

TEST(DockProfileStore, ChangesRaiseAndPublishTheRevisionAsTheyMayAlterThePages) {
  TempDir dir;
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  DockProfileStore& store = *loaded.store;
  const RandomBytes random = counting_random();
  auto rev = [&] { return store.snapshot().rev; };
  auto published = [&] { return store.rev_signal().get(); };
  const std::string a = save_profile(store, named("a"), random)->second;
  const std::string b = save_profile(store, named("b"), random)->second;
  EXPECT_EQ(rev(), 2u) << "every save, applied or not, wakes a page pinned to it";
  ASSERT_TRUE(apply_profile(store, a));
  ASSERT_TRUE(apply_profile(store, a));
  EXPECT_EQ(rev(), 4u);
  ASSERT_TRUE(set_float_profile(store, std::nullopt));
  EXPECT_EQ(rev(), 5u) << "even when float was already absent";
  ASSERT_TRUE(set_float_profile(store, b));
  ASSERT_TRUE(delete_profile(store, b));
  EXPECT_EQ(store.snapshot().floating, std::nullopt);
  EXPECT_EQ(rev(), 7u) << "deleting the floating profile clears float";
  const std::string c = save_profile(store, named("c"), random)->second;
  ASSERT_TRUE(delete_profile(store, c));
  EXPECT_EQ(rev(), 8u) << "deleting a profile no page follows wakes none";
  EXPECT_EQ(published().value, 8u);
  EXPECT_EQ(published().version, 8u);
  EXPECT_EQ(delete_profile(store, a).error(), kAppliedToObs);
  EXPECT_EQ(delete_profile(store, "p-99999999").error(), kProfileNotFound);
  EXPECT_EQ(apply_profile(store, "P-" + a.substr(2)).error(), kProfileNotFound);
  EXPECT_EQ(set_float_profile(store, "p-99999999").error(), kProfileNotFound);
  EXPECT_EQ(rev(), 8u);
}

// What a dock page's stream sends: its pinned profile, else the floating or the OBS selection; a
// selection whose profile is gone gives null, never another profile.
TEST(DockProfileStore, EachPageGetsTheProfileItsQueryChooses) {
  TempDir dir;
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  DockProfileStore& store = *loaded.store;
  const RandomBytes random = counting_random(0xa);
  using Choice = overlay_dock::DockProfileChoice;
  auto chosen = [&](Choice choice) {
    const std::string event = store.profile_event(choice);
    const bj::value parsed = bj::parse(event);
    const bj::value& profile = parsed.at("profile");
    return fmt::format("{} {}", bj::value_to<std::uint64_t>(parsed.at("rev")),
                       profile.is_null() ? std::string("null") : std::string(profile.at("name").as_string()));
  };
  EXPECT_EQ(chosen({}), "0 null") << "nothing applied yet";
  const std::string obs = save_profile(store, named("obs"), random)->second;
  const std::string floating = save_profile(store, named("flottant"), random)->second;
  const std::string other = save_profile(store, named("autre"), random)->second;
  ASSERT_TRUE(apply_profile(store, obs));
  const struct {
    Choice choice;
    const char* floating;  // the floating selection, or none
    const char* shown;
  } cases[] = {
      {{}, nullptr, "obs"},
      {{std::nullopt, true}, nullptr, "obs"},
      {{std::nullopt, true}, "f", "flottant"},
      {{std::nullopt, false}, "f", "obs"},
      {{other, false}, "f", "autre"},
      {{other, true}, "f", "autre"},
      {{"p-99999999", true}, "f", "flottant"},
      {{"P-" + other.substr(2), false}, nullptr, "obs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.choice.pinned.value_or("-"), c.choice.flottant, c.shown));
    ASSERT_TRUE(set_float_profile(store, c.floating ? std::optional(floating) : std::nullopt));
    const std::string rev = std::to_string(store.snapshot().rev);
    EXPECT_EQ(chosen(c.choice), rev + " " + c.shown);
  }
  // The floating selection's profile deleted meanwhile: float is cleared, so the OBS one shows.
  ASSERT_TRUE(set_float_profile(store, floating));
  ASSERT_TRUE(delete_profile(store, floating));
  EXPECT_EQ(chosen({std::nullopt, true}), std::to_string(store.snapshot().rev) + " obs");
  // A profile named only by a page's "profil": saving it wakes that page with the new look.
  auto woken = store.subscribe_revisions();
  DockProfile renamed = store.snapshot().profiles.back();
  renamed.name = "autre, renommé";
  ASSERT_TRUE(save_profile(store, renamed, random));
  EXPECT_LT(woken.seen_version(), store.rev_signal().get().version);
  EXPECT_EQ(chosen({other, false}), std::to_string(store.snapshot().rev) + " autre, renommé");
  ASSERT_TRUE(set_float_profile(store, std::nullopt));
  ASSERT_TRUE(apply_profile(store, other));
  ASSERT_TRUE(delete_profile(store, obs));
  EXPECT_EQ(chosen({obs, false}), std::to_string(store.snapshot().rev) + " autre, renommé")
      << "a pinned id gone falls back";
}

TEST(DockProfileStore, SavingKeepsTheIdAndPlaceOfAStoredProfileAndGivesOthersANewOne) {
  TempDir dir;
  write_file(dir / "dock-profiles.json", file_with(30));
  LoadedProfiles loaded = load_dock_profiles(dir.path());
  DockProfileStore& store = *loaded.store;
  auto saved = save_profile(store, named("  renommé  ", "p-00000002"), counting_random());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->second, "p-00000002");
  EXPECT_EQ(saved->first.profiles[1].name, "renommé");
  for (const char* id : {"", "p-ffffffff", "not an id"}) {
    auto refused = save_profile(store, named("nouveau", id), counting_random());
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error(), "30 profils au plus : supprime-en un d'abord.");
  }
  ASSERT_TRUE(set_float_profile(store, "p-00000003"));
  ASSERT_TRUE(delete_profile(store, "p-00000003"));
  auto fresh = save_profile(store, named("nouveau", "p-00000003"), counting_random(0x40));
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->second, "p-00000040") << "an id that names no profile never survives";
  EXPECT_EQ(fresh->first.profiles.back().id, "p-00000040");
}

// A name lost its "<" and ">" without a word; the pages show names as text, so they are kept as
// typed through a save, a restart, an export and its reading, and a file stored before reads as it
// was.
TEST(DockProfileStore, RegressionANameKeepsItsAngleBracketsAsText) {
  TempDir dir;
  const std::string name = R"(<b>Mon dock</b> & "moi" <3)";
  {
    LoadedProfiles loaded = load_dock_profiles(dir.path());
    auto saved = save_profile(*loaded.store, named(name), counting_random(0x1f3a9c07));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->first.profiles.at(0).name, name);
    ASSERT_TRUE(
        export_profile(*loaded.store, saved->second, commands::testing::chosen_in_save_dialog(dir / "export.json")));
  }
  LoadedProfiles again = load_dock_profiles(dir.path());
  EXPECT_TRUE(again.warnings.empty());
  ASSERT_EQ(again.store->snapshot().profiles.size(), 1u);
  EXPECT_EQ(again.store->snapshot().profiles[0].name, name);
  auto read = read_profile_file(dir / "export.json");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->name, name);

  TempDir older;
  const std::string text =
      R"({"version":1,"rev":4,"obs":"p-00000001","float":null,"profiles":[{"id":"p-00000001","name":"bMon dock/b"}]})";
  write_file(older / "dock-profiles.json", text);
  LoadedProfiles stored = load_dock_profiles(older.path());
  EXPECT_TRUE(stored.warnings.empty());
  EXPECT_EQ(stored.store->snapshot().profiles.at(0).name, "bMon dock/b");
  EXPECT_EQ(stored.store->snapshot().obs, "p-00000001");
  EXPECT_EQ(read_file(older / "dock-profiles.json"), text) << "nothing is written at start-up";
}

}  // namespace
}  // namespace trovalen::dock_profiles

TROVALEN_STORE_FILE_CONTRACT(DockProfiles, trovalen::dock_profiles::store_contract_test::DockProfilesStoreFile);
