#include "overlay_store/store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t kNow = 1'700'000'000'000;

std::string instance_json(std::string_view id, std::string_view kind = "viewers", std::string_view extra = "") {
  return fmt::format(R"({{"id": "{}", "kind": "{}", "name": "N {}"{}}})", id, kind, id, extra);
}
std::string list_json(std::initializer_list<std::string> elements) {
  std::string text = "[";
  for (const auto& element : elements) text += (text.size() > 1 ? "," : "") + element;
  return text + "]";
}

std::vector<std::string> ids_of(const InstanceList& list) {
  std::vector<std::string> ids;
  for (const auto& instance : list) ids.push_back(instance.id);
  return ids;
}

class OverlayInstancesLoad : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path path() const { return dir.path() / kInstancesFileName; }
  LoadedInstances load() { return load_overlay_instances(dir.path(), kNow); }
  std::vector<fs::path> set_aside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (std::regex_match(entry.path().filename().string(), std::regex(R"(overlays\.json\.bak-[0-9]+)"))) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
};

TEST_F(OverlayInstancesLoad, NoFileGivesTheDefaultBoardsUnsaved) {
  auto loaded = load();
  EXPECT_TRUE(loaded.notices.empty());
  const auto list = *loaded.store->snapshot();
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"gifteur", "combo", "tapoteurs"}));
  EXPECT_EQ(list[0].name, "Top gifteur");
  EXPECT_EQ(list[2].settings.get_if<LeaderboardSettings>()->metric, LeaderboardMetric::likes);
  EXPECT_EQ(list[1].settings.get_if<LeaderboardSettings>()->titre, "Top combo");
  for (const auto& board : list) EXPECT_EQ(board.created_ms, kNow);
  EXPECT_TRUE(loaded.store->default_boards());
  EXPECT_FALSE(fs::exists(path()));
}

// A damaged overlays.json became the three default boards without a look at its ".bak", unlike
// every other store: the overlays of the previous save were lost.
TEST_F(OverlayInstancesLoad, ADamagedFileWithAGoodBackupLosesNothing) {
  write_file(path(), "[{ abîmé");
  write_file(jsonfile::json_backup_path(path()), list_json({instance_json("a1"), instance_json("b2")}));
  auto loaded = load();
  EXPECT_EQ(ids_of(*loaded.store->snapshot()), (std::vector<std::string>{"a1", "b2"}));
  EXPECT_FALSE(loaded.store->default_boards());
  ASSERT_EQ(loaded.notices.size(), 1u);
  EXPECT_EQ(loaded.notices[0],
            "Le fichier overlays.json était illisible : sa version précédente a été reprise (le fichier abîmé est "
            "mis de côté).");
  // Written back: the next start reads the file itself.
  auto again = load_overlay_instances(dir.path(), kNow);
  EXPECT_EQ(ids_of(*again.store->snapshot()), (std::vector<std::string>{"a1", "b2"}));
}

// An element that did not read was dropped and the next save, whatever command made it, deleted
// it for good: the file is copied aside first and the notice names the copy.
TEST_F(OverlayInstancesLoad, AnUnreadableElementIsKeptInACopyBeforeAnySaveLosesIt) {
  const std::string text =
      list_json({instance_json("a1"), instance_json("b2", "leaderboard", R"(, "settings": {"lignes": 999})"),
                 instance_json("old", "audio")});
  write_file(path(), text);
  auto loaded = load();
  EXPECT_EQ(ids_of(*loaded.store->snapshot()), (std::vector<std::string>{"a1"}));
  const auto aside = set_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), text);
  ASSERT_EQ(loaded.notices.size(), 1u);
  EXPECT_EQ(loaded.notices[0], fmt::format("1 overlay(s) illisible(s) ignoré(s) dans overlays.json. Le fichier "
                                           "d'origine est conservé sous le nom {}.",
                                           aside[0].filename().string()));
  // The dropped kind made the load write the file back: without the unreadable element.
  EXPECT_EQ(read_file(path()).find("b2"), std::string::npos);
}

TEST_F(OverlayInstancesLoad, ElementsThatCannotBeKeptAreCountedNotWritten) {
  std::vector<std::string> elements = {instance_json("a1"), instance_json("Upper"), instance_json(std::string(41, 'a')),
                                       instance_json("a1")};
  for (int i = 0; i < 101; ++i) elements.push_back(instance_json(fmt::format("i{}", i)));
  std::string text = "[";
  for (const auto& element : elements) text += (text.size() > 1 ? "," : "") + element;
  text += "]";
  write_file(path(), text);
  auto loaded = load();
  EXPECT_EQ(loaded.store->snapshot()->size(), kMaxInstances);
  ASSERT_EQ(loaded.notices.size(), 1u);
  EXPECT_TRUE(loaded.notices[0].starts_with("5 overlay(s) illisible(s) ignoré(s) dans overlays.json."))
      << loaded.notices[0];
  EXPECT_EQ(read_file(path()), text) << "unreadable elements alone do not cause a write";
}

TEST_F(OverlayInstancesLoad, OddFilesAreSetAsideForTheDefaultBoards) {
  for (const char* text : {"{}", "[1,", "\"x\""}) {
    SCOPED_TRACE(text);
    for (const auto& file : set_aside()) fs::remove(file);
    write_file(path(), text);
    auto loaded = load();
    EXPECT_EQ(loaded.store->snapshot()->size(), 3u);
    EXPECT_TRUE(loaded.store->default_boards());
    EXPECT_EQ(loaded.notices.size(), 1u);
    EXPECT_EQ(set_aside().size(), 1u);
  }
}

// An editor that writes a byte-order mark made the file unreadable (set aside, overlays lost).
TEST_F(OverlayInstancesLoad, AByteOrderMarkBeforeTheFileOrItsBackupIsReadOver) {
  write_file(path(), "\xEF\xBB\xBF" + list_json({instance_json("a1")}));
  auto loaded = load();
  EXPECT_TRUE(loaded.notices.empty());
  EXPECT_EQ(ids_of(*loaded.store->snapshot()), (std::vector<std::string>{"a1"}));

  write_file(path(), "\xEF\xBB\xBF[{ abîmé");
  write_file(jsonfile::json_backup_path(path()), "\xEF\xBB\xBF" + list_json({instance_json("b2")}));
  loaded = load();
  EXPECT_EQ(ids_of(*loaded.store->snapshot()), (std::vector<std::string>{"b2"}));
}

struct MigrationCase {
  const char* name;
  std::string element;
  std::function<void(const OverlayInstance&)> check;
};

TEST_F(OverlayInstancesLoad, OlderElementsAreMigratedAndWrittenBackOnce) {
  const MigrationCase cases[] = {
      {"leaderboard alterne",
       instance_json("l1", "leaderboard",
                     R"(, "settings": {"mode": "alterne", "alterne": ["points", "likes"], "alterne_s": 4})"),
       [](const OverlayInstance& i) {
         EXPECT_EQ(i.settings.get_if<LeaderboardSettings>()->metric, LeaderboardMetric::diamonds);
       }},
      {"leaderboard classique",
       instance_json("l2", "leaderboard", R"(, "settings": {"mode": "classique", "metric": "likes"})"),
       [](const OverlayInstance& i) {
         EXPECT_EQ(i.settings.get_if<LeaderboardSettings>()->metric, LeaderboardMetric::likes);
       }},
      {"shadow true", instance_json("s1", "viewers", R"(, "style": {"shadow": true})"),
       [](const OverlayInstance& i) {
         EXPECT_EQ(json::to_compact(write_overlay_style(i.style)), R"({"shadow_mode":"soft"})");
       }},
      {"shadow false with a mode",
       instance_json("s2", "viewers", R"(, "style": {"shadow": false, "shadow_mode": "glow"})"),
       [](const OverlayInstance& i) {
         EXPECT_EQ(json::to_compact(write_overlay_style(i.style)), R"({"shadow_mode":"glow"})");
       }},
      {"shadow false with an unknown mode",
       instance_json("s4", "viewers", R"(, "style": {"shadow": false, "shadow_mode": "sparkle"})"),
       [](const OverlayInstance& i) {
         EXPECT_EQ(json::to_compact(write_overlay_style(i.style)), R"({"shadow_mode":"none"})");
       }},
      {"shadow text", instance_json("s3", "viewers", R"(, "style": {"shadow": "x"})"),
       [](const OverlayInstance& i) { EXPECT_EQ(json::to_compact(write_overlay_style(i.style)), "{}"); }},
      {"goal points", instance_json("g1", "goal_bar", R"(, "settings": {"metric": "points"})"),
       [](const OverlayInstance& i) { EXPECT_EQ(serialize_overlay_settings(i.settings).at("metric"), "diamonds"); }},
      {"alert_gift", instance_json("a1", "alert_gift", R"(, "settings": {"duration_s": 30, "min_diamonds": 5})"),
       [](const OverlayInstance& i) {
         ASSERT_EQ(i.kind(), OverlayKind::alerts);
         const auto& alerts = *i.settings.get_if<AlertsSettings>();
         EXPECT_EQ(alerts.gift.duration_s, 20u);
         EXPECT_TRUE(alerts.gift.enabled);
         EXPECT_EQ(alerts.min_diamonds, 5u);
         EXPECT_FALSE(alerts.follow.enabled);
         EXPECT_FALSE(alerts.subscribe.enabled);
         EXPECT_FALSE(alerts.share.enabled);
       }},
      {"alert_gift with a fraction", instance_json("a2", "alert_gift", R"(, "settings": {"duration_s": 2.5})"),
       [](const OverlayInstance& i) {
         EXPECT_EQ(i.settings.get_if<AlertsSettings>()->gift.duration_s, 5u);
         EXPECT_EQ(i.settings.get_if<AlertsSettings>()->min_diamonds, 1u);
       }},
      {"old design", instance_json("d1", "viewers", R"(, "design": 66)"),
       [](const OverlayInstance& i) { EXPECT_EQ(i.design, 58); }},
      {"current design", instance_json("d2", "viewers", R"(, "design": 66, "dv": 2)"),
       [](const OverlayInstance& i) { EXPECT_EQ(i.design, 66); }},
  };
  std::string text = "[";
  for (const auto& c : cases) text += (text.size() > 1 ? "," : "") + c.element;
  text += "]";
  write_file(path(), text);
  auto loaded = load();
  const auto list = *loaded.store->snapshot();
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    cases[i].check(list[i]);
  }
  const std::string written = read_file(path());
  EXPECT_NE(written, text);
  EXPECT_EQ(written.find("alterne\""), std::string::npos);
  // Loaded again, nothing is left to migrate: the file is not written a second time.
  const auto before = fs::last_write_time(path());
  auto again = load();
  EXPECT_EQ(read_file(path()), written);
  EXPECT_EQ(fs::last_write_time(path()), before);
}

// The metric comparison is exact: "Points" is left as stored (and, naming no metric, makes the
// goal unreadable).
TEST(OverlayMigration, AGoalMetricOfAnotherCaseIsNotMigrated) {
  Json goal = json::parse_strict(instance_json("g2", "goal_bar", R"(, "settings": {"metric": "Points"})")).value();
  const Json stored = goal;
  EXPECT_EQ(migrate_overlay_value(goal), Migration::unchanged);
  EXPECT_EQ(goal, stored);
}

TEST_F(OverlayInstancesLoad, TheWrittenFileHoldsTheRecordKeysInOrder) {
  OverlayInstanceStore store(path(), {}, false);
  ASSERT_TRUE(save_overlay_instances(path(), {}));
  EXPECT_EQ(read_file(path()), "[]");
  auto added = store.persist(new_overlay_instance(OverlayKind::viewers, "", 1), kNow);
  ASSERT_TRUE(added) << added.error();
  const Json file = json::parse_strict(read_file(path())).value();
  std::vector<std::string> keys;
  for (const auto& member : file.at(0).as_object()) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "name", "design", "style", "settings", "created_ms", "dv"}));
  EXPECT_EQ(file.at(0).at("dv"), 2);
  EXPECT_EQ(read_file(path()).substr(0, 6), "[\n  {\n");
}

TEST_F(OverlayInstancesLoad, PersistGivesAFreshIdAndRefusesTheHundredAndFirst) {
  InstanceList list;
  for (int i = 0; i < 99; ++i) list.push_back(new_overlay_instance(OverlayKind::viewers, "", 1));
  OverlayInstanceStore store(path(), list, false);
  OverlayInstance carried = new_overlay_instance(OverlayKind::viewers, "", 1);
  carried.id = "porte";
  auto added = store.persist(carried, kNow);
  ASSERT_TRUE(added) << added.error();
  EXPECT_TRUE(std::regex_match(added->id, std::regex("[0-9a-f]{12}")));
  EXPECT_EQ(added->created_ms, kNow);
  EXPECT_EQ(store.snapshot()->size(), 100u);
  const std::string file = read_file(path());
  EXPECT_EQ(store.persist(carried, kNow).error(), "100 overlays au maximum.");
  EXPECT_EQ(store.snapshot()->size(), 100u);
  EXPECT_EQ(read_file(path()), file);
}

TEST_F(OverlayInstancesLoad, AFailedSaveLeavesTheListAsItWas) {
  fs::create_directories(path());  // a folder where the file goes: every save fails
  fs::create_directories(path() / "occupied");
  OverlayInstanceStore store(path(), {}, true);
  auto added = store.persist(new_overlay_instance(OverlayKind::viewers, "", 1), kNow);
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().starts_with("Impossible d'enregistrer les overlays : ")) << added.error();
  EXPECT_TRUE(store.snapshot()->empty());
  EXPECT_TRUE(store.default_boards());
}

// The store's file contract, through the start-up load.
struct OverlaysStoreFile {
  using Store = LoadedInstances;
  static fs::path file_name() { return std::string(kInstancesFileName); }
  static std::string sample_text() { return list_json({instance_json("a1")}); }
  static Store load(const fs::path& folder) { return load_overlay_instances(folder, kNow); }
  static bool holds_defaults(const Store& store) { return store.store->default_boards(); }
  static bool holds_sample(const Store& store) {
    return ids_of(*store.store->snapshot()) == std::vector<std::string>{"a1"};
  }
  static void change_and_save(Store& store) {
    (void)store.store->persist(new_overlay_instance(OverlayKind::viewers, "", 1), kNow);
  }
};

}  // namespace
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(Overlays, trovalen::overlay_store::OverlaysStoreFile);
