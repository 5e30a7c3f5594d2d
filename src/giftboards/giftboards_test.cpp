#include "async/runtime.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "commands/command_table.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "giftboards/board_stream.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_commands.h"
#include "giftboards/giftboards_setup.h"
#include "giftboards/ranking.h"
#include "live_records/zeza_event.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>

namespace trovalen::giftboards {
namespace {

using namespace std::chrono_literals;
using commands::Json;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;
namespace fs = std::filesystem;

std::uint64_t unix_ms(int y, unsigned m, unsigned d, std::chrono::seconds at = 12h) {
  const std::chrono::sys_days day{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>((day + at).time_since_epoch()).count());
}

struct Fixture {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(unix_ms(2026, 3, 11));
  std::shared_ptr<GiftBoardsState> state;
  std::vector<std::string> warnings;

  Fixture() { reload(); }
  void reload() {
    auto loaded = load_gift_boards(dir.path(), clock, clock);
    state = loaded.state;
    warnings = loaded.warnings;
  }
  void gift(const std::string& viewer, std::uint64_t gift_id, std::uint32_t count, std::uint32_t diamonds,
            bool streakable = false, bool finished = true, std::string nick = "") {
    ZezaEvent event;
    event.user = ZezaUser{};
    event.user->id = viewer;
    event.user->nick = nick.empty() ? viewer : nick;
    ZezaEventKind::Gift g;
    g.gift_id = gift_id;
    g.count = count;
    g.diamonds = diamonds;
    g.streakable = streakable;
    g.streak_finished = finished;
    event.kind = g;
    count_zeza_gift(*state, event);
  }
  void chat(const std::string& viewer, std::string text) {
    ZezaEvent event;
    event.user = ZezaUser{};
    event.user->id = viewer;
    event.user->nick = viewer;
    event.kind = ZezaEventKind::Chat{std::move(text)};
    handle_board_commands(*state, event);
  }
  Board add_board(std::uint64_t gift_id, std::string name) {
    BoardsFile file = gift_boards_snapshot(*state);
    file.boards.push_back(normalize_board(Board{"", gift_id, std::move(name), "", false}));
    EXPECT_TRUE(save_gift_boards(*state, file));
    return file.boards.back();
  }
  void settings(Settings s) {
    BoardsFile file = gift_boards_snapshot(*state);
    file.settings = normalize_settings(std::move(s));
    ASSERT_TRUE(save_gift_boards(*state, file));
  }
  std::vector<std::pair<std::string, std::uint64_t>> ranking(const std::string& key) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    const auto view = board_ranking(*state, key);
    for (const RankingRow& row : view->rows) out.emplace_back(row.id, row.count);
    return out;
  }
};

TEST(GiftBoardsStore, DefaultsAndNormalisation) {
  Fixture f;
  EXPECT_TRUE(f.warnings.empty());
  EXPECT_EQ(
      json::to_compact(boards_file_json(gift_boards_snapshot(*f.state))),
      R"({"settings":{"top":3,"sort":"combo","periode":"toujours","from":"","to":"","look":"or","accent":"#f5c542","title":true,"duration_s":12,"viewer_cooldown_s":30},"boards":[]})");
  EXPECT_FALSE(fs::exists(f.dir / "gift-boards.json"));

  auto read = read_settings(*json::parse_strict(
      R"({"top": 0, "accent": "#ABCDEF", "duration_s": 100, "viewer_cooldown_s": 1000, "periode": "perso", "from": "2026-03-10", "to": "2026-03-01", "sort": "coins", "look": {"violet": null}})"));
  ASSERT_TRUE(read) << read.error().to_string();
  const Settings s = normalize_settings(*read);
  EXPECT_EQ(s.top, 1);
  EXPECT_EQ(s.accent, "#abcdef");
  EXPECT_EQ(s.duration_s, 60u);
  EXPECT_EQ(s.viewer_cooldown_s, 600u);
  EXPECT_EQ(s.from, "2026-03-01");
  EXPECT_EQ(s.to, "2026-03-10");
  EXPECT_EQ(s.sort, BoardSort::combo);
  EXPECT_EQ(s.look, BoardLook::gold);
  const Settings broken =
      normalize_settings(Settings{.top = 99, .periode = BoardPeriod::perso, .from = "2026-03-01", .accent = "gold"});
  EXPECT_EQ(broken.top, 50);
  EXPECT_EQ(broken.periode, BoardPeriod::toujours);
  EXPECT_EQ(broken.accent, "#f5c542");
  EXPECT_FALSE(read_settings(*json::parse_strict(R"({"top": 300})")));

  EXPECT_EQ(default_command("Cœur Géant"), "!coeurgeant");
  EXPECT_EQ(default_command("日本"), "!cadeau");
  EXPECT_EQ(normalize_chat_command("  \xEF\xBC\x81rose  ", "!x"), "!rose");
  EXPECT_EQ(normalize_chat_command("deux mots", "!x"), "!x");
  EXPECT_EQ(normalize_chat_command(std::string(21, 'a'), "!x"), "!x");
  const Board b = normalize_board(Board{"ABCDEF12", 5655, "", "", false});
  EXPECT_EQ(b.gift_name, "Cadeau n° 5655");
  EXPECT_EQ(b.command, "!cadeaun5655");
  EXPECT_EQ(b.key.size(), 8u);
  EXPECT_NE(b.key, "ABCDEF12");
}

TEST(GiftBoardsStore, DamagedFileTakesItsBackupAndWritesItBack) {
  Fixture f;
  const Board board = f.add_board(5655, "Rose");
  f.settings(Settings{.top = 5});  // the .bak now holds the board
  write_file(f.dir / "gift-boards.json", "{");
  f.reload();
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0],
            "Classements cadeaux : le fichier gift-boards.json était illisible : sa version précédente a été reprise "
            "(le fichier abîmé est mis de côté).");
  ASSERT_TRUE(gift_board_by_key(*f.state, board.key));
  EXPECT_NE(read_file(f.dir / "gift-boards.json").find(board.key), std::string::npos);
}

// A refused save answered in French but logged nothing: the log did not say which file refused it.
TEST(GiftBoardsStore, ARefusedSaveAnswersInFrenchAndIsLogged) {
  struct Case {
    const char* name;
    bool folder_in_place;
    std::error_code write_error;  // how writing in the data folder fails, if it does
    std::string cause;
  };
  const Case cases[] = {
      {"a folder in its place", true, {}, "un dossier occupe la place du fichier"},
      {"rights refused", false, std::make_error_code(std::errc::permission_denied), "accès refusé"},
      {"a full disk", false, std::make_error_code(std::errc::no_space_on_device), "plus de place sur le disque"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const fs::path path = f.dir / "gift-boards.json";
    if (c.folder_in_place) write_file(path / "notes.txt", "à moi");
    testing::LogCapture logs;
    std::optional<files::WriteFailureForTesting> refused;
    if (c.write_error) refused.emplace(f.dir.path(), c.write_error);
    BoardsFile file = gift_boards_snapshot(*f.state);
    file.boards.push_back(normalize_board(Board{"", 5655, "Rose", "", false}));
    auto saved = save_gift_boards(*f.state, file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Classement des cadeaux non enregistré : " + c.cause);
    EXPECT_TRUE(gift_boards_snapshot(*f.state).boards.empty());
    EXPECT_EQ(logs.find(spdlog::level::warn, "classement des cadeaux non enregistré").size(), 1u);
    EXPECT_EQ(logs.find(spdlog::level::warn,
                        fmt::format("classement des cadeaux non enregistré dans {} : {}", path.string(), c.cause))
                  .size(),
              1u);
  }
}

TEST(GiftBoardsTallies, StreaksDaysRegistryAndExitFlush) {
  Fixture f;
  f.gift("1", 7, 1, 5, true, false);
  f.gift("1", 7, 5, 5, true, false);
  f.gift("1", 7, 12, 5, true, true);
  f.gift("2", 7, 1, 5);
  f.gift("2", 7, 1, 5);
  f.gift("3", 0, 1, 5);
  f.clock->set(unix_ms(2026, 3, 11, 23h + 59min + 59s));
  f.gift("3", 7, 1, UINT32_MAX);
  f.clock->set(unix_ms(2026, 3, 12, 0s));
  f.gift("3", 7, 2, 1);
  f.state->tallies.with([](const TallyState& t) {
    EXPECT_EQ(t.days.at("2026-03-11").gifts.at(7).at("1"), (GiftTotals{12, 60}));
    EXPECT_EQ(t.days.at("2026-03-11").gifts.at(7).at("2"), (GiftTotals{2, 10}));
    EXPECT_EQ(t.days.at("2026-03-11").gifts.at(7).at("3"), (GiftTotals{1, UINT32_MAX}));
    EXPECT_EQ(t.days.at("2026-03-12").gifts.at(7).at("3"), (GiftTotals{2, 2}));
    EXPECT_FALSE(t.days.at("2026-03-11").gifts.contains(0));
  });
  // Nothing is written before a pass; the exit's flush writes what the last seconds counted.
  EXPECT_FALSE(fs::exists(f.dir / "gift-tallies"));
  flush_tallies(*f.state);
  EXPECT_EQ(read_file(f.dir / "gift-tallies" / "days" / "2026-03-12.json"),
            "{\n  \"gifts\": {\n    \"7\": {\n      \"3\": {\n        \"count\": 2,\n        \"coins\": 2\n      }\n   "
            " }\n  }\n}");
  f.reload();
  f.state->tallies.with([](const TallyState& t) {
    EXPECT_EQ(t.days.at("2026-03-11").gifts.at(7).at("1").count, 12u);
    EXPECT_EQ(t.viewers.size(), 3u);
  });

  // At the registry's bound the viewer seen longest ago goes, one per new viewer.
  f.state->tallies.with([](TallyState& t) {
    t.max_viewers = 3;
    note_viewer(t, "4", "quatre", std::nullopt, unix_ms(2026, 3, 13));
    EXPECT_EQ(t.viewers.size(), 3u);
    EXPECT_FALSE(t.viewers.contains("1"));  // "1" and "2" were seen at the same time: the smaller key goes
    note_viewer(t, "2", "", "https://evil.example/a.png", unix_ms(2026, 3, 14));
    EXPECT_EQ(t.viewers.at("2").nick, "2");
    EXPECT_EQ(t.viewers.at("2").avatar, std::nullopt);
  });
}

// The one-pass readers take the object forms the tallies write and leave every other text to the
// long way: what they read must be the long way's result, and the readings must give the long
// way's result or error. `quick` says whether the one-pass reader is meant to take the text.
TEST(GiftBoardsTallies, OnePassReadingGivesTheLongWaysTallyOrLeavesTheText) {
  Tally written;
  written.gifts[7]["1"] = GiftTotals{12, 60};
  written.gifts[7]["\"2\""] = GiftTotals{0, UINT64_MAX};
  written.gifts[5655]["1"] = GiftTotals{1, 1};
  written.gifts[9];
  struct Case {
    std::string name;
    std::string text;
    bool quick;
  };
  // The totals go in their gifts a few dozen at a time: tallies longer than that, one with a
  // viewer given again far from its first.
  const auto many_totals = [](int count, int again_at) {
    std::string text = R"({"gifts": {"7": {)";
    for (int i = 0; i < count; ++i) {
      if (i == count / 2) text += R"(}, "0007": {)";
      text += fmt::format(R"({}"{}": {{"count": {}, "coins": {}}})", i && i != count / 2 ? ", " : "",
                          i == again_at ? 3 : i, i, i * 5);
    }
    return text + "}}}";
  };
  const std::vector<Case> tallies{
      {"a day as written", tally_to_json(written), true},
      {"100 viewers over two spellings of one gift", many_totals(100, -1), true},
      {"a viewer given again 67 later", many_totals(100, 70), false},
      {"an empty tally", "{}", true},
      {"no gifts", R"({"gifts": {}})", true},
      {"an empty gift", R"({"gifts": {"7": {}}})", true},
      {"totals without count or coins", R"({"gifts": {"7": {"1": {}}}})", true},
      {"an escaped viewer key", R"({"gifts": {"7": {"\u0031\n": {"count": 1, "coins": 2}}}})", true},
      {"two spellings of one gift", R"({"gifts": {"7": {"1": {"count": 1}}, "007": {"2": {"count": 2}}}})", true},
      {"two spellings of one gift with one viewer",
       R"({"gifts": {"7": {"1": {"count": 1}}, "007": {"1": {"count": 2}}}})", false},
      {"a gift given twice", R"({"gifts": {"7": {"1": {"count": 1}}, "7": {"2": {"count": 2}}}})", false},
      {"a viewer given twice", R"({"gifts": {"7": {"1": {"count": 1}, "1": {"count": 2}}}})", false},
      {"count given twice", R"({"gifts": {"7": {"1": {"count": 1, "count": 2}}}})", false},
      {"gifts given twice", R"({"gifts": {}, "gifts": {}})", false},
      {"a gift id that is no number", R"({"gifts": {"rose": {}}})", false},
      {"a gift id with a sign", R"({"gifts": {"+7": {}}})", false},
      {"an empty gift id", R"({"gifts": {"": {}}})", false},
      {"a gift id beyond the largest", R"({"gifts": {"18446744073709551616": {}}})", false},
      {"coins at the largest", R"({"gifts": {"7": {"1": {"coins": 18446744073709551615}}}})", true},
      {"coins negative", R"({"gifts": {"7": {"1": {"coins": -1}}}})", false},
      {"coins with a fraction", R"({"gifts": {"7": {"1": {"coins": 1.0}}}})", false},
      {"coins as null", R"({"gifts": {"7": {"1": {"coins": null}}}})", false},
      {"an unknown member of the totals", R"({"gifts": {"7": {"1": {"count": 1, "x": 1}}}})", false},
      {"an unknown member at the top", R"({"gifts": {}, "x": 1})", false},
      {"gifts as null", R"({"gifts": null})", false},
      {"a gift as a number", R"({"gifts": {"7": 5}})", false},
      {"the list form", R"([{"7": {"1": {"count": 1}}}])", false},
      {"a trailing comma", R"({"gifts": {},})", false},
      {"something after the tally", R"({"gifts": {}} 1)", false},
      {"a key that is no UTF-8", "{\"gifts\": {\"7\": {\"\xC3\": {}}}}", false},
      {"a text cut short", R"({"gifts": {"7": {"1": {"count": 1)", false},
  };
  for (const Case& c : tallies) {
    SCOPED_TRACE(c.name);
    const auto quick = read_tally_in_one_pass(c.text);
    const auto long_way = parse_tally_through_document(c.text);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      ASSERT_TRUE(long_way) << long_way.error();
      EXPECT_EQ(*quick, *long_way);
    }
    EXPECT_EQ(parse_tally(c.text), long_way);
  }

  ViewerRegistry registry;
  registry.put("1", ViewerInfo{"Léa \"la\"", "https://p16.tiktokcdn.com/a.jpg", 1'700'000'000'000});
  registry.put("2", ViewerInfo{"", std::nullopt, 0});
  registry.put("k", ViewerInfo{"\t", "", UINT64_MAX});
  // The viewers go in the registry a few dozen at a time: registries longer than that, one with
  // a viewer given again far from its first.
  const auto many = [](int count, int again_at) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
      text += fmt::format(R"({}"{}": {{"nick": "n{}", "avatar": {}, "seen_ms": {}}})", i ? ", " : "",
                          i == again_at ? 3 : i, i, i % 3 ? R"("a")" : "null", i);
    }
    return text + "}";
  };
  const std::vector<Case> registries{
      {"the registry as written", viewers_to_json(registry), true},
      {"a registry of 100 viewers", many(100, -1), true},
      {"a viewer given again 67 later", many(100, 70), false},
      {"an empty registry", "{}", true},
      {"a viewer with nothing", R"({"1": {}})", true},
      {"avatar null", R"({"1": {"nick": "a", "avatar": null, "seen_ms": 5}})", true},
      {"an escaped key", R"({"\u0031": {"nick": "\u00e9"}})", true},
      {"a viewer given twice", R"({"1": {"nick": "a"}, "1": {"nick": "b"}})", false},
      {"a nick given twice", R"({"1": {"nick": "a", "nick": "b"}})", false},
      {"a nick as null", R"({"1": {"nick": null}})", false},
      {"a nick as a number", R"({"1": {"nick": 1}})", false},
      {"seen as null", R"({"1": {"seen_ms": null}})", false},
      {"seen negative", R"({"1": {"seen_ms": -1}})", false},
      {"an unknown member", R"({"1": {"nick": "a", "x": 1}})", false},
      {"a viewer as a list", R"({"1": ["a", null, 5]})", false},
      {"a viewer as a text", R"({"1": "a"})", false},
      {"a list at the top", R"([])", false},
      {"a viewer nested too deep", R"({"1": {"nick": {"a": 1}}})", false},
      {"something after the registry", R"({} {})", false},
  };
  for (const Case& c : registries) {
    SCOPED_TRACE(c.name);
    const auto quick = read_viewers_in_one_pass(c.text);
    const auto long_way = parse_viewers_file_through_document(c.text);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      ASSERT_TRUE(long_way) << long_way.error();
      EXPECT_EQ(*quick, *long_way);
      EXPECT_EQ(viewers_to_json(*quick), viewers_to_json(*long_way));
    }
    EXPECT_EQ(parse_viewers_file(c.text), long_way);
  }
}

TEST(GiftBoardsTallies, UnreadableDayTakesItsBackup) {
  Fixture f;
  const fs::path day = f.dir / "gift-tallies" / "days" / "2026-03-01.json";
  write_file(day, R"({"gifts": {"x": {}}})");
  write_file(jsonfile::json_backup_path(day), R"({"gifts": {"7": {"a": {"count": 3}}}})");
  write_file(f.dir / "gift-tallies" / "days" / "notes.json", "{");
  write_file(f.dir / "gift-tallies" / "days" / "2026-1-05.json", "{");
  f.reload();
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_TRUE(f.warnings[0].starts_with(
      "Classements cadeaux : le fichier gift-tallies/days/2026-03-01.json était illisible : sa version précédente"))
      << f.warnings[0];
  f.state->tallies.with([](const TallyState& t) { EXPECT_EQ(t.days.at("2026-03-01").gifts.at(7).at("a").count, 3u); });
  flush_tallies(*f.state);  // written back in place of the damaged file
  EXPECT_NE(read_file(day).find("\"count\": 3"), std::string::npos);
}

// The writer sleeps while nothing is marked: a gift wakes it, and a write that failed is tried
// again without another gift.
TEST(GiftBoardsTallies, TheWriterWakesForAGiftAndRetriesAFailedWrite) {
  Fixture f;
  async::Runtime runtime;
  async::CancellationToken token;
  runtime.spawn(tally_writer_task(f.state, runtime.blocking_pool(), 5ms, token));
  const fs::path day = f.dir / "gift-tallies" / "days" / "2026-03-11.json";
  fs::create_directories(day / "occupé");  // a folder where the day's file goes: its write fails
  f.gift("1", 7, 3, 5);
  ASSERT_TRUE(trovalen::testing::wait_until([&] {
    return f.state->tallies.with([](const TallyState& t) { return !t.dirty_days.empty(); }) &&
           fs::exists(f.dir / "gift-tallies" / "viewers.json");
  })) << "a pass ran and marked the day again";
  fs::remove_all(day);
  EXPECT_TRUE(trovalen::testing::wait_until([&] {
    return fs::is_regular_file(day) && read_file(day).find("\"count\": 3") != std::string::npos;
  })) << "tried again with no new gift";
  token.cancel();
  runtime.stop_and_join();
}

// A tally taken back from its ".bak" was kept in memory only: a counted day until the next pass,
// the imported tallies for ever, so that the next start found no file and lost them.
TEST(GiftBoardsTallies, TalliesTakenBackFromTheirBackupHadNoFileAtTheNextStart) {
  Fixture f;
  const fs::path base = f.dir / "gift-tallies";
  const std::string tally = R"({"gifts": {"7": {"a": {"count": 3}}}})";
  const std::vector<fs::path> files = {base / "days" / "2026-03-01.json", base / "tik360-days" / "2026-02-01.json",
                                       base / "imported.json"};
  for (const fs::path& file : files) {
    write_file(file, "{");
    write_file(jsonfile::json_backup_path(file), tally);
  }
  f.reload();
  EXPECT_EQ(f.warnings.size(), files.size());
  for (const fs::path& file : files) {
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_NE(read_file(file).find("\"count\": 3"), std::string::npos) << file;
  }
  f.reload();
  EXPECT_TRUE(f.warnings.empty());
  f.state->tallies.with([](const TallyState& t) {
    EXPECT_EQ(t.imported.gifts.at(7).at("a").count, 3u);
    EXPECT_EQ(t.tik360_days.at("2026-02-01").gifts.at(7).at("a").count, 3u);
  });
}

TEST(GiftBoardsRanking, PeriodsOrderAndSources) {
  Fixture f;
  const Board board = f.add_board(7, "Rose");
  f.state->tallies.with([](TallyState& t) {
    add_gift(t, "2026-03-01", 7, "a", 5, 5);
    add_gift(t, "2026-03-02", 7, "b", 4, 9);
    add_gift(t, "2026-03-02", 8, "a", 50, 50);
    add_gift(t, "2026-03-03", 7, "c", 4, 9);
    t.tik360_days["2026-03-02"].gifts[7]["z"] = {100, 100};  // the live counted that day: left out
    t.tik360_days["2026-03-04"].gifts[7]["y"] = {1, 1};
    t.imported.gifts[7]["x"] = {1000, 1000};
    note_viewer(t, "b", "Bob", std::nullopt, 1);
    note_viewer(t, "c", "alice", std::nullopt, 1);
  });
  // Equal counts and coins: "alice" before "Bob" without regard to case.
  EXPECT_EQ(f.ranking(board.key), (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 5}, {"c", 4}, {"b", 4}}));
  f.settings(Settings{.top = 10, .periode = BoardPeriod::perso, .from = "2026-03-02", .to = "2026-03-04"});
  EXPECT_EQ(f.ranking(board.key), (std::vector<std::pair<std::string, std::uint64_t>>{{"c", 4}, {"b", 4}, {"y", 1}}));
  f.state->tallies.with([](TallyState& t) {
    t.tik360_days.clear();
    t.all_time_sums.clear();  // a change by other means than add_gift
  });
  f.settings(Settings{.top = 10});
  EXPECT_EQ(f.ranking(board.key).front(), (std::pair<std::string, std::uint64_t>{"x", 1000}));
  const auto view = board_ranking(*f.state, board.key);
  EXPECT_EQ(view->rows[1].nick, "Spectateur");  // "a" has no registry entry
  EXPECT_FALSE(view->visible);
  EXPECT_FALSE(board_ranking(*f.state, "00000000"));
}

// The all-time sums are kept between rankings: gifts counted since, on a known day or a new
// one, show at once, as adding up every day again would give (saturating); the live's first gift
// of a day TIK360 counted replaces TIK360's day; the sums of gifts no board ranks go.
TEST(GiftBoardsRanking, AllTimeSumsKeptBetweenRankingsFollowTheGifts) {
  Fixture f;
  const Board rose = f.add_board(7, "Rose");
  f.settings(Settings{.top = 10});
  f.state->tallies.with([](TallyState& t) {
    add_gift(t, "2026-03-01", 7, "a", 5, 5);
    add_gift(t, "2026-03-02", 7, "b", 4, 4);
    add_gift(t, "2026-03-02", 9, "c", 1, 1);
    t.tik360_days["2026-03-05"].gifts[7]["t"] = {3, 3};
  });
  const auto fresh_ranking = [&] {
    const auto kept = f.state->tallies.with([](TallyState& t) { return std::exchange(t.all_time_sums, {}); });
    auto rows = f.ranking(rose.key);
    f.state->tallies.with([&](TallyState& t) { t.all_time_sums = kept; });
    return rows;
  };
  using Rows = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(f.ranking(rose.key), (Rows{{"a", 5}, {"b", 4}, {"t", 3}}));
  f.gift("b", 7, 2, 1);  // today, a new day
  f.gift("d", 7, 1, 1);
  f.gift("a", 9, 50, 1);  // another gift
  f.state->tallies.with([](TallyState& t) { add_gift(t, "2026-03-01", 7, "a", 1, UINT64_MAX); });
  EXPECT_EQ(f.ranking(rose.key), (Rows{{"a", 6}, {"b", 6}, {"t", 3}, {"d", 1}}));
  EXPECT_EQ(f.ranking(rose.key), fresh_ranking());
  EXPECT_EQ(board_ranking(*f.state, rose.key)->rows[0].coins, UINT64_MAX);

  f.state->tallies.with([](TallyState& t) { add_gift(t, "2026-03-05", 9, "e", 1, 1); });
  EXPECT_EQ(f.ranking(rose.key), (Rows{{"a", 6}, {"b", 6}, {"d", 1}}));
  EXPECT_EQ(f.ranking(rose.key), fresh_ranking());

  const Board other = f.add_board(9, "Autre");
  EXPECT_EQ(f.ranking(other.key).front(), (std::pair<std::string, std::uint64_t>{"a", 50}));
  BoardsFile file = gift_boards_snapshot(*f.state);
  file.boards.erase(file.boards.begin() + 1);
  ASSERT_TRUE(save_gift_boards(*f.state, file));
  (void)f.ranking(rose.key);
  EXPECT_EQ(f.state->tallies.with([](const TallyState& t) { return t.all_time_sums.size(); }), 1u);
}

TEST(GiftBoardsFeed, CommandsMatchTheFirstWordAndCoolDownPerViewerAndBoard) {
  const struct {
    const char* text;
    bool matches;
  } cases[] = {
      {"!CADEAU et plus", true},
      {"   !cadeau", true},
      {"\xEF\xBC\x81"
       "cadeau",
       true},
      {"!cadéau", true},
      {"ｃａｄｅａｕ", false},
      {"dis !cadeau", false},
      {"!cadeaux", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(chat_matches_command("!cadeau", c.text), c.matches) << c.text;
  EXPECT_TRUE(chat_matches_command("!ｒｏｓｅ", "!rose"));
  EXPECT_FALSE(chat_matches_command("", "!rose"));

  std::map<std::string, RecentKeys> cooldowns;
  EXPECT_TRUE(allow_board_command(cooldowns, "b1", 60'000, "42", 1'000));
  EXPECT_FALSE(allow_board_command(cooldowns, "b1", 60'000, "42", 30'000));
  EXPECT_TRUE(allow_board_command(cooldowns, "b2", 60'000, "42", 30'000));
  EXPECT_FALSE(allow_board_command(cooldowns, "b1", 0, "42", 59'000)) << "an existing cooldown keeps its window";

  Fixture f;
  const Board one = f.add_board(7, "Rose");
  BoardsFile file = gift_boards_snapshot(*f.state);
  file.boards.push_back(normalize_board(Board{"", 8, "Rose bis", one.command, false}));
  ASSERT_TRUE(save_gift_boards(*f.state, file));
  const std::string two = file.boards[1].key;
  const auto until = [&](const std::string& key) {
    return f.state->shown.with([&](auto& shown) { return shown.contains(key) ? shown.at(key) : 0; });
  };
  const std::uint64_t start = f.clock->now_ms();
  f.chat("v1", "!rose");
  EXPECT_EQ(until(one.key), start + 12'000);
  EXPECT_EQ(until(two), start + 12'000);
  f.clock->advance(5'000);
  f.chat("v1", "!rose");  // within the viewer's cooldown: not extended
  EXPECT_EQ(until(one.key), start + 12'000);
  f.chat("v2", "!rose");  // another viewer can
  EXPECT_EQ(until(one.key), start + 17'000);
  EXPECT_TRUE(board_ranking(*f.state, one.key)->visible);
  f.clock->advance(13'000);
  EXPECT_FALSE(board_ranking(*f.state, one.key)->visible);
}

struct GiftBoardCommands : ::testing::Test {
  async::Runtime runtime;
  Fixture f;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  GiftBoardCommands() {
    register_gift_board_commands(table, f.state);
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~GiftBoardCommands() override { runtime.stop_and_join(); }
  commands::CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
  std::vector<std::string> commands_of() {
    std::vector<std::string> out;
    for (const Board& b : gift_boards_snapshot(*f.state).boards) out.push_back(b.command);
    return out;
  }
};

TEST_F(GiftBoardCommands, AddUpdateDeleteShowAndGiftsSeen) {
  EXPECT_EQ(call("gift_boards_add", R"({"giftId": 0, "giftName": "Rose"})").error(), "Cadeau inconnu.");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(call("gift_boards_add", R"({"giftId": 5, "giftName": "Rose"})"));
  EXPECT_EQ(commands_of(), (std::vector<std::string>{"!rose", "!rose2", "!rose3"}));
  ASSERT_TRUE(call("gift_boards_add", R"({"giftId": 6, "giftName": "abcdefghijklmnopqrstuvwxyz"})"));
  ASSERT_TRUE(call("gift_boards_add", R"({"giftId": 6, "giftName": "abcdefghijklmnopqrstuvwxyz"})"));
  EXPECT_EQ(commands_of()[4], "!abcdefghijklmnopq2");

  const std::string key = gift_boards_snapshot(*f.state).boards[0].key;
  ASSERT_TRUE(call(
      "gift_boards_update",
      fmt::format(
          R"({{"board": {{"key": "{}", "gift_id": 99, "gift_name": "Autre", "command": "!fleur", "always": true}}}})",
          key)));
  const Board updated = *gift_board_by_key(*f.state, key);
  EXPECT_EQ(updated, (Board{key, 5, "Rose", "!fleur", true}));
  EXPECT_EQ(call("gift_boards_update", R"({"board": {"key": ""}})").error(), "Ce classement n'existe plus.");
  EXPECT_EQ(json::to_compact(*call("gift_boards_show", fmt::format(R"({{"key": "{}"}})", key))), "null");
  ASSERT_TRUE(call("gift_boards_delete", fmt::format(R"({{"key": "{}"}})", key)));
  EXPECT_EQ(call("gift_boards_delete", fmt::format(R"({{"key": "{}"}})", key)).error(), "Ce classement n'existe plus.");
  EXPECT_FALSE(f.state->shown.with([&](auto& shown) { return shown.contains(key); }));
  EXPECT_EQ(call("gift_boards_show", fmt::format(R"({{"key": "{}"}})", key)).error(), "Ce classement n'existe plus.");

  // Settings are replaced whole; a new cooldown forgets the viewers' commands.
  f.state->triggers.with([](auto& t) { t["x"]; });
  ASSERT_TRUE(call("gift_boards_set_settings", R"({"settings": {"top": 0, "viewer_cooldown_s": 30}})"));
  EXPECT_EQ(f.state->triggers.with([](auto& t) { return t.size(); }), 1u);
  ASSERT_TRUE(call("gift_boards_set_settings", R"({"settings": {"viewer_cooldown_s": 31}})"));
  EXPECT_EQ(f.state->triggers.with([](auto& t) { return t.size(); }), 0u);
  EXPECT_EQ(gift_boards_snapshot(*f.state).settings, (Settings{.viewer_cooldown_s = 31}));

  f.state->tallies.with([](TallyState& t) {
    add_gift(t, "2026-03-01", 9, "a", 3, 3);
    add_gift(t, "2026-03-01", 4, "a", 3, 3);
    add_gift(t, "2026-03-02", 9, "b", 1, 1);
  });
  EXPECT_EQ(json::to_compact(*call("gift_boards_gifts_seen", "{}")), "[[9,4],[4,3]]");
}

TEST_F(GiftBoardCommands, HundredBoardsAtMost) {
  for (int i = 1; i <= 100; ++i)
    ASSERT_TRUE(call("gift_boards_add", fmt::format(R"({{"giftId": {}, "giftName": "g"}})", i)));
  EXPECT_EQ(call("gift_boards_add", R"({"giftId": 1, "giftName": "g"})").error(), "100 classements au plus.");
  EXPECT_EQ(call("gift_boards_add", R"({"giftId": 0, "giftName": "g"})").error(), "Cadeau inconnu.");
  EXPECT_EQ(gift_boards_snapshot(*f.state).boards.size(), 100u);
}

// The stream sends the board at once, again only when it changed, "gone" once deleted; a still
// preview gets one board and ends.
TEST(GiftBoardStreamTurns, BoardOnChangeGoneAfterDeletionAndPreviews) {
  async::Runtime runtime;
  Fixture f;
  const Board board = f.add_board(7, "Rose");
  async::CancellationToken token;
  GiftBoardStream stream(f.state, board.key, false, false, 20ms);
  auto first = runtime.run_blocking(stream.next_event(token));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "board");
  EXPECT_TRUE(first->retry);
  EXPECT_EQ(
      first->data,
      fmt::format(
          R"({{"key":"{}","gift_id":7,"gift_name":"Rose","sort":"combo","periode":"toujours","look":"or","accent":"#f5c542","title":true,"visible":false,"rows":[]}})",
          board.key));
  f.gift("v", 7, 2, 1, false, true, "<img src=x onerror=alert(1)>");
  auto second = runtime.run_blocking(stream.next_event(token));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->retry);
  EXPECT_NE(
      second->data.find(
          R"("rows":[{"rank":1,"id":"v","nick":"<img src=x onerror=alert(1)>","avatar":null,"count":2,"coins":2}])"),
      std::string::npos);
  // Unchanged turns send nothing: the next event is the deletion's.
  BoardsFile file = gift_boards_snapshot(*f.state);
  file.boards.clear();
  ASSERT_TRUE(save_gift_boards(*f.state, file));
  auto gone = runtime.run_blocking(stream.next_event(token));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->name, "gone");
  EXPECT_EQ(gone->data, "{}");
  EXPECT_FALSE(runtime.run_blocking(stream.next_event(token)));

  const Board again = f.add_board(7, "Rose");
  GiftBoardStream frozen(f.state, again.key, true, true, 20ms);
  auto only = runtime.run_blocking(frozen.next_event(token));
  ASSERT_TRUE(only);
  EXPECT_NE(only->data.find(R"("visible":true)"), std::string::npos);
  EXPECT_FALSE(runtime.run_blocking(frozen.next_event(token)));
}

}  // namespace

namespace store_contract_test {

// The boards' file under the store-file contract; a change is a new board, saved.
struct GiftBoardsStoreFile {
  using Store = std::shared_ptr<GiftBoardsState>;
  static fs::path file_name() { return "gift-boards.json"; }
  static std::string sample_text() {
    return R"({"boards": [{"key": "AB12CD34", "gift_id": 5655, "gift_name": "Rose", "command": "", "always": true}]})";
  }
  static Store load(const fs::path& folder) {
    auto clock = std::make_shared<ManualClock>(unix_ms(2026, 3, 11));
    return load_gift_boards(folder, clock, clock).state;
  }
  static bool holds_defaults(const Store& state) { return gift_boards_snapshot(*state).boards.empty(); }
  static bool holds_sample(const Store& state) {
    const BoardsFile file = gift_boards_snapshot(*state);
    return file.boards.size() == 1 && file.boards[0].gift_id == 5655;
  }
  static void change_and_save(Store& state) {
    BoardsFile file = gift_boards_snapshot(*state);
    file.boards.push_back(normalize_board(Board{"", 1, "Autre", "", false}));
    (void)save_gift_boards(*state, std::move(file));
  }
};

// The viewers the tallies remember, under the same contract; a change is a gift counted, then the
// exit's flush.
struct GiftViewersStoreFile {
  using Store = std::shared_ptr<GiftBoardsState>;
  static fs::path file_name() { return fs::path("gift-tallies") / "viewers.json"; }
  static std::string sample_text() { return R"({"7": {"nick": "lea", "avatar": null, "seen_ms": 1773230400000}})"; }
  static Store load(const fs::path& folder) { return GiftBoardsStoreFile::load(folder); }
  static bool holds_defaults(const Store& state) {
    return state->tallies.with([](const TallyState& t) { return t.viewers.empty(); });
  }
  static bool holds_sample(const Store& state) {
    return state->tallies.with([](const TallyState& t) { return t.viewers.size() == 1 && t.viewers.contains("7"); });
  }
  static void change_and_save(Store& state) {
    state->tallies.with([](TallyState& t) { note_viewer(t, "9", "neuf", std::nullopt, unix_ms(2026, 3, 11)); });
    flush_tallies(*state);
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::giftboards

TROVALEN_STORE_FILE_CONTRACT(GiftBoards, trovalen::giftboards::store_contract_test::GiftBoardsStoreFile);
TROVALEN_STORE_FILE_CONTRACT(GiftViewers, trovalen::giftboards::store_contract_test::GiftViewersStoreFile);
