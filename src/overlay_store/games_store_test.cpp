#include "overlay_store/games_store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr char kTimerEntry[] = R"({"kind": "timer", "round": 3})";

TEST(GamesFileReading, RefusesTheWholeTextForFaultsOfTheFileItself) {
  const std::string too_deep = R"({"games": {"a": )" + std::string(126, '[') + std::string(126, ']') + "}}";
  const std::string deep_enough = R"({"games": {"a": )" + std::string(125, '[') + std::string(125, ']') + "}}";
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {" \n\t", false},
      {"[]", false},
      {"\"games\"", false},
      {"null", false},
      {R"({"games": {}} x)", false},
      {R"({"games": {}}{})", false},
      {R"({"games": {}, "games": {}})", false},
      {R"({"games": []})", false},
      {too_deep, false},
      {deep_enough, true},
      {" {\"games\": {}} \r\n", true},
      {"\xEF\xBB\xBF{\"games\": {}}", true},
      {R"({"other": [1, {"x": 2}]})", true},
      {R"({"games": {"a": 1, "a": {"kind": "race"}}, "other": null})", true},
  };
  for (const auto& [text, readable] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    auto parsed = parse_games_file(text);
    EXPECT_EQ(parsed.has_value(), readable) << (parsed ? "" : parsed.error());
  }
  EXPECT_NE(parse_games_file("{\n  \"games\": {} x").error().find("line 2"), std::string::npos)
      << "the error gives the place of the fault";
}

class GamesFileStore : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path path() const { return dir.path() / kGamesFileName; }
  LoadedStateFile<GamesStore> load(std::uint64_t now_ms = 1000) { return load_games(dir.path(), now_ms); }
  static Json games_in(const fs::path& file) { return json::parse_strict(read_file(file))->at("games"); }
};

TEST_F(GamesFileStore, EntriesThatDoNotReadAreLeftOutAndTheLaterOfARepeatedIdCounts) {
  write_file(path(),
             fmt::format(R"({{"games": {{"w": {{"kind": "wheel"}}, "t": {}, "b": {{"kind": "battle", "round": -1}},
      "r": {{"kind": "race", "round": 1}}, "r": {{"kind": "race", "round": 2}}}}, "version": 9}})",
                         kTimerEntry));
  auto loaded = load();
  EXPECT_FALSE(loaded.notice);
  loaded.store->read([](const GameStates& games) {
    EXPECT_EQ(games.size(), 2u);
    ASSERT_TRUE(games.find("t"));
    EXPECT_EQ(std::get<TimerState>(*games.find("t")).round, 3u);
    ASSERT_TRUE(games.find("r"));
    EXPECT_EQ(std::get<RaceState>(*games.find("r")).round, 2u);
  });
  EXPECT_FALSE(loaded.store->changed()) << "loading marks nothing for saving";
}

TEST_F(GamesFileStore, AFileWithoutGamesOrWithOtherMembersOnlyLoadsNoGame) {
  for (const char* text : {"{}", R"({"jars": {"a": {}}})"}) {
    write_file(path(), text);
    auto loaded = load();
    EXPECT_FALSE(loaded.notice) << text;
    EXPECT_EQ(loaded.store->read([](const GameStates& games) { return games.size(); }), 0u) << text;
  }
}

TEST_F(GamesFileStore, ARunningBattleComesBackPausedWithItsTimeLeftAndATimerCountsOnInWallClockTime) {
  auto first = load();
  BattleState battle;
  battle.status = GameStatus::running;
  battle.clock.ends_at_ms = 14'500;
  TimerState timer;
  timer.status = GameStatus::running;
  timer.clock = {20'000, 10'000};
  first.store->change([&](GameStates& games) {
    games.insert_or_assign("b", battle);
    games.insert_or_assign("t", timer);
  });
  ASSERT_TRUE(save_games_file(*first.store, 10'000));
  first.store->read([&](const GameStates& games) { EXPECT_EQ(*games.find("b"), GameState(battle)); });

  const Json stored = games_in(path());
  EXPECT_EQ(json::to_compact(stored.at("b").at("clock")), R"({"ends_at_ms":null,"left_ms":4500})");
  EXPECT_EQ(stored.at("b").at("status"), "paused");
  EXPECT_EQ(stored.at("t").at("status"), "running");
  EXPECT_EQ(stored.at("t").at("clock").at("ends_at_ms"), 20'000);

  auto before_end = load(19'999);
  auto after_end = load(20'000);
  before_end.store->read([](const GameStates& games) {
    auto battle_back = std::get<BattleState>(*games.find("b"));
    EXPECT_EQ(battle_back.status, GameStatus::paused);
    EXPECT_EQ(battle_back.clock, (Countdown{std::nullopt, 4500}));
    EXPECT_EQ(std::get<TimerState>(*games.find("t")).clock.ends_at_ms, 20'000u);
  });
  after_end.store->read([](const GameStates& games) {
    auto timer_back = std::get<TimerState>(*games.find("t"));
    EXPECT_EQ(timer_back.status, GameStatus::running);
    EXPECT_EQ(timer_back.clock, Countdown{});
  });
}

TEST_F(GamesFileStore, IsWrittenWhenChangedOrWhileABattleOrAuctionClockRuns) {
  auto loaded = load();
  GamesStore& store = *loaded.store;
  ASSERT_TRUE(save_games_file(store, 1));
  EXPECT_FALSE(fs::exists(path())) << "nothing changed";

  store.change([](GameStates&) {});
  ASSERT_TRUE(save_games_file(store, 1));
  EXPECT_EQ(read_file(path()), "{\n  \"games\": {}\n}");

  TimerState timer;
  timer.status = GameStatus::running;
  timer.clock.ends_at_ms = 100;
  store.change([&](GameStates& games) { games.insert_or_assign("t", timer); });
  ASSERT_TRUE(save_games_file(store, 1));
  fs::remove(path());
  ASSERT_TRUE(save_games_file(store, 2));
  EXPECT_FALSE(fs::exists(path())) << "a running timer alone is not rewritten";

  AuctionState auction;
  auction.status = GameStatus::running;
  auction.clock.ends_at_ms = 100;
  store.change([&](GameStates& games) { games.insert_or_assign("a", auction); });
  for (std::uint64_t now : {10, 20}) {
    fs::remove(path());
    ASSERT_TRUE(save_games_file(store, now));
    ASSERT_TRUE(fs::exists(path())) << "every save while the auction clock runs";
    EXPECT_EQ(games_in(path()).at("a").at("clock").at("left_ms"), 100 - now);
  }
}

TEST_F(GamesFileStore, AFailedWriteKeepsTheMarkSoTheNextSaveWritesWithoutAnotherChange) {
  auto loaded = load();
  loaded.store->change([](GameStates& games) { games.insert_or_assign("r", RaceState{}); });
  fs::create_directories(path());  // a folder where the file should go
  EXPECT_FALSE(save_games_file(*loaded.store, 1));
  EXPECT_TRUE(loaded.store->changed());
  fs::remove(path());
  ASSERT_TRUE(save_games_file(*loaded.store, 1));
  EXPECT_TRUE(games_in(path()).as_object().contains("r"));
}

TEST_F(GamesFileStore, SavedStatesAreWrittenWithSortedKeysUnderEachId) {
  auto loaded = load();
  loaded.store->change([](GameStates& games) {
    games.insert_or_assign("z", RaceState{});
    games.insert_or_assign("a", ThroneState{});
  });
  ASSERT_TRUE(save_games_file(*loaded.store, 1));
  const Json stored = games_in(path());
  EXPECT_EQ(stored.at("z"), write_game_state(RaceState{}));
  EXPECT_EQ(stored.at("a"), write_game_state(ThroneState{}));
  EXPECT_NE(read_file(path()).find("\n      \"kind\": \"race\",\n"), std::string::npos) << "two-space pretty form";
}

TEST(GamesFileText, IsThePrettyFormOfTheGamesDocumentWithIdsInTheStoresOrder) {
  BattleState battle{.status = GameStatus::running, .scores = {{3, 4}}};
  battle.clock.ends_at_ms = 5000;
  battle.tops.teams[0].entries.push_back({{"v",
                                           "L\xC3\xA9"
                                           "a \"x\"",
                                           std::nullopt},
                                          9,
                                          1});
  TimerState timer{.status = GameStatus::running, .clock = {9000, 0}};
  timer.adds.push_back({1, -5, TimerAddKind::likes, std::nullopt, std::nullopt, 20});
  GameStates games;
  games.insert_or_assign("z-battle", battle);
  games.insert_or_assign("a \"timer\"\n", timer);
  games.insert_or_assign("\xC3\xA9-race", RaceState{});
  games.insert_or_assign("b-throne", ThroneState{});
  games.insert_or_assign("c-auction", AuctionState{.status = GameStatus::running, .clock = {100, 0}});

  for (const GameStates& cases : {GameStates{}, games}) {
    const StoredGames stored = stored_games(cases, 1000);
    boost::json::object document;
    for (const auto& [id, state] : stored) document.emplace(id, write_game_state(state));
    SCOPED_TRACE(cases.size());
    EXPECT_EQ(games_file_text(stored), json::to_pretty(boost::json::object{{"games", std::move(document)}}));
  }
  const StoredGames stored = stored_games(games, 1000);
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[0].first, "z-battle");
  EXPECT_EQ(std::get<BattleState>(stored[0].second).clock, (Countdown{std::nullopt, 4000}))
      << "stored states have their clocks frozen";
  EXPECT_EQ(std::get<TimerState>(stored[1].second).clock, timer.clock) << "a timer goes on running";
}

struct GamesStoreFile {
  using Store = LoadedStateFile<GamesStore>;
  static fs::path file_name() { return std::string(kGamesFileName); }
  static std::string sample_text() { return fmt::format(R"({{"games": {{"t": {}}}}})", kTimerEntry); }
  static Store load(const fs::path& folder) { return load_games(folder, 1); }
  static bool holds_defaults(const Store& store) {
    return store.store->read([](const GameStates& games) { return games.empty(); });
  }
  static bool holds_sample(const Store& store) {
    return store.store->read([](const GameStates& games) {
      return games.size() == 1 && games.find("t") && std::get<TimerState>(*games.find("t")).round == 3;
    });
  }
  static void change_and_save(Store& store) {
    store.store->change([](GameStates& games) { games.insert_or_assign("r", RaceState{}); });
    (void)save_games_file(*store.store, 1);
  }
};

struct GamesStoreFileWithByteOrderMark : GamesStoreFile {
  static std::string sample_text() { return "\xEF\xBB\xBF" + GamesStoreFile::sample_text(); }
};

}  // namespace
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(Games, trovalen::overlay_store::GamesStoreFile);
TROVALEN_STORE_FILE_CONTRACT(GamesWithByteOrderMark, trovalen::overlay_store::GamesStoreFileWithByteOrderMark);
