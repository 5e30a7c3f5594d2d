#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "packages/digests.h"
#include "points/store.h"
#include "stats/viewer_profiles.h"
#include "tik360/import_apply.h"
#include "tik360/tik360_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <set>

namespace trovalen::tik360 {
namespace {

using commands::CommandResult;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;
namespace fs = std::filesystem;
namespace bj = boost::json;

// Wednesday 11 March 2026 at noon (UTC).
constexpr std::uint64_t kNow = 1773230400000;

// A points export of `n` viewers with ids from `first`, each with `value` points.
std::string points_csv(int n, int first = 1, int value = 10) {
  std::string text = "ID TikTok;Pseudo;Nom affiché;Points;Lives\n";
  for (int i = first; i < first + n; ++i) text += fmt::format("{};v{};Viewer {};{};3\n", i, i, i, value);
  return text;
}

struct Tik360Import : ::testing::Test {
  async::Runtime runtime;
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  std::shared_ptr<points::PointsStore> points = points::open_points_store(dir / "points", clock, clock).store;
  std::shared_ptr<points::PointsStore> taps = points::open_points_store(dir / "taps", clock, clock, "Tapotages").store;
  std::shared_ptr<stats::ViewerProfiles> profiles =
      stats::ViewerProfiles::load(dir / "viewer-profiles.json", clock).profiles;
  std::atomic<int> backups{0};
  std::function<std::expected<std::string, std::string>()> backup_result = [] {
    return std::expected<std::string, std::string>("2026-03-11_12-00-00");
  };
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  Tik360Import() {
    ImportTargets targets{.points = points,
                          .taps = taps,
                          .profiles = profiles,
                          .backup =
                              [this] {
                                ++backups;
                                return backup_result();
                              },
                          .import_lock = std::make_shared<std::mutex>()};
    register_tik360_commands(table, Tik360CommandDeps{.targets = std::move(targets), .dates = clock});
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~Tik360Import() override { runtime.stop_and_join(); }

  fs::path file(std::string_view name, std::string_view text) {
    write_file(dir / name, text);
    return dir / name;
  }
  CommandResult call(std::string_view name, bj::object args) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
  bj::object preview(const fs::path& path) {
    auto result = call("tik360_preview", {{"path", path.string()}});
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? result->as_object() : bj::object();
  }
  CommandResult replace(const fs::path& path, std::string fingerprint = {}) {
    if (fingerprint.empty()) fingerprint = packages::sha256_hex(read_file(path));
    return call("tik360_replace", {{"path", path.string()}, {"fingerprint", fingerprint}});
  }
  void fill(points::PointsStore& store, int n) {
    for (int i = 1000; i < 1000 + n; ++i) {
      points::award_points(store, points::Viewer{std::to_string(i), "old", std::nullopt}, 1);
    }
  }
  std::size_t all_time_size(const points::PointsStore& store) {
    return store.with_data([](const points::StoreData& d) { return d.all_time.size(); });
  }
};

TEST_F(Tik360Import, FivePercentGuardOnTheBoardNow) {
  struct Case {
    int on_board;
    int in_file;
    std::optional<std::string> blocked;
  };
  const Case cases[] = {
      {100, 5, std::nullopt},
      {100, 4,
       "« Points » : la source n'a que 4 viewers contre 100 aujourd'hui (moins de 5 %). Remplacement bloqué par "
       "sécurité : vérifie l'export ou TIK360, puis réessaie."},
      {21, 1,
       "« Points » : la source n'a que 1 viewer contre 21 aujourd'hui (moins de 5 %). Remplacement bloqué par "
       "sécurité : vérifie l'export ou TIK360, puis réessaie."},
      {0, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} on the board, {} in the file", c.on_board, c.in_file));
    points::reset_period_board(*points, points::BoardPeriod::toujours);
    fill(*points, c.on_board);
    const fs::path path = file("guard.csv", points_csv(c.in_file));
    const bj::object shown = preview(path);
    EXPECT_EQ(shown.at("points").at("current_viewers").to_number<std::int64_t>(), c.on_board);
    if (c.blocked) {
      EXPECT_EQ(shown.at("blocked").as_string(), *c.blocked);
      const int before = backups;
      EXPECT_EQ(replace(path).error(), *c.blocked);
      EXPECT_EQ(backups, before);
      EXPECT_EQ(all_time_size(*points), static_cast<std::size_t>(c.on_board));
    } else {
      EXPECT_TRUE(shown.at("blocked").is_null());
      ASSERT_TRUE(replace(path));
      EXPECT_EQ(all_time_size(*points), static_cast<std::size_t>(c.in_file));
    }
  }
}

TEST_F(Tik360Import, PreviewJsonOfAPointsFile) {
  fill(*points, 3);
  points::award_points(*points, points::Viewer{"1", "Known", std::nullopt}, 4);
  const fs::path path = file("viewers.csv", points_csv(2) + "1;v1;dup;5;1\nx;;;1;\n");
  const std::string fingerprint = packages::sha256_hex(read_file(path));
  const bj::object shown = preview(path);
  EXPECT_EQ(json::to_compact(shown),
            fmt::format(R"j({{"kind":"points","file_name":"viewers.csv","fingerprint":"{}","points":{{)j"
                        R"j("current_viewers":4,"current_total":7,"current_zeza":7,"current_week":7,"lines":4,)j"
                        R"j("viewers":2,"total":20,"known":1,"new_viewers":1,"dropped":3,"duplicates":1,)j"
                        R"j("duplicate_list":["1 (@v1)"],"invalid":1,"negative":0,"zero":0,)j"
                        R"j("ignored":[{{"line":5,"reason":"ID TikTok illisible « x »"}}],)j"
                        R"j("cap":50000,"over_cap":0,"over_cap_total":0}},"taps":null,)j"
                        R"j("profiles":2,"already_imported_ms":null,"blocked":null}})j",
                        fingerprint));
}

TEST_F(Tik360Import, EmptySourceIsShownBlockedAndRefusedBeforeAnySave) {
  const fs::path path = file("empty.csv", "ID TikTok;Points;Tapotages\n");
  EXPECT_EQ(preview(path).at("blocked").as_string(),
            "Aucun viewer à importer : la source est vide (0 viewer). Rien n'a été remplacé.");
  EXPECT_EQ(replace(path).error(), "Aucun viewer à importer dans ce fichier.");
  EXPECT_EQ(backups, 0);
  EXPECT_FALSE(fs::exists(dir / "points" / "toujours.json"));
}

TEST_F(Tik360Import, FingerprintMustBeTheOnePreviewedByteForByte) {
  fill(*points, 2);
  const fs::path path = file("v.csv", points_csv(3));
  const std::string fingerprint = preview(path).at("fingerprint").as_string().c_str();
  const std::string changed_text = "Le fichier a changé depuis l'aperçu : relance l'import pour revoir l'aperçu.";
  std::string upper = fingerprint;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(replace(path, upper).error(), changed_text);
  file("v.csv", points_csv(3, 1, 11));  // one byte changed
  EXPECT_EQ(replace(path, fingerprint).error(), changed_text);
  EXPECT_EQ(backups, 0);
  EXPECT_EQ(all_time_size(*points), 2u);
}

TEST_F(Tik360Import, ReplacementSavesBacksUpReplacesAndMergesProfiles) {
  fill(*points, 3);
  points::award_points(*points, points::Viewer{"1", "Nom gardé", std::nullopt}, 4);
  points::award_points(*taps, points::Viewer{"50", "t", std::nullopt}, 8);
  // A day of last month, on disk only once the clock is back.
  clock->set(kNow - 29ull * 86'400'000);
  points::award_points(*points, points::Viewer{"4242", "ancien", std::nullopt}, 5);
  ASSERT_TRUE(points::points_store_save(*points, true));
  clock->set(kNow);
  ASSERT_NE(read_file(dir / "points" / "days" / "2026-02-10.json").find("4242"), std::string::npos);
  write_file(dir / "points" / "days" / "notes.txt", "keep");
  backup_result = [this]() -> std::expected<std::string, std::string> {
    // The stores are on disk before the backup copies the folder.
    EXPECT_TRUE(fs::exists(dir / "points" / "toujours.json"));
    return "2026-03-11_12-00-00";
  };
  const fs::path path = file("export.csv",
                             "ID TikTok;Pseudo;Nom affiché;Points;Tapotages;Lives\n"
                             "1;Lea;Léa;10;3;4\n2;bob;Bob;20;0;\n");
  const auto answer = replace(path);
  ASSERT_TRUE(answer) << answer.error();
  const bj::object& shown = answer->as_object();
  EXPECT_EQ(shown.at("backup").as_string(), "2026-03-11_12-00-00");
  EXPECT_EQ(shown.at("kind").as_string(), "merged");
  EXPECT_EQ(shown.at("points").at("current_viewers").to_number<std::int64_t>(), 5);  // the state it replaced
  EXPECT_EQ(backups, 1);

  points->with_data([](const points::StoreData& d) {
    EXPECT_EQ(d.all_time.size(), 2u);
    EXPECT_EQ(d.all_time.at("1"), (points::PointsEntry{{"1", "Nom gardé", std::nullopt}, 10}));
    EXPECT_EQ(d.all_time.at("2"), (points::PointsEntry{{"2", "Bob", std::nullopt}, 20}));
    EXPECT_TRUE(d.live.empty());
    EXPECT_EQ(d.handles.at("lea"), "1");
    ASSERT_EQ(d.imports.size(), 1u);
    EXPECT_EQ(d.imports[0].file_name, "export.csv");
    EXPECT_EQ(d.imports[0].at_ms, kNow);
    EXPECT_EQ(d.imports[0].rows, 2u);
    EXPECT_EQ(d.imports[0].total, 30u);
    for (const auto& [key, day] : d.days) EXPECT_TRUE(day.empty()) << key;
    EXPECT_TRUE(d.days.contains("2026-03-15"));  // this week's Sunday, still to come
  });
  taps->with_data([](const points::StoreData& d) {
    EXPECT_EQ(d.all_time.size(), 1u);
    EXPECT_EQ(d.all_time.points_of("1"), 3u);
  });
  EXPECT_EQ(read_file(dir / "points" / "days" / "notes.txt"), "keep");
  EXPECT_EQ(read_file(dir / "points" / "days" / "2026-02-10.json").find("4242"), std::string::npos);
  const auto profile = profiles->get_profile("1");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->lives, 4u);
}

// An export of more viewers than the all-time board keeps was previewed and replaced as a
// success while the board's cap dropped the lowest ranked at the write, unsaid. The preview now
// says what the cap leaves out and the answer what the board kept.
TEST_F(Tik360Import, CapFaultViewersPastTheAllTimeCapWereDroppedUnsaid) {
  constexpr int kOver = 7;
  constexpr int kRows = static_cast<int>(points::kAllTimeCap) + kOver;
  // Viewer i holds i points: the cap leaves out viewers 1 to 7, who hold 28 points.
  std::string text = "ID TikTok;Pseudo;Nom affiché;Points;Lives\n";
  std::uint64_t total = 0;
  for (int i = 1; i <= kRows; ++i) {
    text += fmt::format("{};v{};Viewer {};{};3\n", i, i, i, i);
    total += static_cast<std::uint64_t>(i);
  }
  const fs::path path = file("big.csv", text);
  const std::uint64_t left_out = 28;

  const bj::object shown = preview(path);
  const bj::value& board = shown.at("points");
  EXPECT_EQ(board.at("viewers").to_number<std::int64_t>(), kRows);
  EXPECT_EQ(board.at("total").to_number<std::uint64_t>(), total);
  EXPECT_EQ(board.at("cap").to_number<std::int64_t>(), 50'000);
  EXPECT_EQ(board.at("over_cap").to_number<std::int64_t>(), kOver);
  EXPECT_EQ(board.at("over_cap_total").to_number<std::uint64_t>(), left_out);
  EXPECT_FALSE(board.as_object().contains("kept_viewers")) << "only the answer says what was kept";

  const auto answer = replace(path);
  ASSERT_TRUE(answer) << answer.error();
  const bj::value& kept = answer->at("points");
  EXPECT_EQ(kept.at("over_cap").to_number<std::int64_t>(), kOver);
  EXPECT_EQ(kept.at("kept_viewers").to_number<std::int64_t>(), 50'000);
  EXPECT_EQ(kept.at("kept_total").to_number<std::uint64_t>(), total - left_out);
  EXPECT_EQ(all_time_size(*points), points::kAllTimeCap);
  points->with_data([](const points::StoreData& d) {
    EXPECT_FALSE(d.all_time.contains("7"));
    EXPECT_TRUE(d.all_time.contains("8"));
  });
}

TEST_F(Tik360Import, SameFileTwiceIsShownAsImportedAndRecordedAgain) {
  const fs::path path = file("v.csv", points_csv(3));
  ASSERT_TRUE(replace(path));
  clock->set(kNow + 60'000);
  EXPECT_EQ(preview(path).at("already_imported_ms").to_number<std::int64_t>(), static_cast<std::int64_t>(kNow));
  ASSERT_TRUE(replace(path));
  EXPECT_EQ(points->with_data([](const points::StoreData& d) { return d.imports.size(); }), 2u);
  file("v.csv", points_csv(3, 1, 11));
  EXPECT_TRUE(preview(path).at("already_imported_ms").is_null());
}

TEST_F(Tik360Import, TwoReplacementsAtOnceRunOneAfterTheOther) {
  const fs::path a = file("a.csv", points_csv(10, 1));
  const fs::path b = file("b.csv", points_csv(10, 101));
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  backup_result = [&]() -> std::expected<std::string, std::string> {
    const int now = ++inside;
    most_inside = std::max(most_inside.load(), now);
    --inside;
    return "b";
  };
  auto first = std::async(std::launch::async, [&] { return replace(a); });
  auto second = std::async(std::launch::async, [&] { return replace(b); });
  const auto r1 = first.get();
  const auto r2 = second.get();
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(most_inside.load(), 1);
  // One of them replaced the board the other had made.
  const auto before1 = r1->at("points").at("current_viewers").to_number<std::int64_t>();
  const auto before2 = r2->at("points").at("current_viewers").to_number<std::int64_t>();
  EXPECT_EQ(std::min(before1, before2), 0);
  EXPECT_EQ(std::max(before1, before2), 10);
  EXPECT_EQ(points->with_data([](const points::StoreData& d) { return d.imports.size(); }), 2u);
}

TEST_F(Tik360Import, FailedBackupLeavesTheBoardsAsTheyWere) {
  fill(*points, 3);
  backup_result = [] { return std::expected<std::string, std::string>(std::unexpect, "disque plein"); };
  EXPECT_EQ(replace(file("v.csv", points_csv(3, 1))).error(),
            "La sauvegarde automatique a échoué, rien n'a été remplacé : disque plein");
  EXPECT_EQ(all_time_size(*points), 3u);
  EXPECT_TRUE(points->all_time_value("1000"));
  EXPECT_TRUE(fs::exists(dir / "points" / "toujours.json"));  // saved before the backup
}

TEST_F(Tik360Import, SaveFailingBeforeTheImportReplacesNothing) {
  fill(*points, 3);
  fs::create_directories(dir / "taps" / "toujours.json.tmp" / "in-the-way");
  points::award_points(*taps, points::Viewer{"9", "t", std::nullopt}, 1);
  const auto answer = replace(file("v.csv", points_csv(3, 1)));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(
      answer.error().starts_with("Enregistrement des tapotages impossible avant l'import, rien n'a été "
                                 "remplacé : "))
      << answer.error();
  EXPECT_EQ(backups, 0);
  EXPECT_EQ(all_time_size(*points), 3u);
}

// A failed save of the points after their replacement used to skip the taps and the profiles:
// both are applied, and the failure is reported once everything is done.
TEST_F(Tik360Import, SaveFailureMidwayStillAppliesTheTapsAndTheProfiles) {
  backup_result = [this]() -> std::expected<std::string, std::string> {
    fs::create_directories(dir / "points" / "toujours.json.tmp" / "in-the-way");
    return "b";
  };
  const fs::path path = file("m.csv", "ID TikTok;Points;Tapotages;Lives\n1;5;6;2\n2;7;8;3\n");
  const auto answer = replace(path);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(
      "Remplacement des points fait, mais son enregistrement a échoué (nouvel essai automatique) : "))
      << answer.error();
  EXPECT_EQ(all_time_size(*points), 2u);  // replaced in memory, written later
  EXPECT_EQ(all_time_size(*taps), 2u);
  EXPECT_TRUE(fs::exists(dir / "taps" / "toujours.json"));
  ASSERT_TRUE(profiles->get_profile("2"));
  EXPECT_EQ(profiles->get_profile("2")->lives, 3u);
  // Once the way is clear, the saver writes the replaced board.
  fs::remove_all(dir / "points" / "toujours.json.tmp");
  ASSERT_TRUE(points::points_store_save(*points, false));
  EXPECT_NE(read_file(dir / "points" / "toujours.json").find("\"2\""), std::string::npos);
}

TEST_F(Tik360Import, ApplyKeepsKnownNamesAvatarsAndHandlesAndTheNewestHundredRecords) {
  points->with_data([](points::StoreData& d) {
    d.all_time.set("1", points::PointsEntry{{"1", "  ", "https://a.example/1.png"}, 5});
    d.all_time.set("2", points::PointsEntry{{"2", "Gardé", std::nullopt}, 5});
    d.handles.emplace("lea", "77");
  });
  BoardReading board;
  board.rows = {{"1", "Nouveau", "lea", 9, 2}, {"2", "Autre", "bob", 3, 3}};
  board.total = 12;
  for (int i = 0; i < 101; ++i) {
    clock->set(kNow + static_cast<std::uint64_t>(i));
    ASSERT_TRUE(apply_tik360_import(*points, board, fmt::format("f{}", i), "x.csv"));
  }
  points->with_data([](const points::StoreData& d) {
    EXPECT_EQ(d.all_time.at("1").viewer, (points::Viewer{"1", "Nouveau", "https://a.example/1.png"}));
    EXPECT_EQ(d.all_time.at("2").viewer.nick, "Gardé");
    EXPECT_EQ(d.handles.at("lea"), "77");
    EXPECT_EQ(d.handles.at("bob"), "2");
    ASSERT_EQ(d.imports.size(), 100u);
    EXPECT_EQ(d.imports.front().fingerprint, "f1");
    EXPECT_EQ(d.imports.back().fingerprint, "f100");
  });
}

TEST(Tik360DayFiles, OnlyDateNamedJsonFilesAreDays) {
  TempDir dir;
  for (const char* name :
       {"2026-03-01.json", "2026-02-30.json", "x.json", ".json", "2026-03-02.json.bak", "2026-03-03.JSON"}) {
    write_file(dir / name, "{}");
  }
  EXPECT_EQ(list_day_files(dir.path()), (std::set<std::string>{"2026-03-01"}));
  EXPECT_TRUE(list_day_files(dir / "missing").empty());
}

}  // namespace
}  // namespace trovalen::tik360
