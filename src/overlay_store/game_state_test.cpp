#include "overlay_store/game_state.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trovalen::overlay_store {
namespace {

Json parsed_game(std::string_view text) {
  auto value = json::parse_strict(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Json();
}

std::expected<GameState, std::string> read_game(std::string_view text) {
  return game_state_from_value(parsed_game(text));
}

TEST(GameStateReading, RefusesWhatIsNoGameOrBreaksAFieldAtAnyDepth) {
  const char* refused[] = {
      R"(["timer"])",
      R"("timer")",
      R"(null)",
      R"({"status": "idle"})",
      R"({"kind": "wheel"})",
      R"({"kind": 3})",
      R"({"kind": "Timer"})",
      R"({"kind": "battle", "scores": [1]})",
      R"({"kind": "battle", "scores": [1, 2, 3]})",
      R"({"kind": "battle", "tops": [{"entries": []}]})",
      R"({"kind": "battle", "winner": "team"})",
      R"({"kind": "battle", "winner": {"team": -1}})",
      R"({"kind": "battle", "winner": {}})",
      R"({"kind": "race", "round": 4294967296})",
      R"({"kind": "race", "round": -1})",
      R"({"kind": "race", "round": 1.5})",
      R"({"kind": "race", "round": "1"})",
      R"({"kind": "race", "status": "Running"})",
      R"({"kind": "race", "status": null})",
      R"({"kind": "race", "tally": {"entries": [{"viewer": {"id": "a", "nick": "A"}, "total": 1}]}})",
      R"({"kind": "race", "winner": {"id": "a"}})",
      R"({"kind": "timer", "adds": [{"seq": 1, "ms": 5, "what": "gift"}]})",
      R"({"kind": "timer", "adds": [{"seq": 1, "ms": 5, "what": "bits", "count": 1}]})",
      R"({"kind": "timer", "adds": [{"seq": 1, "ms": 5, "what": "gift", "count": 1, "gift": {"id": 1, "name": "Rose"}}]})",
      R"({"kind": "timer", "adds": [{"seq": 1, "ms": 9223372036854775808, "what": "manual", "count": 0}]})",
      R"({"kind": "timer", "clock": {"left_ms": -1}})",
      R"({"kind": "timer", "ended": 0})",
      R"({"kind": "auction", "winner": [{"id": "a", "nick": "A"}]})",
      R"({"kind": "auction", "winner": {"viewer": {"id": "a", "nick": "A"}, "amount": 1}})",
      R"({"kind": "throne", "announce": {"seq": 1, "until_ms": 5}})",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_game(text));
  }
}

TEST(GameStateReading, FillsDefaultsSkipsUnknownKeysAndReadsEveryOutcomeForm) {
  auto timer = read_game(R"({"kind": "timer"})");
  ASSERT_TRUE(timer);
  EXPECT_EQ(*timer, GameState(TimerState{}));

  auto battle = read_game(R"({"kind": "battle", "scores": [3, 4]})");
  ASSERT_TRUE(battle);
  EXPECT_EQ(std::get<BattleState>(*battle).scores.teams, (std::array<std::uint64_t, 2>{3, 4}));
  EXPECT_EQ(std::get<BattleState>(*battle).tops, TeamPair<Tally>{});

  auto throne = read_game(R"({"kind": "throne", "crown": {"gold": true}, "reigns": 4294967295})");
  ASSERT_TRUE(throne);
  EXPECT_EQ(std::get<ThroneState>(*throne).reigns, 4294967295u);
  EXPECT_FALSE(write_game_state(*throne).as_object().contains("crown")) << "an unknown key is not written again";

  const std::pair<const char*, std::optional<BattleWinner>> winners[] = {
      {R"("tie")", BattleWinner::tie()},
      {R"({"team": 1})", BattleWinner::won_by(1)},
      {R"({"team": 7})", BattleWinner::won_by(7)},
      {"null", std::nullopt},
  };
  for (const auto& [winner, expected] : winners) {
    SCOPED_TRACE(winner);
    auto read = read_game(std::string(R"({"kind": "battle", "winner": )") + winner + "}");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(std::get<BattleState>(*read).winner, expected);
  }

  auto auction = read_game(R"({"kind": "auction", "winner": [{"id": "a", "nick": "Ann"}, 120]})");
  ASSERT_TRUE(auction) << auction.error();
  EXPECT_EQ(std::get<AuctionState>(*auction).winner, (AuctionWinner{{"a", "Ann", std::nullopt}, 120}));

  auto add = read_game(R"({"kind": "timer", "adds": [{"seq": 2, "ms": -3000, "what": "manual", "count": 1}]})");
  ASSERT_TRUE(add) << add.error();
  const TimerAdd expected_add{2, -3000, TimerAddKind::manual, std::nullopt, std::nullopt, 1};
  EXPECT_EQ(std::get<TimerState>(*add).adds, std::vector<TimerAdd>{expected_add});

  auto king = read_game(R"({"kind": "throne", "status": "idle", "status": "running"})");
  ASSERT_TRUE(king);
  EXPECT_EQ(std::get<ThroneState>(*king).status, GameStatus::running) << "the last of a repeated key counts";
}

TEST(GameStateWriting, GivesEveryFieldWithKeysInByteOrderAtEveryLevel) {
  TimerState timer;
  timer.status = GameStatus::running;
  timer.clock = {90'000, 60'000};
  timer.adds.push_back({1, 5000, TimerAddKind::gift, Viewer{"v1", "Léa", std::nullopt}, GiftRef{5655, "Rose", 1}, 5});
  timer.next_seq = 1;
  timer.round = 2;
  const std::string golden =
      R"({"added_ms":0,"adds":[{"count":5,"gift":{"diamonds":1,"id":5655,"name":"Rose"},"ms":5000,"seq":1,)"
      R"("viewer":{"avatar":null,"id":"v1","nick":"Léa"},"what":"gift"}],"clock":{"ends_at_ms":90000,"left_ms":60000},)"
      R"("end_requested":false,"ended":false,"kind":"timer","likes_carry":0,"next_seq":1,"paused_by_zeza":false,)"
      R"("peak_ms":0,"round":2,"status":"running"})";
  EXPECT_EQ(json::to_compact(write_game_state(timer)), golden);

  ThroneState throne;
  throne.announce = Announce{3, {"n", "New", "https://a/n.png"}, std::nullopt, 10};
  EXPECT_EQ(json::to_compact(write_game_state(throne).at("announce")),
            R"({"new":{"avatar":"https://a/n.png","id":"n","nick":"New"},"old":null,"seq":3,"until_ms":10})");

  BattleState battle;
  battle.winner = BattleWinner::won_by(1);
  EXPECT_EQ(json::to_compact(write_game_state(battle)),
            R"({"clock":{"ends_at_ms":null,"left_ms":0},"kind":"battle","restart_at_ms":null,"round":0,)"
            R"("scores":[0,0],"status":"idle","tops":[{"entries":[]},{"entries":[]}],"winner":{"team":1}})");
}

TEST(GameStateWriting, EveryGameReadsBackAsItWasWritten) {
  ThroneState throne;
  throne.status = GameStatus::running;
  throne.tally.entries.push_back({{"a", "A", std::nullopt}, 10, 5});
  throne.king = Viewer{"a", "A", std::nullopt};
  throne.announce = Announce{1, {"a", "A", std::nullopt}, Viewer{"b", "B", "x"}, 99};
  throne.last_rule_ms = 4;
  BattleState battle;
  battle.scores.teams = {5, 6};
  battle.tops.teams[1].entries.push_back({{"c", "C", std::nullopt}, 6, 7});
  battle.winner = BattleWinner::tie();
  battle.restart_at_ms = 8;
  RaceState race;
  race.winner = Viewer{"r", "R", std::nullopt};
  race.round = 3;
  AuctionState auction;
  auction.winner = AuctionWinner{{"w", "W", std::nullopt}, 120};
  auction.ended = true;
  auction.extended_ms = 30'000;
  TimerState timer;
  timer.adds.push_back({1, -5, TimerAddKind::likes, std::nullopt, std::nullopt, 20});
  timer.end_requested = true;
  timer.paused_by_zeza = true;
  for (const GameState& state :
       {GameState(throne), GameState(battle), GameState(race), GameState(auction), GameState(timer)}) {
    SCOPED_TRACE(game_kind_name(state));
    auto again = game_state_from_value(write_game_state(state));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, state);
  }
}

// Game states of every kind, from empty to full, with texts that need escapes, text beyond ASCII
// and the largest numbers each field holds.
std::vector<GameState> states_to_write() {
  constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  const Viewer plain{"v1", "Viewer", std::nullopt};
  const Viewer escaped{"id \"q\" \\ /", "tab\tline\nret\r\x01\x1f\x7f", "https://a/b.png?x=\"1\""};
  const Viewer unicode{"\xC3\xA9t\xC3\xA9",
                       "L\xC3\xA9"
                       "a \xF0\x9F\x8E\x89 \xE2\x80\xA8",
                       std::string()};
  Tally full;
  for (std::uint64_t i = 0; i < 40; ++i) {
    full.entries.push_back({{"v" + std::to_string(i), "Viewer " + std::to_string(i), std::nullopt}, i * 1000, i});
  }
  full.entries.push_back({escaped, kMax64, kMax64});
  full.entries.push_back({unicode, 0, 0});

  ThroneState throne{.status = GameStatus::running, .tally = full, .king = escaped, .since_ms = kMax64};
  throne.announce = Announce{kMax64, unicode, plain, 12};
  throne.last_rule_ms = 0;
  throne.reigns = kMax32;
  throne.announce_seq = 7;
  ThroneState throne_no_old_king{.status = GameStatus::finished};
  throne_no_old_king.announce = Announce{1, plain, std::nullopt, 0};

  BattleState battle{.status = GameStatus::paused, .scores = {{kMax64, 0}}, .tops = {{full, Tally{}}}};
  battle.clock = {std::nullopt, 1};
  battle.winner = BattleWinner::won_by(kMax64);
  battle.restart_at_ms = kMax64;
  battle.round = kMax32;
  BattleState running_battle{.status = GameStatus::running, .tops = {{Tally{}, full}}};
  running_battle.clock.ends_at_ms = 180'000;
  BattleState tied_battle{.status = GameStatus::finished, .winner = BattleWinner::tie()};

  RaceState race{.status = GameStatus::finished, .tally = full, .winner = unicode, .restart_at_ms = 5, .round = 3};
  AuctionState auction{.status = GameStatus::finished, .tally = full, .extended_ms = 30'000};
  auction.winner = AuctionWinner{escaped, kMax64};
  auction.ended = true;
  AuctionState running_auction{.status = GameStatus::running, .clock = {60'000, 0}};

  TimerState timer{.status = GameStatus::running, .clock = {kMax64, kMax64}, .peak_ms = 1, .added_ms = 2};
  timer.likes_carry = 3;
  const TimerAddKind kinds[] = {TimerAddKind::gift,      TimerAddKind::follow, TimerAddKind::share,
                                TimerAddKind::subscribe, TimerAddKind::likes,  TimerAddKind::manual};
  std::int64_t ms = std::numeric_limits<std::int64_t>::min();
  for (const TimerAddKind what : kinds) {
    TimerAdd add{timer.next_seq++, ms, what, std::nullopt, std::nullopt, kMax32};
    if (what != TimerAddKind::manual) add.viewer = escaped;
    if (what == TimerAddKind::gift) add.gift = GiftRef{kMax64, std::string("Rose \"d\xC3\xA9lice\"\0!", 16), kMax32};
    timer.adds.push_back(add);
    ms = ms == std::numeric_limits<std::int64_t>::min() ? -1 : std::numeric_limits<std::int64_t>::max();
  }
  timer.ended = true;
  timer.round = kMax32;
  timer.end_requested = true;
  timer.paused_by_zeza = true;

  return {ThroneState{}, BattleState{},  RaceState{}, AuctionState{}, TimerState{}, throne,          throne_no_old_king,
          battle,        running_battle, tied_battle, race,           auction,      running_auction, timer};
}

TEST(GameStateWriting, TheDirectTextIsThePrettyFormOfTheDocument) {
  for (const GameState& state : states_to_write()) {
    SCOPED_TRACE(json::to_compact(write_game_state(state)).substr(0, 200));
    std::string text;
    json::Writer out(text, json::Writer::Form::pretty);
    write_game_state(out, state);
    EXPECT_EQ(text, json::to_pretty(write_game_state(state)));
  }
}

TEST(GameStateSaving, FreezesOnlyRunningBattleAndAuctionClocks) {
  BattleState battle;
  battle.status = GameStatus::running;
  battle.clock.ends_at_ms = 14'500;
  auto stored = std::get<BattleState>(stored_game_state(battle, 10'000));
  EXPECT_EQ(stored.status, GameStatus::paused);
  EXPECT_EQ(stored.clock, (Countdown{std::nullopt, 4500}));

  auto overdue = std::get<BattleState>(stored_game_state(battle, 20'000));
  EXPECT_EQ(overdue.clock, (Countdown{std::nullopt, 1})) << "a frozen clock never looks not started";

  AuctionState auction;
  auction.status = GameStatus::paused;
  auction.clock.ends_at_ms = 11'000;
  auto held = std::get<AuctionState>(stored_game_state(auction, 10'000));
  EXPECT_EQ(held.status, GameStatus::paused);
  EXPECT_EQ(held.clock, (Countdown{std::nullopt, 1000}));

  TimerState timer;
  timer.status = GameStatus::running;
  timer.clock.ends_at_ms = 14'500;
  EXPECT_EQ(stored_game_state(timer, 10'000), GameState(timer)) << "a timer counts on in wall-clock time";
  EXPECT_FALSE(has_running_game_clock(timer));
  EXPECT_TRUE(has_running_game_clock(battle));
}

TEST(GameStatesAfterRestart, AreMadeFitForTheNewRun) {
  const std::uint64_t now = 50'000;
  struct Case {
    const char* name;
    GameState stored;
    GameState expected;
  };
  ThroneState announcing;
  announcing.announce = Announce{2, {"a", "A", std::nullopt}, std::nullopt, 60'000};
  announcing.announce_seq = 2;
  ThroneState announced = announcing;
  announced.announce.reset();

  BattleState running_battle;
  running_battle.status = GameStatus::running;
  running_battle.clock = {70'000, 4500};
  running_battle.restart_at_ms = 80'000;
  BattleState paused_battle;
  paused_battle.status = GameStatus::paused;
  paused_battle.clock = {std::nullopt, 4500};

  BattleState finished_battle;
  finished_battle.status = GameStatus::finished;
  finished_battle.restart_at_ms = 55'000;
  BattleState finished_no_restart = finished_battle;
  finished_no_restart.restart_at_ms.reset();

  AuctionState running_auction;
  running_auction.status = GameStatus::running;
  running_auction.clock = {40'000, 2000};
  AuctionState paused_auction = running_auction;
  paused_auction.status = GameStatus::paused;
  paused_auction.clock.ends_at_ms.reset();

  RaceState race;
  race.status = GameStatus::finished;
  race.restart_at_ms = 10;

  TimerState ran_out;
  ran_out.status = GameStatus::running;
  ran_out.clock = {now - 1, 30'000};
  TimerState ran_out_after = ran_out;
  ran_out_after.clock = {};
  TimerState ended = ran_out;
  ended.end_requested = true;
  TimerState ended_after = ended;
  ended_after.clock = {};
  ended_after.status = GameStatus::finished;
  ended_after.ended = true;
  TimerState ahead = ran_out;
  ahead.clock.ends_at_ms = now + 1;
  TimerState at_end = ran_out;
  at_end.clock.ends_at_ms = now;
  TimerState paused_timer = ran_out;
  paused_timer.status = GameStatus::paused;

  const Case cases[] = {
      {"throne loses its announcement", announcing, announced},
      {"running battle paused, restart dropped", running_battle, paused_battle},
      {"finished battle loses its restart", finished_battle, finished_no_restart},
      {"running auction paused", running_auction, paused_auction},
      {"race unchanged", race, race},
      {"timer that ran out", ran_out, ran_out_after},
      {"timer whose end was asked", ended, ended_after},
      {"timer still ahead", ahead, ahead},
      {"timer ending right now", at_end, ran_out_after},
      {"paused timer unchanged", paused_timer, paused_timer},
  };
  for (const auto& [name, stored, expected] : cases) {
    SCOPED_TRACE(name);
    GameState state = stored;
    prepare_loaded_game_state(state, now);
    EXPECT_EQ(state, expected);
  }
}

}  // namespace
}  // namespace trovalen::overlay_store
