#include "tiktok/combos.h"

#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::tiktok {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::LogCapture;
using Gift = ZezaEventKind::Gift;

const SteadyTime t0 = SteadyTime{} + 10'000s;
constexpr std::string_view kDropWarning = "dropped a finished combo gift";

ZezaItem combo_gift(std::uint32_t count, bool finished, std::uint64_t group, std::string source = "m",
                    std::string viewer = "v1", std::uint64_t gift_id = 5, bool streakable = true) {
  ZezaItem item;
  item.group_id = group;
  item.event.ts = 1;
  item.event.user = ZezaUser{std::move(viewer), "nick"};
  item.event.kind = Gift{gift_id, "Rose", count, 1, finished, streakable, std::nullopt};
  item.event.source_id = std::move(source);
  return item;
}

// What came out of one step: count, finished flag and source id, or "-" for nothing.
std::string combo_out(const std::optional<ZezaItem>& out) {
  if (!out) return "-";
  const auto* g = out->event.kind.get_if<Gift>();
  if (g == nullptr) return "other";
  return std::to_string(g->count) + (g->streak_finished ? "F" : "") + "@" + out->event.source_id.value_or("none");
}

std::string combo_out(const std::vector<ZezaItem>& out) {
  std::string text;
  for (const auto& item : out) {
    text += (text.empty() ? "" : " ") + combo_out(std::optional(item));
  }
  return text.empty() ? "-" : text;
}

TEST(CombosTest, StreakWithItsEndMessage) {
  ComboState state = new_combo_state();
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(1, false, 7, "a"), t0)), "1@a");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(2, false, 7, "b"), t0 + 100ms)), "2@b");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, false, 7, "c"), t0 + 200ms)), "3@c");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, true, 7, "d"), t0 + 300ms)), "3F@d");
  EXPECT_TRUE(state.active.empty());
  // Nothing left to close, and a replayed end is dropped.
  EXPECT_EQ(combo_out(flush_expired_combos(state, t0 + 10s)), "-");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, true, 7, "d"), t0 + 1s)), "-");
}

TEST(CombosTest, TimeOutCloseThenLateUnits) {
  for (const bool late_end_higher : {true, false}) {
    LogCapture logs;
    ComboState state = new_combo_state();
    (void)apply_combo_rules(state, combo_gift(1, false, 7, "a"), t0);
    (void)apply_combo_rules(state, combo_gift(3, false, 7, "c"), t0 + 100ms);
    EXPECT_EQ(earliest_combo_deadline(state), t0 + 1600ms);
    EXPECT_EQ(combo_out(flush_expired_combos(state, t0 + 1599ms)), "-");
    EXPECT_EQ(combo_out(flush_expired_combos(state, t0 + 1600ms)), "3F@c:fin");
    EXPECT_FALSE(earliest_combo_deadline(state));
    if (late_end_higher) {
      EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(5, true, 7, "e"), t0 + 100s)), "2F@e:suite");
      EXPECT_TRUE(logs.find(spdlog::level::warn, kDropWarning).empty());
    } else {
      EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, true, 7, "e"), t0 + 100s)), "-");
      EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, true, 7, "e"), t0 + 101s)), "-");
      // Logged once within the minute, with its fields.
      const auto warned = logs.find(spdlog::level::warn, kDropWarning);
      ASSERT_EQ(warned.size(), 1u);
      EXPECT_NE(warned[0].message.find("gift_id=5 since_end_s=98 after_real_end=false"), std::string::npos);
      EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, true, 7, "e"), t0 + 200s)), "-");
      EXPECT_EQ(logs.find(spdlog::level::warn, kDropWarning).size(), 2u);
    }
  }
}

TEST(CombosTest, UnitsAfterATimeOutReopenTheStreak) {
  ComboState state = new_combo_state();
  (void)apply_combo_rules(state, combo_gift(3, false, 7, "a"), t0);
  EXPECT_EQ(combo_out(flush_expired_combos(state, t0 + 2s)), "3F@a:fin");
  // Unfinished parts: lower or equal counts say nothing new; higher ones report past the baseline.
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(2, false, 7, "b"), t0 + 3s)), "-");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(5, false, 7, "c"), t0 + 3s)), "2@c");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(4, false, 7, "d"), t0 + 3s)), "-");  // late and lower
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(6, false, 7, "e"), t0 + 3s)), "3@e");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(8, true, 7, "f"), t0 + 4s)), "5F@f:suite");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(8, true, 7, "f"), t0 + 5s)), "-");
}

TEST(CombosTest, ZeroStepSendsNothing) {
  // A streak reopened over a baseline whose stored count does not exceed it: a step that brings
  // nothing new sends no gift of 0 units, and the streak stays tracked.
  ComboState state = new_combo_state();
  const ComboKey key{"v1", 5, 7};
  state.active[key] = ActiveCombo{combo_gift(2, false, 7, "x").event, t0 + 1s, 3};
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, false, 7, "a"), t0)), "-");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, false, 7, "a"), t0)), "-");
  ASSERT_TRUE(state.active.contains(key));
  EXPECT_EQ(state.active.at(key).baseline, 3u);
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(4, false, 7, "b"), t0)), "1@b");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(3, true, 7, "c"), t0)), "-");
}

TEST(CombosTest, RealEndThenSameGroupAgain) {
  LogCapture logs;
  ComboState state = new_combo_state();
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(5, true, 7, "a"), t0)), "5F@a");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(6, true, 7, "b"), t0 + 30s)), "-");
  EXPECT_EQ(logs.find(spdlog::level::warn, kDropWarning).size(), 1u);
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(2, false, 7, "c"), t0 + 40s)), "-");
  // Long after the real end, a higher finished count is the end of a new streak.
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(6, true, 7, "d"), t0 + 61s)), "6F@d");
  // After 600 s the memory is gone: a new streak from scratch.
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(1, false, 7, "e"), t0 + 700s)), "1@e");
}

TEST(CombosTest, StreaksWithoutGroupId) {
  ComboState state = new_combo_state();
  (void)apply_combo_rules(state, combo_gift(4, false, 0, "a"), t0);
  EXPECT_EQ(combo_out(flush_expired_combos(state, t0 + 2s)), "4F@a:fin");
  // A new streak (count back to 1) within 15 s starts a new combo; a late higher count is dropped.
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(6, false, 0, "b"), t0 + 3s)), "-");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(1, false, 0, "c"), t0 + 4s)), "1@c");
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(2, true, 0, "d"), t0 + 5s)), "2F@d");
  // A finished message at or above the time-out count within 15 s is dropped; after 15 s it passes.
  ComboState other = new_combo_state();
  (void)apply_combo_rules(other, combo_gift(4, false, 0, "a"), t0);
  (void)flush_expired_combos(other, t0 + 2s);
  EXPECT_EQ(combo_out(apply_combo_rules(other, combo_gift(4, true, 0, "b"), t0 + 3s)), "-");
  EXPECT_EQ(combo_out(apply_combo_rules(other, combo_gift(9, true, 0, "c"), t0 + 30s)), "9F@c");
}

TEST(CombosTest, EventsOutsideStreaksPassUnchanged) {
  ComboState state = new_combo_state();
  std::vector<ZezaItem> inputs;
  inputs.push_back(combo_gift(3, true, 7, "plain", "v1", 9, false));
  ZezaItem like;
  like.event.user = ZezaUser{"v1", "n"};
  like.event.kind = ZezaEventKind::Like{3, 10};
  inputs.push_back(like);
  ZezaItem chat;
  chat.event.kind = ZezaEventKind::Chat{"hi"};
  inputs.push_back(chat);
  inputs.push_back(combo_gift(2, false, 7, "nouser"));
  inputs.back().event.user.reset();
  inputs.push_back(combo_gift(2, false, 7, "zero", "0"));
  inputs.push_back(combo_gift(2, false, 7, "empty", ""));
  for (const auto& input : inputs) {
    auto out = apply_combo_rules(state, input, t0);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, input);
  }
  EXPECT_TRUE(state.active.empty());
}

TEST(CombosTest, AtMost1024StreaksAreTracked) {
  ComboState state = new_combo_state();
  for (std::uint64_t i = 0; i < kMaxActiveCombos; ++i) {
    (void)apply_combo_rules(state, combo_gift(1, false, i + 1, "s"), t0);
  }
  ASSERT_EQ(state.active.size(), kMaxActiveCombos);
  auto untracked = apply_combo_rules(state, combo_gift(2, false, 5000, "new"), t0);
  EXPECT_EQ(combo_out(untracked), "2@new");
  EXPECT_EQ(state.active.size(), kMaxActiveCombos);
  EXPECT_FALSE(state.active.contains(ComboKey{"v1", 5, 5000}));
  // A tracked streak goes on.
  EXPECT_EQ(combo_out(apply_combo_rules(state, combo_gift(2, false, 1, "old"), t0 + 1ms)), "2@old");
  // Closing them all: in deadline order, then by viewer, gift and group.
  const auto closed = flush_expired_combos(state, t0 + 2s);
  ASSERT_EQ(closed.size(), kMaxActiveCombos);
  EXPECT_EQ(closed.front().group_id, 2u);  // group 1 was refreshed later
  EXPECT_EQ(closed[1].group_id, 3u);
  EXPECT_EQ(closed.back().group_id, 1u);
}

TEST(CombosTest, FlushOrderAndFinishedMemoryBound) {
  ComboState state = new_combo_state();
  (void)apply_combo_rules(state, combo_gift(1, false, 1, "b", "vb", 2), t0);
  (void)apply_combo_rules(state, combo_gift(1, false, 1, "a", "va", 2), t0);
  (void)apply_combo_rules(state, combo_gift(1, false, 2, "c", "va", 1), t0);
  (void)apply_combo_rules(state, combo_gift(1, false, 1, "d", "va", 1), t0);
  EXPECT_EQ(combo_out(flush_expired_combos(state, t0 + 2s)), "1F@d:fin 1F@c:fin 1F@a:fin 1F@b:fin");

  ComboState memory = new_combo_state();
  for (std::uint64_t i = 1; i <= kMaxFinishedEntries + 5; ++i) {
    (void)apply_combo_rules(memory, combo_gift(1, true, i, "x"), t0);
  }
  EXPECT_EQ(memory.finished_order.size(), kMaxFinishedEntries);
  EXPECT_EQ(memory.finished.size(), kMaxFinishedEntries);
  EXPECT_FALSE(memory.finished.contains(ComboKey{"v1", 5, 5}));
  EXPECT_TRUE(memory.finished.contains(ComboKey{"v1", 5, 6}));
  // Entries 600 s old go at the next write.
  (void)apply_combo_rules(memory, combo_gift(1, true, 999'999, "x"), t0 + 600s);
  EXPECT_EQ(memory.finished.size(), 1u);
}

}  // namespace
}  // namespace trovalen::tiktok
