#include "backup/manifest.h"

#include "backup/internal/backup_fixture_test.h"
#include "backup/prune.h"
#include "base/slash_path.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::backup {
namespace {

using testing_support::BackupFixture;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

constexpr std::string_view kShaA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr std::string_view kShaB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// A backup folder made by hand: its manifest and the contents it names.
void make_backup(const fs::path& root, const std::string& name, std::int64_t created_ms,
                 std::vector<ManifestEntry> files = {}) {
  Manifest m;
  m.app_version = "1.0.94";
  m.created_ms = created_ms;
  m.reason = "automatique";
  for (const ManifestEntry& e : files) {
    const fs::path content = e.media ? root / "medias" / e.sha256 : join_slash_path(root / name / "files", e.path);
    fs::create_directories(content.parent_path());
    if (!fs::exists(content)) write_file(content, std::string(e.size, 'x'));
    m.total_bytes += e.size;
  }
  m.files = std::move(files);
  fs::create_directories(root / name);
  write_file(root / name / "manifest.json", manifest_text(m));
}

TEST(SlashPath, JoinsEachPieceAsOneComponent) {
  EXPECT_EQ(join_slash_path("/s/X/files", "a/b/c.json"), fs::path("/s/X/files/a/b/c.json"));
  EXPECT_EQ(join_slash_path("/s/X/files/", "c.json"), fs::path("/s/X/files/c.json"));
  EXPECT_EQ(join_slash_path("/s", "é t/v.1.json"), fs::path("/s/é t/v.1.json"));
  EXPECT_EQ(join_slash_path("/s", "/a//b/"), fs::path("/s/a/b"));  // never leaves the base
}

TEST(Manifest, TextFormat) {
  Manifest m;
  m.app_version = "1.0.94";
  m.created_ms = 5;
  m.reason = "démarrage";
  EXPECT_EQ(manifest_text(m),
            "{\n  \"format\": 1,\n  \"app_version\": \"1.0.94\",\n  \"created_ms\": 5,\n  \"reason\": \"démarrage\",\n"
            "  \"files\": [],\n  \"total_bytes\": 0\n}");
  m.files.push_back({"a.json", 2, std::string(kShaA), false});
  EXPECT_NE(manifest_text(m).find("{\n      \"path\": \"a.json\",\n      \"size\": 2,\n      \"sha256\": \""),
            std::string::npos);
}

TEST(Manifest, ValidityRulesDecideWhatIsListed) {
  trovalen::testing::TempDir dir;
  const fs::path root = dir.path();
  auto entry = [](std::string path, bool media = false, std::string_view sha = kShaA) {
    return ManifestEntry{std::move(path), 3, std::string(sha), media};
  };
  make_backup(root, "good", 10, {entry("a/b.json"), entry("clip.mp4", true)});
  make_backup(root, std::string(120, 'n'), 1, {entry("a.json"), entry("a.json.old")});
  make_backup(root, "long-path", 2, {entry(std::string(200, 'p') + "/" + std::string(195, 'q') + ".txt")});
  make_backup(root, "same-time-b", 10);
  // Rejected by name, by manifest or by an entry.
  make_backup(root, std::string(121, 'n'), 3);
  make_backup(root, ".partial-x", 3);
  make_backup(root, "avec espace", 3);
  make_backup(root, "medias", 3);
  for (const char* bad : {"./a", "a//b", "a/", "/a", "a:b", "a\\b", "a/../b"}) {
    make_backup(root, fmt::format("bad-{}", std::hash<std::string>()(bad)), 3, {entry(bad)});
  }
  make_backup(root, "path-401", 3, {entry(std::string(200, 'p') + "/" + std::string(196, 'q') + ".txt")});
  make_backup(root, "dup-case", 3, {entry("A.json"), entry("a.json")});
  make_backup(root, "upper-sha", 3, {entry("u.mp4", true, std::string(64, 'A'))});
  make_backup(root, "short-media", 3, {entry("s.mp4", true, kShaB)});
  write_file(root / "medias" / std::string(kShaB), "xx");  // one byte short
  make_backup(root, "missing-text", 3, {entry("t.json")});
  fs::remove(root / "missing-text" / "files" / "t.json");
  make_backup(root, "format-2", 3);
  write_file(root / "format-2" / "manifest.json",
             R"({"format": 2, "app_version": "x", "created_ms": 3, "reason": "r", "files": [], "total_bytes": 0})");
  make_backup(root, "no-total", 3);
  write_file(root / "no-total" / "manifest.json",
             R"({"format": 1, "app_version": "x", "created_ms": 3, "reason": "r", "files": []})");
  make_backup(root, "extra-member", 4);
  write_file(root / "extra-member" / "manifest.json",
             R"({"format": 1, "app_version": "x", "created_ms": 4, "reason": "r", "files": [], "total_bytes": 0,
                 "later": true})");
  fs::create_directory_symlink(root / "good", root / "link-to-good");

  std::vector<std::string> names;
  for (const ListedBackup& b : list_valid_backups(root)) names.push_back(b.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"same-time-b", "good", "extra-member", "long-path", std::string(120, 'n')}));
  EXPECT_TRUE(list_valid_backups(root / "absent").empty());
  SizeCache sizes;
  EXPECT_TRUE(has_valid_backup(root, sizes));
}

TEST(Manifest, ReadingTellsMissingFromUnreadableFromDamaged) {
  trovalen::testing::TempDir dir;
  fs::create_directories(dir / "missing");
  fs::create_directories(dir / "unreadable" / "manifest.json");  // a folder in place of the file
  write_file(dir / "damaged" / "manifest.json", "{");
  fs::create_directories(dir / "dup");
  write_file(dir / "dup" / "manifest.json",
             R"({"format": 1, "format": 1, "app_version": "x", "created_ms": 3, "reason": "r", "files": [],
                 "total_bytes": 0})");
  EXPECT_EQ(read_manifest(dir / "missing").kind, ManifestRead::Kind::missing);
  EXPECT_EQ(read_manifest(dir / "unreadable").kind, ManifestRead::Kind::unreadable);
  EXPECT_EQ(read_manifest(dir / "damaged").kind, ManifestRead::Kind::unparsable);
  EXPECT_EQ(read_manifest(dir / "dup").kind, ManifestRead::Kind::unparsable);
}

constexpr std::int64_t kHalfHour = 1'800'000;
constexpr std::int64_t kDay = 86'400'000;

std::string dated_name(std::int64_t ms, int n) { return fmt::format("{}_{}", backup_folder_name(ms, "1"), n); }

TEST(Prune, KeepsTheNewestThenOneADayThenOneAMonth) {
  testing_support::ScopedTimeZone paris("Europe/Paris");
  trovalen::testing::TempDir dir;
  const fs::path root = dir.path();
  // 2025-03-31 12:00 UTC: the clocks went forward the night before.
  const std::int64_t now = 1'743'422'400'000;
  std::set<std::string> expected;
  // 100 backups every 30 minutes: the 48 newest stay, then the newest of each older day.
  std::map<std::string, std::string> newest_of_day;
  for (int i = 0; i < 100; ++i) {
    const std::int64_t t = now - i * kHalfHour;
    const std::string name = dated_name(t, i);
    make_backup(root, name, t);
    if (i < 47) expected.insert(name);  // with the one in the future, the 48 newest
    newest_of_day.try_emplace(name.substr(0, 10), name);
  }
  for (const auto& [day, name] : newest_of_day) expected.insert(name);
  // One a day from 10 to 80 days back, at 23:30 local time (past midnight UTC in winter).
  for (int d = 10; d <= 80; ++d) {
    const std::int64_t t = now - d * kDay - 12 * 3'600'000 + 11 * 3'600'000 + kHalfHour;
    const std::string name = dated_name(t, 1000 + d);
    make_backup(root, name, t);
    if (d < 60) expected.insert(name);
  }
  // Monthly: the newest of each of the 11 previous months stays; the same month a year ago goes.
  // (Days 60 to 80 back fall in January, whose newest, day 59, already holds January.)
  for (int m = 2; m <= 12; ++m) {
    const std::int64_t t = now - static_cast<std::int64_t>(m) * 31 * kDay;
    const std::string name = dated_name(t, 2000 + m);
    make_backup(root, name, t);
    auto date = local_date_time(t);
    bool newest_of_month = date->year * 12 + date->month > 2024 * 12 + 3 && m > 2;
    if (newest_of_month) expected.insert(name);
  }
  // A backup in the future counts within the daily window.
  make_backup(root, dated_name(now + kDay * 2, 9999), now + kDay * 2);
  expected.insert(dated_name(now + kDay * 2, 9999));
  prune_backups(root, now);
  std::vector<std::string> kept;
  for (const ListedBackup& b : list_valid_backups(root)) kept.push_back(b.name);
  std::set<std::string> kept_set(kept.begin(), kept.end());
  // The monthly rule retains February's newest (day 59 back is in January; 2 × 31 days back is
  // late January too), so compare the rules that are certain and check the month rule apart.
  for (const std::string& name : expected) EXPECT_TRUE(kept_set.contains(name)) << name;
  for (const std::string& name : kept_set) {
    if (!expected.contains(name)) {
      auto month = name.substr(0, 7);
      // Only a month's newest may be kept beyond the other rules.
      EXPECT_TRUE(std::none_of(kept_set.begin(), kept_set.end(), [&](const std::string& other) {
        return other != name && other.substr(0, 7) == month && other > name && !expected.contains(other);
      })) << name;
    }
  }
  EXPECT_FALSE(kept_set.contains(dated_name(now - 80 * kDay - kDay / 2 + kHalfHour, 1080)));
  EXPECT_FALSE(kept_set.contains(dated_name(now - 12 * 31 * kDay, 2012)));  // March a year ago
  EXPECT_TRUE(kept_set.contains(dated_name(now - 11 * 31 * kDay, 2011)));   // April, 11 months ago
}

TEST(Prune, FortyEightOrFewerAreAllKept) {
  trovalen::testing::TempDir dir;
  for (int i = 0; i < 48; ++i) make_backup(dir.path(), fmt::format("b{:03}", i), i * kDay * 40);
  prune_backups(dir.path(), 48 * kDay * 40);
  EXPECT_EQ(list_valid_backups(dir.path()).size(), 48u);
}

TEST(Prune, StaleStagingAndUnreferencedMediaGoUnlessAManifestCannotBeRead) {
  trovalen::testing::TempDir dir;
  const fs::path root = dir.path();
  const auto now = fs::file_time_type::clock::now();
  auto staged = [&](const fs::path& path, std::chrono::minutes age, bool folder) {
    if (folder) {
      fs::create_directories(path);
    } else {
      write_file(path, "t");
    }
    fs::last_write_time(path, now - age);
  };
  make_backup(root, "kept", 1, {ManifestEntry{"a.mp4", 3, std::string(kShaA), true}});
  write_file(root / "medias" / std::string(kShaB), "orphan");
  write_file(root / "medias" / std::string(64, 'C'), "upper case: not ours");
  write_file(root / "medias" / "notes.txt", "not ours");
  staged(root / ".partial-old", std::chrono::minutes(61), true);
  staged(root / ".partial-new", std::chrono::minutes(59), true);
  staged(root / "medias" / ".tmp-old", std::chrono::minutes(120), false);
  staged(root / "medias" / ".tmp-new", std::chrono::minutes(1), false);
  // A folder the listing rejects but whose manifest is readable protects its media.
  make_backup(root, "pas valide", 1, {ManifestEntry{"b.mp4", 3, std::string(64, 'd'), true}});
  // A folder without a manifest names nothing.
  fs::create_directories(root / "empty-folder");

  // An unreadable manifest (a folder in its place) stops every media deletion.
  fs::create_directories(root / "locked" / "manifest.json");
  PruneCounts suspended = prune_backups(root, 10);
  EXPECT_TRUE(suspended.media_cleanup_suspended);
  EXPECT_TRUE(fs::exists(root / "medias" / std::string(kShaB)));
  EXPECT_TRUE(fs::exists(root / "medias" / ".tmp-old"));
  EXPECT_FALSE(fs::exists(root / ".partial-old"));  // staging folders go all the same
  EXPECT_TRUE(fs::exists(root / ".partial-new"));

  // So does a damaged one.
  fs::remove_all(root / "locked");
  write_file(root / "locked" / "manifest.json", "{ abîmé");
  EXPECT_TRUE(prune_backups(root, 10).media_cleanup_suspended);
  EXPECT_TRUE(fs::exists(root / "medias" / std::string(kShaB)));

  // Once it is gone, the orphan and the old copy go; everything referenced or not ours stays.
  fs::remove_all(root / "locked");
  PruneCounts counts = prune_backups(root, 10);
  EXPECT_FALSE(counts.media_cleanup_suspended);
  EXPECT_EQ(BackupFixture::names_under(root / "medias"),
            (std::vector<std::string>{".tmp-new", std::string(64, 'C'), std::string(kShaA), std::string(64, 'd'),
                                      "notes.txt"}));

  // After the last backup naming a media file is pruned, the file goes in the same call.
  for (int i = 0; i < 49; ++i) make_backup(root, fmt::format("z{:03}", i), 1'000'000'000'000 + i);
  fs::remove_all(root / "pas valide");
  prune_backups(root, 1'000'000'000'000 + 49);
  EXPECT_FALSE(fs::exists(root / "kept"));
  EXPECT_FALSE(fs::exists(root / "medias" / std::string(kShaA)));
}

}  // namespace
}  // namespace trovalen::backup
