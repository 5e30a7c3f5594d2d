#include "zeza/hub_filters.h"

#include "zeza/rules_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::zeza {
namespace {

// Each step: at this time, this id is admitted (true) or dropped as a duplicate (false).
struct Step {
  std::uint64_t at_ms;
  const char* id;
  bool admitted;
};

TEST(EventDeduplicator, RepeatsWithinTenMinutesAreDropped) {
  EventDeduplicator dedup;
  const Step steps[] = {
      {0, "123", true},        {1, "124", true},        {599'999, "123", false},  // within the window
      {600'000, "123", true},                                                     // exactly one window later: forgotten
      {600'001, "124", true},  {600'002, "123", false}, {500'000, "125", true},  // the clock went back: ages count as 0
      {500'001, "123", false},
  };
  for (const Step& s : steps) EXPECT_EQ(dedup.admit(s.id, s.at_ms), s.admitted) << s.id << " at " << s.at_ms;
}

TEST(EventDeduplicator, AFullMemoryEvictsTheOldestIdEvenWithinTheWindow) {
  EventDeduplicator dedup(600'000, 20'000);
  for (int i = 0; i < 20'000; ++i) ASSERT_TRUE(dedup.admit(fmt::format("id-{}", i), 1000));
  EXPECT_EQ(dedup.size(), 20'000u);
  EXPECT_TRUE(dedup.admit("new", 1001));
  EXPECT_EQ(dedup.size(), 20'000u);
  EXPECT_TRUE(dedup.admit("id-0", 1002)) << "evicted";
  EXPECT_FALSE(dedup.admit("id-2", 1003)) << "still remembered";
}

TEST(DispatchRateLimiter, FiveHundredPerSecondThenRoomFreesOneSecondAfterTheFirst) {
  auto clock = std::make_shared<ManualClock>(10'000);
  DispatchRateLimiter limiter(clock);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(limiter.admit(fmt::format("a#{}", i)), RateDecision::Accepted);
    clock->advance(1);  // 500 dispatches over 500 ms
  }
  EXPECT_EQ(limiter.admit("a#500"), RateDecision::Refused);
  EXPECT_EQ(limiter.admit("a#501"), RateDecision::Refused);
  EXPECT_EQ(limiter.admit("a#0"), RateDecision::Remembered) << "an id already dispatched never goes out twice";
  EXPECT_EQ(limiter.refused(), 2u);

  // 1000 ms after the first accepted dispatch its slot frees (one per millisecond after that).
  clock->set(11'000);
  EXPECT_EQ(limiter.admit("a#500"), RateDecision::Accepted) << "a refused id was not remembered";
  EXPECT_EQ(limiter.admit("b#0"), RateDecision::Refused);
  clock->set(11'001);
  EXPECT_EQ(limiter.admit("b#0"), RateDecision::Accepted);

  // Remembered ids are forgotten after ten minutes.
  clock->set(10'000 + 600'000);
  EXPECT_EQ(limiter.admit("a#0"), RateDecision::Accepted);
}

TEST(DispatchRateLimiter, RefusalWarningAtMostEveryFiveSecondsWithTheCountSinceTheLast) {
  auto clock = std::make_shared<ManualClock>(0);
  DispatchRateLimiter limiter(clock, 1000, 1);
  EXPECT_EQ(limiter.take_refusal_warning(), std::nullopt);
  ASSERT_EQ(limiter.admit("x#0"), RateDecision::Accepted);
  ASSERT_EQ(limiter.admit("x#1"), RateDecision::Refused);
  EXPECT_EQ(limiter.take_refusal_warning(), std::optional<std::uint32_t>(1));
  ASSERT_EQ(limiter.admit("x#2"), RateDecision::Refused);
  ASSERT_EQ(limiter.admit("x#3"), RateDecision::Refused);
  clock->set(4'999);
  EXPECT_EQ(limiter.take_refusal_warning(), std::nullopt);
  ASSERT_EQ(limiter.admit("x#4"), RateDecision::Accepted);
  ASSERT_EQ(limiter.admit("x#5"), RateDecision::Refused);
  clock->set(5'000);
  EXPECT_EQ(limiter.take_refusal_warning(), std::optional<std::uint32_t>(3));
  EXPECT_EQ(limiter.refused(), 0u);
}

TEST(DispatchId, SourceIdAndPositionElseAFreshUuid) {
  EXPECT_EQ(make_dispatch_id(std::string("123"), 0), "123#0");
  EXPECT_EQ(make_dispatch_id(std::string("123"), 2), "123#2");
  const std::string a = make_dispatch_id(std::nullopt, 0);
  const std::string b = make_dispatch_id(std::nullopt, 0);
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (std::size_t dash : {8, 13, 18, 23}) EXPECT_EQ(a[dash], '-');
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

TEST(RulesZezaState, LikeTotalsFromThePlatformOrCountedAndResetForANewLive) {
  RulesZezaState state;
  EXPECT_EQ(room_like_total(state, {3, 0}), 3u);
  EXPECT_EQ(room_like_total(state, {4, 0}), 7u);
  EXPECT_EQ(room_like_total(state, {1, 500}), 500u) << "the platform's total wins";
  EXPECT_EQ(room_like_total(state, {2, 0}), 0u) << "no total while the platform's are in use";
  state.like_progress["rule-1"] = 9;

  switch_rules_account(state, "alice");
  EXPECT_EQ(state.live_key, "alice");
  EXPECT_TRUE(state.like_progress.empty());
  EXPECT_EQ(room_like_total(state, {2, 0}), 2u);
  state.like_progress["rule-1"] = 2;
  switch_rules_account(state, "alice");
  EXPECT_EQ(state.like_progress.size(), 1u) << "the same account keeps its counters";

  reset_rules_zeza_state(state, "alice");
  EXPECT_TRUE(state.like_progress.empty());
  EXPECT_EQ(room_like_total(state, {5, 0}), 5u) << "a new live counts from its own likes";
}

}  // namespace
}  // namespace trovalen::zeza
