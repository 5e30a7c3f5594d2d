#include "points/points_commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "commands/chosen_file_for_test.h"
#include "commands/command_table.h"
#include "points/points_fixture_for_test.h"
#include "points/profiles.h"
#include "points/viewers_csv.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

namespace trovalen::points {
namespace {

using namespace testing;
using commands::CommandResult;
using commands::Json;
namespace fs = std::filesystem;

class FakeProfiles final : public ViewerProfileReader {
 public:
  std::map<std::string, ViewerProfile> profiles;
  std::vector<std::optional<ViewerProfile>> read_profiles(std::span<const std::string> ids) const override {
    std::vector<std::optional<ViewerProfile>> out;
    for (const std::string& id : ids) {
      const auto found = profiles.find(id);
      out.push_back(found == profiles.end() ? std::nullopt : std::optional(found->second));
    }
    return out;
  }
};

struct PointsCommands : ::testing::Test {
  async::Runtime runtime;
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(unix_ms(kWednesday));
  std::shared_ptr<PointsStore> points = open_points_store(dir / "points", clock, clock).store;
  std::shared_ptr<PointsStore> taps = open_points_store(dir / "taps", clock, clock).store;
  std::shared_ptr<FakeProfiles> profiles = std::make_shared<FakeProfiles>();
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  PointsCommands() {
    register_points_commands(table, PointsCommandDeps{points, taps, profiles});
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~PointsCommands() override { runtime.stop_and_join(); }

  CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
  std::string ok(std::string_view name, std::string_view args) {
    auto result = call(name, args);
    EXPECT_TRUE(result) << name << " " << args << ": " << (result ? "" : result.error());
    return result ? json::to_compact(*result) : std::string();
  }
  std::string error(std::string_view name, std::string_view args) {
    auto result = call(name, args);
    EXPECT_FALSE(result) << name << " " << args;
    return result ? std::string() : result.error();
  }
};

TEST_F(PointsCommands, BoardLimitsAndArgumentErrors) {
  for (int i = 1; i <= 12; ++i) award_points(*points, viewer(std::to_string(i), "v"), static_cast<std::uint64_t>(i));
  const auto rows_of = [&](std::string_view args) {
    return json::parse_strict(ok("points_board", args))->as_array().size();
  };
  EXPECT_EQ(rows_of(R"({"periode": "zeza"})"), 10u);
  EXPECT_EQ(rows_of(R"({"periode": "zeza", "n": 0})"), 1u);
  EXPECT_EQ(rows_of(R"({"periode": "toujours", "n": 100000})"), 12u);
  EXPECT_EQ(ok("points_board", R"({"periode": "jour", "n": 1})"),
            R"([{"rank":1,"viewer":{"id":"12","nick":"v","avatar":null},"points":12}])");
  EXPECT_EQ(error("points_board", R"({"periode": "Jour"})"), "Période inconnue : « Jour ».");
  EXPECT_EQ(error("points_search", R"({"periode": " jour", "query": ""})"), "Période inconnue : «  jour ».");
  EXPECT_EQ(error("points_reset", R"({"periode": "perso"})"), "Période inconnue : « perso ».");
  EXPECT_EQ(ok("points_search", R"({"periode": "zeza", "query": "  ", "n": 3})"),
            ok("points_board", R"({"periode": "zeza", "n": 3})"));
  EXPECT_EQ(ok("points_search", R"({"periode": "zeza", "query": "12"})"), "[]");  // ids are not searched
}

TEST_F(PointsCommands, ResetEmptiesOnePeriodOfOneStore) {
  award_points(*points, viewer("1", "a"), 5);
  award_points(*taps, viewer("1", "a"), 7);
  points->with_data([](StoreData& d) { d.owner = "lea"; });
  EXPECT_EQ(ok("points_reset", R"({"periode": "semaine"})"), "null");
  EXPECT_EQ(period_total(*points, BoardPeriod::semaine), 0u);
  EXPECT_EQ(period_total(*points, BoardPeriod::zeza), 5u);
  EXPECT_EQ(ok("points_reset", R"({"periode": "zeza"})"), "null");
  points->with_data([](const StoreData& d) { EXPECT_EQ(d.owner, "lea"); });
  EXPECT_EQ(ok("taps_reset", R"({"periode": "toujours"})"), "null");
  EXPECT_EQ(period_total(*taps, BoardPeriod::toujours), 0u);
  EXPECT_EQ(period_total(*points, BoardPeriod::toujours), 5u);
}

TEST_F(PointsCommands, RemovalTokensAndRestore) {
  EXPECT_EQ(error("viewer_remove", R"({"id": "1", "periode": "zeza", "all": false, "what": "Points"})"),
            "Classement inconnu : « Points ».");
  EXPECT_EQ(error("viewer_remove", R"({"id": "  ", "periode": "zeza", "all": false, "what": "points"})"),
            "Viewer inconnu.");
  EXPECT_EQ(ok("viewer_remove", R"({"id": "1", "periode": "zeza", "all": true, "what": "both"})"),
            R"({"token":0,"points":false,"taps":false})");
  // 21 removals: the first token is pushed out of the queue.
  for (int i = 1; i <= 21; ++i) {
    award_points(*taps, viewer(std::to_string(i), "v"), 3);
    EXPECT_EQ(
        ok("viewer_remove", fmt::format(R"({{"id": " {} ", "periode": "jour", "all": false, "what": "both"}})", i)),
        fmt::format(R"({{"token":{},"points":false,"taps":true}})", i));
  }
  EXPECT_EQ(period_total(*taps, BoardPeriod::jour), 0u);
  EXPECT_EQ(ok("viewer_restore", R"({"token": 1})"), "false");
  EXPECT_EQ(ok("viewer_restore", R"({"token": 2})"), "true");
  EXPECT_EQ(ok("viewer_restore", R"({"token": 2})"), "false");
  EXPECT_EQ(ok("viewer_restore", R"({"token": 0})"), "false");
  EXPECT_EQ(taps->day_value(kWednesday, "2"), 3u);
}

TEST_F(PointsCommands, RemovalOfAllPeriodsTakesHandlesAndComesBack) {
  award_points(*points, viewer("9", "lea"), 20);
  record_handle(*points, "lea", "9");
  EXPECT_EQ(ok("viewer_remove", R"({"id": "9", "periode": "zeza", "all": true, "what": "points"})"),
            R"({"token":1,"points":true,"taps":false})");
  EXPECT_EQ(period_total(*points, BoardPeriod::toujours), 0u);
  EXPECT_EQ(read_file(dir / "points" / "handles.json"), R"({"handles":{},"imports":[]})");
  award_points(*points, viewer("9", "Léa"), 5);
  EXPECT_EQ(ok("viewer_restore", R"({"token": 1})"), "true");
  EXPECT_EQ(points->live_value("9"), 25u);
  EXPECT_EQ(ok("points_board", R"({"periode": "zeza"})"),
            R"([{"rank":1,"viewer":{"id":"9","nick":"Léa","avatar":null},"points":25}])");
  EXPECT_EQ(read_file(dir / "points" / "handles.json"), R"({"handles":{"lea":"9"},"imports":[]})");
}

// A removal whose save fails is taken back: the boards and the queue stay as they were and the
// page gets the sentence, so nothing is left that cannot be undone.
TEST_F(PointsCommands, FailedSaveRollsTheRemovalBack) {
  award_points(*points, viewer("1", "a"), 4);
  ASSERT_TRUE(points_store_save(*points, true));
  fs::create_directories(dir / "points" / "zeza.json.tmp");
  const std::string failed = error("viewer_remove", R"({"id": "1", "periode": "zeza", "all": false, "what": "both"})");
  EXPECT_TRUE(failed.starts_with("Enregistrement des points impossible : zeza.json : ")) << failed;
  EXPECT_EQ(points->live_value("1"), 4u);
  fs::remove(dir / "points" / "zeza.json.tmp");
  EXPECT_EQ(ok("viewer_remove", R"({"id": "1", "periode": "zeza", "all": false, "what": "both"})"),
            R"({"token":1,"points":true,"taps":false})");
  // A restore whose save fails is taken back too, and can be tried again.
  fs::create_directories(dir / "points" / "zeza.json.tmp");
  EXPECT_TRUE(error("viewer_restore", R"({"token": 1})").starts_with("Enregistrement des points impossible : "));
  EXPECT_EQ(points->live_value("1"), 0u);
  fs::remove(dir / "points" / "zeza.json.tmp");
  EXPECT_EQ(ok("viewer_restore", R"({"token": 1})"), "true");
  EXPECT_EQ(points->live_value("1"), 4u);
}

TEST_F(PointsCommands, SetValueByPeriod) {
  const auto on = [&](int offset) {
    clock->set(unix_ms(std::chrono::year_month_day{std::chrono::sys_days{kWednesday} + std::chrono::days{offset}}));
  };
  on(-2);
  award_points(*points, viewer("1", "a"), 10);
  on(0);
  award_points(*points, viewer("1", "a"), 5);
  EXPECT_EQ(error("viewer_set_value", R"({"id": "1", "nick": "a", "board": "pts", "periode": "x", "value": 1})"),
            "Classement inconnu : « pts ».");
  EXPECT_EQ(error("viewer_set_value", R"({"id": "", "nick": "a", "board": "points", "periode": "jour", "value": 1})"),
            "Viewer inconnu.");
  EXPECT_EQ(
      ok("viewer_set_value", R"({"id": "1", "nick": "autre", "board": "points", "periode": "semaine", "value": 40})"),
      "null");
  EXPECT_EQ(period_total(*points, BoardPeriod::semaine), 40u);
  EXPECT_EQ(period_total(*points, BoardPeriod::toujours), 15u);
  EXPECT_EQ(board_rows(*points, BoardPeriod::jour, 1).front().viewer.nick, "a");
  ok("viewer_set_value", R"({"id": "1", "nick": "a", "board": "points", "periode": "jour", "value": 0})");
  EXPECT_EQ(period_total(*points, BoardPeriod::jour), 0u);
  ok("viewer_set_value", R"({"id": "2", "nick": "b", "board": "taps", "periode": "toujours", "value": 7})");
  EXPECT_EQ(taps->all_time_value("2"), 7u);
  ok("viewer_set_value", R"({"id": "2", "nick": "b", "board": "taps", "periode": "zeza", "value": 3})");
  EXPECT_EQ(taps->live_value("2"), 3u);
}

// An id of blanks was taken and made an entry that viewer_remove, which trims the id it is
// given, could never name: such an id is refused, and a padded one names the viewer it pads.
TEST_F(PointsCommands, ABlankIdIsRefusedSoNoEntryIsLeftThatNothingCanRemove) {
  for (const char* id : {"", "   ", R"(\t\u3000 )"}) {
    EXPECT_EQ(
        error("viewer_set_value",
              fmt::format(R"({{"id": "{}", "nick": "a", "board": "points", "periode": "toujours", "value": 5}})", id)),
        "Viewer inconnu.")
        << id;
  }
  EXPECT_EQ(period_total(*points, BoardPeriod::toujours), 0u);
  EXPECT_TRUE(board_rows(*points, BoardPeriod::toujours, 10).empty());

  ok("viewer_set_value", R"({"id": " 7 ", "nick": "a", "board": "points", "periode": "toujours", "value": 5})");
  EXPECT_EQ(points->all_time_value("7"), 5u);
  const auto removed =
      json::parse_strict(ok("viewer_remove", R"({"id": "7", "periode": "toujours", "all": true, "what": "points"})"));
  ASSERT_TRUE(removed);
  EXPECT_EQ(points->all_time_value("7"), 0u);
  EXPECT_TRUE(board_rows(*points, BoardPeriod::toujours, 10).empty());
}

// The ranking page said "1 pièce = 1 point" whatever points.json held: it reads the scale in use.
TEST_F(PointsCommands, TheScaleInUseIsWhatThePageReads) {
  EXPECT_EQ(ok("points_scale", "{}"), R"({"diamond":1,"like":0,"follow":0,"share":0,"subscribe":0,"chat":0})");
  commands::CommandTable other;
  register_points_commands(other, PointsCommandDeps{points, taps, profiles, nullptr, PointsScale{3, 1, 0, 0, 10, 2}});
  auto answer = runtime.run_blocking(other.call(ctx, "points_scale", *json::parse_strict("{}")));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::to_compact(*answer), R"({"diamond":3,"like":1,"follow":0,"share":0,"subscribe":10,"chat":2})");
}

TEST_F(PointsCommands, ClassementSortsAndJoinsProfiles) {
  for (int i = 1; i <= 30; ++i)
    award_points(*points, viewer(std::to_string(i), "v"), static_cast<std::uint64_t>(100 - i));
  profiles->profiles["5"] = ViewerProfile{3, 1000, 2000, "Team", 12};
  profiles->profiles["7"] = ViewerProfile{9, 500, 900, std::nullopt, std::nullopt};
  profiles->profiles["9"] = ViewerProfile{3, 100, 100, std::nullopt, std::nullopt};
  EXPECT_EQ(error("classement_board", R"({"board": "Points", "periode": "x", "sort": "y"})"),
            "Classement inconnu : « Points ».");
  EXPECT_EQ(error("classement_board", R"({"board": "points", "periode": "x", "sort": "y"})"), "Tri inconnu : « y ».");
  const auto ranks = [&](std::string_view args) {
    std::vector<std::int64_t> out;
    const auto parsed = json::parse_strict(ok("classement_board", args));
    for (const auto& row : parsed->as_array()) out.push_back(row.at("rank").as_int64());
    return out;
  };
  EXPECT_EQ(ranks(R"({"board": "points", "periode": "toujours", "sort": "rang", "desc": true, "n": 3})"),
            (std::vector<std::int64_t>{30, 29, 28}));
  EXPECT_EQ(ranks(R"({"board": "points", "periode": "toujours", "sort": "lives", "desc": true, "n": 5})"),
            (std::vector<std::int64_t>{7, 5, 9, 1, 2}));
  EXPECT_EQ(ranks(R"({"board": "points", "periode": "toujours", "sort": "lives", "desc": false, "n": 4})"),
            (std::vector<std::int64_t>{5, 9, 7, 1}));
  const std::string rows = ok("classement_board", R"({"board": "points", "periode": "zeza", "query": "", "n": 5})");
  const auto array = json::parse_strict(rows)->as_array();
  ASSERT_EQ(array.size(), 5u);
  EXPECT_EQ(
      json::to_compact(array[0]),
      R"({"rank":1,"viewer":{"id":"1","nick":"v","avatar":null},"value":99,"lives":null,"first_seen_ms":null,"last_seen_ms":null})");
  EXPECT_EQ(
      json::to_compact(array[4]),
      R"({"rank":5,"viewer":{"id":"5","nick":"v","avatar":null},"value":95,"lives":3,"first_seen_ms":1000,"last_seen_ms":2000,"team_level":12,"team_name":"Team"})");
  award_points(*taps, viewer("3", "tapeur"), 12);
  EXPECT_EQ(
      ok("classement_board", R"({"board": "taps", "periode": "jour"})"),
      R"([{"rank":1,"viewer":{"id":"3","nick":"tapeur","avatar":null},"value":12,"lives":null,"first_seen_ms":null,"last_seen_ms":null}])");
}

// The exact bytes a spreadsheet opens: the mark, the header, CR LF, ";" fields, quoting, the
// apostrophe before a would-be formula, and local minutes in Paris time.
TEST_F(PointsCommands, CsvExportIsByteExact) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved_tz = old_tz ? old_tz : "";
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  award_points(*points, viewer("1", "Alice"), 100);
  award_points(*points, viewer("2", "alice"), 100);
  award_points(*points, viewer("3", "a;b \"x\""), 100);
  award_points(*taps, viewer("3", "ignored"), 1);
  award_points(*taps, viewer("4", "=HYPERLINK(\"x\")"), 5);
  award_points(*points, viewer("5", "a,b"), 2);
  profiles->profiles["1"] = ViewerProfile{
      4,
      unix_ms(std::chrono::year_month_day{std::chrono::year{2024}, std::chrono::January, std::chrono::day{1}}, 12h) +
          34 * 60'000 + 56'000,
      0, std::nullopt, std::nullopt};
  const fs::path path = dir / "export.csv";
  for (const fs::path& chosen : {path, dir / "n.csv", dir / "missing" / "e.csv"}) {
    commands::testing::choose_in_save_dialog(*ctx, chosen);
  }
  EXPECT_EQ(ok("export_viewers_csv", fmt::format(R"({{"path": "{}", "periode": "toujours"}})", path.string())), "5");
  EXPECT_EQ(read_file(path),
            "\xEF\xBB\xBFRang;Pseudo;Identifiant TikTok;Points;Tapotages;Lives;Première visite;Dernière visite\r\n"
            "1;\"a;b \"\"x\"\"\";3;100;1;;;\r\n"
            "2;Alice;1;100;0;4;2024-01-01 13:34;1970-01-01 01:00\r\n"
            "3;alice;2;100;0;;;\r\n"
            "4;a,b;5;2;0;;;\r\n"
            "5;\"'=HYPERLINK(\"\"x\"\")\";4;0;5;;;\r\n");
  EXPECT_EQ(
      error("export_viewers_csv", fmt::format(R"({{"path": "{}", "periode": "perso"}})", (dir / "n.csv").string())),
      "Période inconnue : « perso ».");
  EXPECT_FALSE(fs::exists(dir / "n.csv"));
  EXPECT_TRUE(error("export_viewers_csv",
                    fmt::format(R"({{"path": "{}", "periode": "jour"}})", (dir / "missing" / "e.csv").string()))
                  .starts_with("Impossible d'enregistrer « e.csv » : "));
  for (const char* field : {"+1", "-2", "@a", "\tx"}) EXPECT_EQ(csv_field(field), fmt::format("\"'{}\"", field));
  if (old_tz) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace trovalen::points
