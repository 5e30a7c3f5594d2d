#include "engine/rules_engine.h"

#include "engine/internal/test_rules.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::engine {
namespace {

using internal::chat_event;
using internal::count_mode;
using internal::event_of;
using internal::follow_event;
using internal::like_event;
using internal::plain_gift;
using internal::streak_update;
using internal::test_rule;
using presets::CountMode;
using presets::Rule;
using presets::RuleOptions;

constexpr std::uint64_t kStart = 1'700'000'000'000;

// (rule that fired, count) for each match, in order.
using Fired = std::vector<std::pair<std::string, std::uint32_t>>;

Fired fired_of(const std::vector<RuleMatch>& matches) {
  Fired fired;
  for (const RuleMatch& match : matches) fired.emplace_back(match.action.action_id, match.count);
  return fired;
}

// One event of a script: when it happens (ms after the start), its group, what must fire.
struct Step {
  std::uint64_t at_ms = 0;
  ZezaEvent event;
  Fired expected;
  std::uint64_t group = 0;
};

struct EngineTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  RulesEngine engine{clock};

  Fired fire(const ZezaEvent& event, std::uint64_t group = 0) { return fired_of(engine.evaluate_rules(event, group)); }

  void run(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      clock->set(kStart + steps[i].at_ms);
      EXPECT_EQ(fire(steps[i].event, steps[i].group), steps[i].expected);
    }
  }
};

// ---- Gift streaks ------------------------------------------------------------------------------

struct StreakCase {
  std::string name;
  std::vector<Step> steps;
};

TEST_F(EngineTest, StreaksTurnRunningCountsIntoNewUnitsPerRuleCountMode) {
  const std::vector<StreakCase> cases = {
      {"counts 1, 2, 3, 5 then the finish at 5",
       {{0, streak_update(1), {{"repeat", 1}, {"scale", 1}, {"once", 1}}},
        {100, streak_update(2), {{"repeat", 1}, {"scale", 1}}},
        {200, streak_update(3), {{"repeat", 1}, {"scale", 1}}},
        {300, streak_update(5), {{"repeat", 2}, {"scale", 2}}},
        {400, streak_update(5, true), {}}}},
      {"only the finishing update", {{0, streak_update(4, true), {{"repeat", 4}, {"scale", 4}, {"once", 1}}}}},
      {"an update older than the last is ignored and the memory stays",
       {{0, streak_update(3), {{"repeat", 3}, {"scale", 3}, {"once", 1}}},
        {100, streak_update(2), {}},
        {200, streak_update(4), {{"repeat", 1}, {"scale", 1}}}}},
      {"a count of 1 after 2 or more starts a new streak",
       {{0, streak_update(3), {{"repeat", 3}, {"scale", 3}, {"once", 1}}},
        {100, streak_update(1), {{"repeat", 1}, {"scale", 1}, {"once", 1}}},
        {200, streak_update(2), {{"repeat", 1}, {"scale", 1}}}}},
      {"59999 ms later the streak runs on, 60000 ms later it is a new one",
       {{0, streak_update(1), {{"repeat", 1}, {"scale", 1}, {"once", 1}}},
        {59'999, streak_update(2), {{"repeat", 1}, {"scale", 1}}},
        {119'999, streak_update(3), {{"repeat", 3}, {"scale", 3}, {"once", 1}}}}},
      {"two viewers, and two groups of one viewer, streak apart",
       {{0, streak_update(2, false, "1"), {{"repeat", 2}, {"scale", 2}, {"once", 1}}},
        {10, streak_update(2, false, "2"), {{"repeat", 2}, {"scale", 2}, {"once", 1}}},
        {20, streak_update(2, false, "1"), {{"repeat", 2}, {"scale", 2}, {"once", 1}}, 7},
        {30, streak_update(3, false, "1"), {{"repeat", 1}, {"scale", 1}}},
        {40, streak_update(3, false, "2"), {{"repeat", 1}, {"scale", 1}}}}},
      {"the same viewer's other gift streaks apart",
       {{0, streak_update(2, false, "1", 5655), {{"repeat", 2}, {"scale", 2}, {"once", 1}}},
        {10, streak_update(2, false, "1", 6), {{"repeat", 2}, {"once", 1}}},
        {20, streak_update(3, false, "1", 5655), {{"repeat", 1}, {"scale", 1}}}}},
      {"a finished streak leaves nothing behind",
       {{0, streak_update(2), {{"repeat", 2}, {"scale", 2}, {"once", 1}}},
        {10, streak_update(2, true), {}},
        {20, streak_update(2), {{"repeat", 2}, {"scale", 2}, {"once", 1}}}}},
  };
  for (const StreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    RulesEngine fresh(clock);
    engine = std::move(fresh);
    engine.reload_rules({test_rule("repeat", presets::GiftAny{}, count_mode(CountMode::repeat)),
                         test_rule("scale", presets::GiftExact{5655, std::nullopt}, count_mode(CountMode::scale)),
                         test_rule("once", presets::GiftAny{}, count_mode(CountMode::once))});
    run(c.steps);
  }
}

TEST_F(EngineTest, GiftsThatAreNotStreakedFireOnlyWhenFinishedWithTheirCount) {
  engine.reload_rules({test_rule("repeat", presets::GiftAny{}),
                       test_rule("scale", presets::GiftAny{}, count_mode(CountMode::scale)),
                       test_rule("once", presets::GiftAny{}, count_mode(CountMode::once))});
  EXPECT_EQ(fire(plain_gift(1, "Lion", 29'999, 3, false)), Fired{});
  EXPECT_FALSE(engine.last_streak_tracked());
  EXPECT_EQ(fire(plain_gift(1, "Lion", 29'999, 3, true)), (Fired{{"repeat", 3}, {"scale", 3}, {"once", 1}}));
  // A count of 0 still carries one unit.
  EXPECT_EQ(fire(plain_gift(1, "Lion", 29'999, 0, true)), (Fired{{"repeat", 1}, {"scale", 1}, {"once", 1}}));
}

TEST_F(EngineTest, StreakFactsTellTheNewUnitsOfEachUpdate) {
  engine.reload_rules({});
  const std::vector<std::pair<ZezaEvent, std::uint32_t>> updates = {
      {streak_update(1), 1}, {streak_update(4), 3}, {streak_update(4), 0}, {streak_update(6, true), 2}};
  for (const auto& [event, delta] : updates) {
    (void)engine.evaluate_rules(event, 0);
    EXPECT_TRUE(engine.last_streak_tracked());
    EXPECT_EQ(engine.last_streak_delta(), delta);
  }
  (void)engine.evaluate_rules(follow_event("1"), 0);
  EXPECT_FALSE(engine.last_streak_tracked());
}

TEST_F(EngineTest, CooldownAtAStreaksStartDecidesForTheWholeStreak) {
  RuleOptions rests;
  rests.cooldown_ms = 1'000;
  engine.reload_rules({test_rule("rest", presets::GiftAny{}, rests)});
  run({// Another viewer's gift starts the cooldown.
       {0, streak_update(1, true, "2"), {{"rest", 1}}},
       // This streak starts inside the cooldown: silent to its end, even once the cooldown ran out.
       {500, streak_update(1), {}},
       {1'500, streak_update(2), {}},
       {1'600, streak_update(3, true), {}},
       // A new streak after the cooldown fires, and keeps firing although each update falls in
       // the cooldown that its own first update started.
       {3'000, streak_update(1), {{"rest", 1}}},
       {3'100, streak_update(3), {{"rest", 2}}},
       {3'200, streak_update(4, true), {{"rest", 1}}}});
}

TEST_F(EngineTest, FullStreakTableMakesRoomByDroppingTheOldestStreak) {
  engine.reload_rules({test_rule("repeat", presets::GiftAny{})});
  // 1024 open streaks, the first the oldest.
  for (int viewer = 0; viewer < 1024; ++viewer) {
    clock->set(kStart + static_cast<std::uint64_t>(viewer));
    ASSERT_EQ(fire(streak_update(1, false, std::to_string(viewer))), (Fired{{"repeat", 1}}));
  }
  // Updates to a streak that is already there make no room.
  clock->set(kStart + 2'000);
  EXPECT_EQ(fire(streak_update(2, false, "1")), (Fired{{"repeat", 1}}));
  // A 1025th streak pushes out viewer 0's, whose next update starts afresh with its full count.
  EXPECT_EQ(fire(streak_update(1, false, "new")), (Fired{{"repeat", 1}}));
  EXPECT_EQ(fire(streak_update(2, false, "2")), (Fired{{"repeat", 1}}));
  EXPECT_EQ(fire(streak_update(2, false, "0")), (Fired{{"repeat", 2}}));
}

// ---- Sounds ------------------------------------------------------------------------------------

std::vector<std::pair<std::size_t, std::size_t>> sound_ranges(const std::vector<PendingSound>& sounds) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const PendingSound& sound : sounds) ranges.emplace_back(sound.first, sound.end);
  return ranges;
}

TEST_F(EngineTest, SoundsGoWithGiftExactAndFollowRulesAtTheirMatches) {
  presets::RuleSound ding{"s-ding.mp3", 0, std::nullopt, 80};
  Rule once = test_rule("once", presets::GiftExact{std::nullopt, "rose"}, count_mode(CountMode::once));
  once.sound = ding;
  once.actions.push_back(ActionRef{"jeu", "once-second", nullptr});
  Rule any = test_rule("any", presets::GiftAny{});
  any.sound = ding;
  Rule follow = test_rule("follow", presets::Follow{});
  follow.sound = ding;
  engine.reload_rules({any, once, follow});

  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  struct SoundStep {
    ZezaEvent event;
    Fired fired;
    Ranges sounds;
  };
  const std::vector<SoundStep> steps = {
      // The once rule's two actions follow the gift_any match: its sound covers both.
      {streak_update(1), {{"any", 1}, {"once", 1}, {"once-second", 1}}, {{1, 3}}},
      // Later updates: no match of the once rule, but its sound again, with an empty range.
      {streak_update(2), {{"any", 1}}, {{1, 1}}},
      {streak_update(3), {{"any", 1}}, {{1, 1}}},
      // The finishing update brings nothing new: no match and no sound.
      {streak_update(3, true), {}, {}},
      {follow_event("1"), {{"follow", 1}}, {{0, 1}}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(fire(steps[i].event), steps[i].fired);
    EXPECT_EQ(sound_ranges(engine.pending_sounds()), steps[i].sounds);
  }
  const std::vector<PendingSound> taken = engine.take_pending_sounds();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].sound, ding);
  EXPECT_TRUE(engine.pending_sounds().empty());
}

TEST_F(EngineTest, EachEvaluationStartsWithNoPendingSound) {
  Rule follow = test_rule("follow", presets::Follow{});
  follow.sound = presets::RuleSound{"s-ding.mp3"};
  engine.reload_rules({follow});
  (void)engine.evaluate_rules(follow_event("1"), 0);
  ASSERT_EQ(engine.pending_sounds().size(), 1u);
  (void)engine.evaluate_rules(chat_event("!bonjour"), 0);
  EXPECT_TRUE(engine.pending_sounds().empty());
}

// ---- Likes -------------------------------------------------------------------------------------

TEST_F(EngineTest, LikeThresholdsFireWhenTheTotalEntersAHigherMultiple) {
  engine.reload_rules({test_rule("likes", presets::LikeThreshold{100})});
  run({{0, like_event(5, 150), {}},  // the starting point, bucket 1
       {1, like_event(5, 180), {}},  // same bucket
       {2, like_event(5, 260), {{"likes", 1}}},
       {3, like_event(5, 420), {{"likes", 1}}},  // two multiples at once fire once
       {4, like_event(5, 400), {}},              // a small step back is ignored
       {5, like_event(5, 430), {}},
       {6, like_event(5, 100), {}},  // below half: a new starting point
       {7, like_event(5, 210), {{"likes", 1}}}});
}

TEST_F(EngineTest, LikesWithoutRoomTotalsAreSummedUntilATotalArrives) {
  engine.reload_rules({test_rule("likes", presets::LikeThreshold{10}), test_rule("never", presets::LikeThreshold{0})});
  run({{0, like_event(4, 0), {}},               // sum 4: the starting point
       {1, like_event(4, 0), {}},               // 8
       {2, like_event(4, 0), {{"likes", 1}}},   // 12
       {3, like_event(10, 0), {{"likes", 1}}},  // 22
       {4, like_event(1, 35), {{"likes", 1}}},  // a room total takes over
       // From now on events without a total stand for 0 and fire nothing.
       {5, like_event(100, 0), {}},
       {6, like_event(1, 41), {{"likes", 1}}}});
  // A new live sums again from 0.
  engine.reset_zeza_state("streamer");
  run({{10, like_event(5, 0), {}}, {11, like_event(6, 0), {{"likes", 1}}}});
}

// ---- Chat commands -----------------------------------------------------------------------------

TEST_F(EngineTest, ChatPatternsMatchAnywhereWithUnicodeClassesAndTheNfkcForm) {
  engine.reload_rules({test_rule("jump", presets::CommentCommand{"(?i)^\\s*!jump(\\s|$)"}),
                       test_rule("word", presets::CommentCommand{"^!caf\\w$"}),
                       test_rule("inside", presets::CommentCommand{"go"})});
  const std::vector<std::pair<std::string, Fired>> cases = {
      {"!jump", {{"jump", 1}}},
      {"  !JUMP now", {{"jump", 1}}},
      {"!jumping", {}},
      // Full-width exclamation mark and letters read as their plain forms.
      {"\xEF\xBC\x81\xEF\xBD\x8A\xEF\xBD\x95\xEF\xBD\x8D\xEF\xBD\x90", {{"jump", 1}}},
      // \w knows accented letters.
      {"!caf\xC3\xA9", {{"word", 1}}},
      {"let's go", {{"inside", 1}}},
      // A byte that is not UTF-8 breaks nothing: the normal form reads it as a replacement character.
      {"!jump \xFF", {{"jump", 1}}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    clock->advance(2'000);
    EXPECT_EQ(fire(chat_event(text)), expected);
  }
  EXPECT_EQ(fire(follow_event("1")), Fired{});
}

TEST_F(EngineTest, ChatRuleFiresAtMostTenTimesPerSecond) {
  engine.reload_rules({test_rule("hi", presets::CommentCommand{"^!hi"})});
  int fired = 0;
  for (int i = 0; i < 12; ++i) {
    clock->set(kStart + static_cast<std::uint64_t>(i) * 50);
    fired += static_cast<int>(fire(chat_event("!hi")).size());
  }
  EXPECT_EQ(fired, 10);
  // 1000 ms after the first firing, its place in the window is free again.
  clock->set(kStart + 999);
  EXPECT_EQ(fire(chat_event("!hi")), Fired{});
  clock->set(kStart + 1'000);
  EXPECT_EQ(fire(chat_event("!hi")), (Fired{{"hi", 1}}));
}

TEST_F(EngineTest, RunawayChatPatternStopsAtItsLimitInsteadOfStallingTheLive) {
  // Nested repetition against a long text that almost matches backtracks exponentially.
  engine.reload_rules(
      {test_rule("runaway", presets::CommentCommand{"^(a+)+$"}), test_rule("plain", presets::CommentCommand{"^a"})});
  EXPECT_EQ(fire(chat_event(std::string(40, 'a') + "!")), (Fired{{"plain", 1}}));
  clock->advance(10);
  EXPECT_EQ(fire(chat_event("aaa")), (Fired{{"runaway", 1}, {"plain", 1}}));
}

TEST_F(EngineTest, ChatPatternThatDoesNotCompileIsLoggedOnceAndNeverFires) {
  testing::LogCapture logs;
  Rule broken = test_rule("cmd", presets::CommentCommand{"!(jump"});
  broken.name = "Saut \"haut\"\n";
  Rule other = test_rule("other", presets::CommentCommand{"jump"});
  engine.reload_rules({broken, other});
  const auto warnings = logs.find(spdlog::level::warn, "invalid chat pattern");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].target, "trovalen_app::engine");
  // Name and pattern quoted with escapes (a line break in a name cannot split the log line),
  // then the compiler's own message.
  EXPECT_EQ(warnings[0].message,
            "rule \"Saut \\\"haut\\\"\\n\": invalid chat pattern \"!(jump\", it never matches: "
            "missing closing parenthesis");
  EXPECT_EQ(fire(chat_event("!(jump")), (Fired{{"other", 1}}));

  // The same pattern again: no second warning.
  engine.reload_rules({broken, other});
  EXPECT_EQ(logs.find(spdlog::level::warn, "invalid chat pattern").size(), 1u);

  // Mended, the rule fires from the next event on.
  broken.trigger = presets::CommentCommand{"!\\(jump"};
  engine.reload_rules({broken, other});
  clock->advance(5);
  EXPECT_EQ(fire(chat_event("!(jump")), (Fired{{"cmd", 1}, {"other", 1}}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "invalid chat pattern").size(), 1u);
}

// A chat line had no length limit before the rules: one pasted line of 150 kB held the live task
// half a second against 1,000 chat rules. The rules read its first 1,000 characters.
TEST_F(EngineTest, ChatRulesReadOnlyTheFirstThousandCharactersOfALine) {
  engine.reload_rules({test_rule("any", presets::CommentCommand{"\\S"}),
                       test_rule("saut", presets::CommentCommand{"(?i)^\\s*!saut(\\s|$)"}),
                       test_rule("end", presets::CommentCommand{"fin$"})});
  const std::string spaces(995, ' ');
  const std::vector<std::pair<std::string, Fired>> cases = {
      {spaces + "!saut", {{"any", 1}, {"saut", 1}}},
      {spaces + " !saut", {{"any", 1}}},
      {std::string(999, ' ') + "x", {{"any", 1}}},
      {std::string(1'000, ' ') + "x", {}},
      {std::string(997, 'a') + "fin", {{"any", 1}, {"end", 1}}},
      {std::string(998, 'a') + "fin", {{"any", 1}}},
      // Characters, not bytes.
      {std::string(992, ' ') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + "fin", {{"any", 1}, {"end", 1}}},
      {std::string(993, ' ') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + "fin", {{"any", 1}}},
      {"!saut " + std::string(150'000, 'z'), {{"any", 1}, {"saut", 1}}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.substr(text.size() > 12 ? text.size() - 12 : 0));
    clock->advance(2'000);
    EXPECT_EQ(fire(chat_event(text)), expected);
  }
}

// A line is tried only against the rules of the command word it opens with, and the rules for any
// line or with a pattern of their own; what fires, and in which order, is what every pattern
// would have said.
TEST_F(EngineTest, ChatLinesFireTheRulesOfTheirCommandWordAsTheirPatternsSay) {
  const auto command = [](std::string_view word) {
    return presets::CommentCommand{"(?i)^\\s*!" + std::string(word) + "(\\s|$)"};
  };
  engine.reload_rules({test_rule("saut", command("saut")), test_rule("any", presets::CommentCommand{"\\S"}),
                       test_rule("feu", command("feu")), test_rule("own", presets::CommentCommand{"saut"}),
                       test_rule("saut-2", command("SAUT")), test_rule("kelvin", command("kilo")),
                       test_rule("dash", command("top\\-1")), test_rule("sigma", command("\xCE\xA3\xCE\x9F\xCE\xA3")),
                       test_rule("eszett", command("stra\xC3\x9F"
                                                   "e")),
                       test_rule("double-s", command("strasse")), test_rule("any-2", presets::CommentCommand{"\\S"})});
  const std::vector<std::pair<std::string, Fired>> cases = {
      {"!saut", {{"saut", 1}, {"any", 1}, {"own", 1}, {"saut-2", 1}, {"any-2", 1}}},
      {"\t !SaUt et plus", {{"saut", 1}, {"any", 1}, {"saut-2", 1}, {"any-2", 1}}},
      // Caseless as the patterns are, letter by letter: the Greek sigmas are one letter, and so are
      // the two sharp s, but not a sharp s and a double s.
      {"!\xCF\x83\xCE\xBF\xCF\x82", {{"any", 1}, {"sigma", 1}, {"any-2", 1}}},
      {"!STRA\xE1\xBA\x9E"
       "E",
       {{"any", 1}, {"eszett", 1}, {"any-2", 1}}},
      // The long s and the Kelvin sign, as letters and as their normal forms.
      {"!\xC5\xBF"
       "aut",
       {{"saut", 1}, {"any", 1}, {"own", 1}, {"saut-2", 1}, {"any-2", 1}}},
      {"!\xE2\x84\xAA"
       "ilo",
       {{"any", 1}, {"kelvin", 1}, {"any-2", 1}}},
      // Full-width forms read as their plain ones.
      {"\xEF\xBC\x81\xEF\xBD\x86\xEF\xBD\x85\xEF\xBD\x95", {{"any", 1}, {"feu", 1}, {"any-2", 1}}},
      {"!sauter", {{"any", 1}, {"own", 1}, {"any-2", 1}}},
      {"!feu !saut", {{"any", 1}, {"feu", 1}, {"own", 1}, {"any-2", 1}}},
      {"!top-1", {{"any", 1}, {"dash", 1}, {"any-2", 1}}},
      {"! saut", {{"any", 1}, {"own", 1}, {"any-2", 1}}},
      {"   ", {}},
      {"!feu \xFF", {{"any", 1}, {"feu", 1}, {"any-2", 1}}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    clock->advance(2'000);
    EXPECT_EQ(fire(chat_event(text)), expected);
  }
}

// ---- Cooldowns ---------------------------------------------------------------------------------

TEST_F(EngineTest, CooldownsRestTheRuleAndPerViewerCooldownsRestEachViewer) {
  RuleOptions global;
  global.cooldown_ms = 1'000;
  RuleOptions per_viewer;
  per_viewer.per_user_cooldown_ms = 1'000;
  engine.reload_rules(
      {test_rule("global", presets::Share{}, global), test_rule("viewer", presets::Share{}, per_viewer)});
  const auto share = [](std::optional<std::string> user) { return event_of(ZezaEventKind::Share{}, std::move(user)); };
  run({{0, share("1"), {{"global", 1}, {"viewer", 1}}},
       {10, share("2"), {{"viewer", 1}}},
       {20, share("1"), {}},
       // Without a viewer there is no viewer to rest.
       {30, share(std::nullopt), {{"viewer", 1}}},
       {999, share("1"), {}},
       {1'000, share("1"), {{"global", 1}, {"viewer", 1}}},
       // A clock that went back counts no time.
       {500, share("2"), {}},
       {2'000, share("2"), {{"global", 1}, {"viewer", 1}}}});
}

TEST_F(EngineTest, PerViewerCooldownTableIsSweptOfEntriesThatRanOut) {
  RuleOptions short_rest;
  short_rest.per_user_cooldown_ms = 100;
  RuleOptions long_rest;
  long_rest.per_user_cooldown_ms = 1'000'000;
  engine.reload_rules(
      {test_rule("short", presets::Share{}, short_rest), test_rule("long", presets::Share{}, long_rest)});
  // 511 viewers fire both rules: 1022 entries, below the first sweep at 1024.
  for (int viewer = 0; viewer < 511; ++viewer) (void)fire(event_of(ZezaEventKind::Share{}, std::to_string(viewer)));
  EXPECT_EQ(engine.user_cooldown_entries_for_testing(), 1022u);
  // Once the short rests ran out, the 1024th entry sweeps them: the long ones and the new
  // viewer's short one stay.
  clock->advance(100);
  (void)fire(event_of(ZezaEventKind::Share{}, "new"));
  EXPECT_EQ(engine.user_cooldown_entries_for_testing(), 513u);
  // The swept viewers can fire the short rule again; the long rule still rests them.
  EXPECT_EQ(fire(event_of(ZezaEventKind::Share{}, "3")), (Fired{{"short", 1}}));
}

// ---- Follows, disabled rules, count modes, triggers --------------------------------------------

TEST_F(EngineTest, FollowOncePerLiveFiresOncePerViewerUntilTheNextLive) {
  RuleOptions once_per_live;
  once_per_live.follow_once_per_zeza = true;
  engine.reload_rules({test_rule("welcome", presets::Follow{}, once_per_live), test_rule("every", presets::Follow{})});
  EXPECT_EQ(fire(follow_event("1")), (Fired{{"welcome", 1}, {"every", 1}}));
  EXPECT_EQ(fire(follow_event("1")), (Fired{{"every", 1}}));
  EXPECT_EQ(fire(follow_event("2")), (Fired{{"welcome", 1}, {"every", 1}}));
  EXPECT_EQ(fire(follow_event(std::nullopt)), (Fired{{"welcome", 1}, {"every", 1}}));
  EXPECT_EQ(fire(follow_event(std::nullopt)), (Fired{{"welcome", 1}, {"every", 1}}));
  engine.reset_zeza_state("streamer");
  EXPECT_EQ(engine.zeza_key(), "streamer");
  EXPECT_EQ(fire(follow_event("1")), (Fired{{"welcome", 1}, {"every", 1}}));
}

TEST_F(EngineTest, DisabledRulesNeverFireNorTakeMemory) {
  Rule off = test_rule("off", presets::LikeThreshold{10});
  off.enabled = false;
  engine.reload_rules({off, test_rule("follow", presets::Follow{})});
  EXPECT_EQ(fire(like_event(1, 5)), Fired{});
  EXPECT_EQ(fire(like_event(1, 50)), Fired{});
  // Enabled now, its first like event is only its starting point.
  off.enabled = true;
  engine.reload_rules({off});
  EXPECT_EQ(fire(like_event(1, 60)), Fired{});
  EXPECT_EQ(fire(like_event(1, 70)), (Fired{{"off", 1}}));
}

TEST_F(EngineTest, NonGiftEventsCarryOneUnitWhateverTheCountMode) {
  engine.reload_rules({test_rule("scale", presets::LikeThreshold{1}, count_mode(CountMode::scale))});
  (void)fire(like_event(1, 1));
  EXPECT_EQ(fire(like_event(50, 60)), (Fired{{"scale", 1}}));
}

TEST_F(EngineTest, GiftTriggersByIdNameAndPrice) {
  engine.reload_rules({test_rule("id", presets::GiftExact{5655, std::nullopt}),
                       test_rule("name", presets::GiftExact{std::nullopt, "ROSE"}),
                       test_rule("nothing", presets::GiftExact{}), test_rule("cheap", presets::GiftThreshold{0}),
                       test_rule("dear", presets::GiftThreshold{100})});
  const std::vector<std::pair<ZezaEvent, Fired>> cases = {
      {plain_gift(5655, "Rose", 1), {{"id", 1}, {"name", 1}, {"cheap", 1}}},
      {plain_gift(7, "rose", 100), {{"name", 1}, {"cheap", 1}, {"dear", 1}}},
      // Names compare without trimming.
      {plain_gift(7, " Rose", 99), {{"cheap", 1}}},
      {follow_event("1"), {}},
  };
  for (const auto& [event, expected] : cases) EXPECT_EQ(fire(event), expected);
}

TEST_F(EngineTest, GiftIdentityLetsARuleMatchTheSameGiftUnderAnotherId) {
  const std::map<std::uint64_t, GiftIdentity> index = {{1, {"rose", 1}}, {2, {"rose", 1}}, {3, {"lion", 29'999}}};
  RulesEngine with_index(clock, [&index](std::uint64_t id) -> std::optional<GiftIdentity> {
    const auto found = index.find(id);
    if (found == index.end()) return std::nullopt;
    return found->second;
  });
  with_index.reload_rules({test_rule("rose", presets::GiftExact{1, std::nullopt}),
                           test_rule("unknown", presets::GiftExact{99, std::nullopt})});
  const std::vector<std::pair<ZezaEvent, Fired>> cases = {
      {plain_gift(2, "whatever", 5), {{"rose", 1}}},
      {plain_gift(3, "Rose", 1), {}},
      // Unknown to the index: the event's own name, trimmed and lower-cased, and price.
      {plain_gift(4, "  ROSE ", 1), {{"rose", 1}}},
      {plain_gift(4, "Rose", 2), {}},
      {plain_gift(4, "Rose", 0), {}},
      {plain_gift(99, "x", 0), {{"unknown", 1}}},
  };
  for (const auto& [event, expected] : cases) EXPECT_EQ(fired_of(with_index.evaluate_rules(event, 0)), expected);
  // Without an index only the id itself matches.
  engine.reload_rules({test_rule("rose", presets::GiftExact{1, std::nullopt})});
  EXPECT_EQ(fire(plain_gift(2, "rose", 1)), Fired{});
}

// With the index read both ways, a gift is tried only against the rules of its own ids (and its
// name, and the others): the same rules fire, in the same order, as when every rule is asked.
TEST_F(EngineTest, GiftIdsIndexFiresWhatAskingEveryRuleFires) {
  const std::map<std::uint64_t, GiftIdentity> index = {
      {1, {"rose", 1}}, {2, {"rose", 1}}, {3, {"lion", 29'999}}, {5, {"rose", 5}}};
  const GiftIdentityLookup identity = [&index](std::uint64_t id) -> std::optional<GiftIdentity> {
    const auto found = index.find(id);
    if (found == index.end()) return std::nullopt;
    return found->second;
  };
  const GiftIdsLookup ids = [&index](const GiftIdentity& wanted) {
    std::vector<std::uint64_t> out;
    for (const auto& [id, known] : index) {
      if (known == wanted) out.push_back(id);
    }
    return out;
  };
  const std::vector<Rule> rules = {test_rule("two", presets::GiftExact{2, std::nullopt}),
                                   test_rule("cheap", presets::GiftThreshold{1}),
                                   test_rule("name", presets::GiftExact{std::nullopt, "Rose"}),
                                   test_rule("one", presets::GiftExact{1, std::nullopt}),
                                   test_rule("lion", presets::GiftExact{3, std::nullopt}),
                                   test_rule("unknown", presets::GiftExact{99, std::nullopt}),
                                   test_rule("one-again", presets::GiftExact{1, std::nullopt})};
  const std::vector<std::pair<ZezaEvent, Fired>> cases = {
      {plain_gift(2, "whatever", 5), {{"two", 1}, {"cheap", 1}, {"one", 1}, {"one-again", 1}}},
      {plain_gift(1, "ROSE", 1), {{"two", 1}, {"cheap", 1}, {"name", 1}, {"one", 1}, {"one-again", 1}}},
      {plain_gift(3, "Rose", 1), {{"cheap", 1}, {"name", 1}, {"lion", 1}}},
      {plain_gift(5, "rose", 1), {{"cheap", 1}, {"name", 1}}},
      // Unknown to the index: the event's own name, trimmed and lower-cased, and price.
      {plain_gift(4, "  ROSE ", 1), {{"two", 1}, {"cheap", 1}, {"one", 1}, {"one-again", 1}}},
      {plain_gift(4, "Rose", 2), {{"cheap", 1}, {"name", 1}}},
      {plain_gift(4, "Rose", 0), {{"name", 1}}},
      {plain_gift(99, "x", 0), {{"unknown", 1}}},
  };
  RulesEngine asks_every_rule(clock, identity);
  RulesEngine reads_both_ways(clock, identity, ids);
  asks_every_rule.reload_rules(rules);
  reads_both_ways.reload_rules(rules);
  for (const auto& [event, expected] : cases) {
    EXPECT_EQ(fired_of(asks_every_rule.evaluate_rules(event, 0)), expected);
    EXPECT_EQ(fired_of(reads_both_ways.evaluate_rules(event, 0)), expected);
  }
}

TEST_F(EngineTest, OneFiringGivesOneMatchPerActionWithTheSameContextAndCount) {
  Rule rule = test_rule("two", presets::GiftAny{});
  rule.actions.push_back(ActionRef{"jeu", "second", boost::json::object{{"x", "y"}}});
  engine.reload_rules({rule});
  const std::vector<RuleMatch> matches = engine.evaluate_rules(plain_gift(5, "Rose", 1, 3), 0);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].action, rule.actions[0]);
  EXPECT_EQ(matches[1].action, rule.actions[1]);
  EXPECT_EQ(matches[0].context, matches[1].context);
  EXPECT_EQ(matches[0].count, 3u);
  EXPECT_EQ(matches[1].count, 3u);
}

// ---- Reload --------------------------------------------------------------------------------------

TEST_F(EngineTest, ReloadKeepsTheMemoryOfRulesThatKeepTheirIds) {
  RuleOptions rests;
  rests.cooldown_ms = 10'000;
  RuleOptions viewer_rests;
  viewer_rests.per_user_cooldown_ms = 10'000;
  const std::vector<Rule> rules = {
      test_rule("rest", presets::Share{}, rests), test_rule("viewer", presets::Subscribe{}, viewer_rests),
      test_rule("chat", presets::CommentCommand{"!a"}), test_rule("likes", presets::LikeThreshold{10})};
  engine.reload_rules(rules);
  EXPECT_EQ(fire(event_of(ZezaEventKind::Share{})), (Fired{{"rest", 1}}));
  EXPECT_EQ(fire(event_of(ZezaEventKind::Subscribe{})), (Fired{{"viewer", 1}}));
  for (int i = 0; i < 10; ++i) (void)fire(chat_event("!a"));
  (void)fire(like_event(1, 15));

  // The same rules: everything is remembered.
  engine.reload_rules(rules);
  EXPECT_EQ(fire(event_of(ZezaEventKind::Share{})), Fired{});
  EXPECT_EQ(fire(event_of(ZezaEventKind::Subscribe{})), Fired{});
  EXPECT_EQ(fire(chat_event("!a")), Fired{});
  EXPECT_EQ(fire(like_event(1, 25)), (Fired{{"likes", 1}}));

  // Without them, then back: nothing is remembered.
  engine.reload_rules({});
  engine.reload_rules(rules);
  EXPECT_EQ(fire(event_of(ZezaEventKind::Share{})), (Fired{{"rest", 1}}));
  EXPECT_EQ(fire(event_of(ZezaEventKind::Subscribe{})), (Fired{{"viewer", 1}}));
  EXPECT_EQ(fire(chat_event("!a")), (Fired{{"chat", 1}}));
  EXPECT_EQ(fire(like_event(1, 35)), Fired{});  // a new starting point

  // Like progress goes when the step changes.
  Rule other_step = test_rule("likes", presets::LikeThreshold{20});
  engine.reload_rules({other_step});
  EXPECT_EQ(fire(like_event(1, 45)), Fired{});
  EXPECT_EQ(fire(like_event(1, 60)), (Fired{{"likes", 1}}));
}

TEST_F(EngineTest, ResetForgetsTheLiveButKeepsCooldowns) {
  RuleOptions rests;
  rests.cooldown_ms = 10'000;
  engine.reload_rules({test_rule("rest", presets::Share{}, rests), test_rule("repeat", presets::GiftAny{})});
  EXPECT_EQ(fire(event_of(ZezaEventKind::Share{})), (Fired{{"rest", 1}}));
  EXPECT_EQ(fire(streak_update(3)), (Fired{{"repeat", 3}}));
  engine.reset_zeza_state("streamer");
  EXPECT_EQ(fire(event_of(ZezaEventKind::Share{})), Fired{});
  // The streak is forgotten: its next update counts in full.
  EXPECT_EQ(fire(streak_update(4)), (Fired{{"repeat", 4}}));
}

// ---- Context -----------------------------------------------------------------------------------

TEST(MatchContextTest, CarriesTheEventsFacts) {
  ZezaEvent gift = plain_gift(5655, "Rose", 1, 2);
  gift.user->avatar = "https://p16-webcast.tiktokcdn.com/a.webp";
  gift.user->handle = "lea";
  MatchContext expected_gift;
  expected_gift.gift_id = 5655;
  expected_gift.nick = "Viewer 1001";
  expected_gift.source = "gift";
  expected_gift.gift_name = "Rose";
  expected_gift.avatar = "https://p16-webcast.tiktokcdn.com/a.webp";
  expected_gift.user_id = "1001";
  expected_gift.handle = "lea";
  expected_gift.diamonds = 1;
  EXPECT_EQ(match_context_of(gift), expected_gift);

  // A chat text: trimmed, cut to 200 characters (not bytes), trimmed again at its end.
  std::string long_text = " \t" + std::string(199, 'a') + " " + "\xC3\xA9\xC3\xA9";
  ZezaEvent chat = chat_event(long_text);
  chat.user->id = " \xE2\x80\x83";  // only white space (an em space)
  chat.user->handle = "  ";
  const MatchContext context = match_context_of(chat);
  EXPECT_EQ(context.source, "comment");
  EXPECT_EQ(context.message, std::string(199, 'a'));
  EXPECT_EQ(context.user_id, std::nullopt);
  EXPECT_EQ(context.handle, std::nullopt);
  EXPECT_EQ(context.gift_id, std::nullopt);
  EXPECT_EQ(match_context_of(chat_event("  \xC3\xA9t\xC3\xA9  ")).message, "\xC3\xA9t\xC3\xA9");

  const std::vector<std::pair<ZezaEventKind, std::string>> sources = {{ZezaEventKind::Like{}, "like"},
                                                                      {ZezaEventKind::Follow{}, "follow"},
                                                                      {ZezaEventKind::Share{}, "share"},
                                                                      {ZezaEventKind::Subscribe{}, "subscribe"},
                                                                      {ZezaEventKind::Join{}, "join"},
                                                                      {ZezaEventKind::RoomStats{}, "room_stats"},
                                                                      {ZezaEventKind::ViewerTotal{}, "viewer_total"},
                                                                      {ZezaEventKind::Connected{}, "connected"}};
  for (const auto& [kind, word] : sources) {
    const MatchContext made = match_context_of(event_of(kind, std::nullopt));
    EXPECT_EQ(made.source, word);
    EXPECT_EQ(made.nick, "");
    EXPECT_EQ(made.message, std::nullopt);
  }
}

// The stand-alone test of one trigger agrees with a fresh engine holding that one rule, for every
// trigger whose test keeps no memory; the others never match on their own.
TEST(TriggerMatches, AgreesWithTheEngineForTriggersWithoutMemory) {
  using presets::GiftAny;
  using presets::GiftExact;
  using presets::GiftThreshold;
  struct Case {
    const char* what;
    presets::Trigger trigger;
    ZezaEvent event;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"gift by id", GiftExact{5655, std::nullopt}, plain_gift(5655, "Rose", 1), true},
      {"another gift id", GiftExact{5655, std::nullopt}, plain_gift(5656, "Rose", 1), false},
      {"gift by name, other case", GiftExact{std::nullopt, "ROSE"}, plain_gift(1, "rose", 1), true},
      {"gift by name, other gift", GiftExact{std::nullopt, "Rose"}, plain_gift(1, "Lion", 1), false},
      {"any gift", GiftAny{}, plain_gift(9, "Lion", 29999), true},
      {"any gift, a follow", GiftAny{}, follow_event("1002"), false},
      {"threshold reached", GiftThreshold{100}, plain_gift(9, "Lion", 100), true},
      {"threshold missed", GiftThreshold{100}, plain_gift(9, "Rose", 99), false},
      {"follow", presets::Follow{}, follow_event("1002"), true},
      {"share, a follow", presets::Share{}, follow_event("1002"), false},
      {"subscribe", presets::Subscribe{}, event_of(ZezaEventKind::Subscribe{3}), true},
      {"chat command", presets::CommentCommand{"!go"}, chat_event("!go"), false},
      {"likes", presets::LikeThreshold{10}, like_event(10, 10), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trigger_matches(c.trigger, c.event), c.matches) << c.what;
    if (std::holds_alternative<presets::CommentCommand>(c.trigger) ||
        std::holds_alternative<presets::LikeThreshold>(c.trigger)) {
      continue;
    }
    RulesEngine engine(std::make_shared<ManualClock>(kStart));
    engine.reload_rules({test_rule("r", c.trigger)});
    EXPECT_EQ(!engine.evaluate_rules(c.event, 0).empty(), c.matches) << c.what << " (engine)";
  }
}

}  // namespace
}  // namespace trovalen::engine
