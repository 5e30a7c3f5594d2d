#include "overlay_engine/game_demos.h"

#include "base/saturating.h"
#include "overlay_live/preview_demos.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace trovalen::overlay_engine {

using overlay_live::demo_viewer;
namespace {

using overlay_store::GameStatus;
using overlay_store::OverlayKind;
using overlay_store::TallyEntry;

constexpr std::uint64_t kStep6Ms = 6000;
constexpr std::uint64_t kMinuteMs = 60'000;

struct Demo {
  overlay_live::PreviewState state = overlay_live::new_preview_state();
  std::optional<std::uint64_t> next_change_ms;  // none: a still picture
};

// The next multiple of `period` after `now_ms`.
std::uint64_t next_boundary(std::uint64_t now_ms, std::uint64_t period) { return (now_ms / period + 1) * period; }

TallyEntry demo_entry(std::uint64_t n, std::uint64_t total) { return {demo_viewer(n), total, 0}; }

Demo battle_demo(const overlay_store::BattleSettings& settings, std::uint64_t now_ms) {
  const std::uint64_t minute = now_ms - now_ms % kMinuteMs;
  const std::uint64_t sec = (now_ms - minute) / 1000;
  const std::uint64_t goal = settings.goal;
  const bool timed = settings.mode == overlay_store::BattleMode::timer;
  const std::uint64_t a = timed ? 25 : std::max<std::uint64_t>(goal / 60, 1);
  const std::uint64_t r = mul_saturating(a, sec + 6);
  std::array<std::uint64_t, 2> scores = {r * 3 / 5 + a * (sec % 7), r * 2 / 5 + a * ((sec + 3) % 5)};
  // Nobody wins a demonstration played to a goal.
  if (!timed) {
    for (auto& score : scores) score = std::min(score, goal == 0 ? 0 : goal - 1);
  }
  overlay_store::BattleState battle;
  battle.status = GameStatus::running;
  battle.scores.teams = scores;
  for (std::uint64_t side = 0; side < 2; ++side) {
    for (std::uint64_t k = 0; k < 3; ++k) {
      battle.tops.teams[side].entries.push_back(demo_entry(side * 3 + k + 1, 300 - 90 * k));
    }
  }
  battle.clock.ends_at_ms = minute + kMinuteMs;
  battle.clock.left_ms = kMinuteMs;
  Demo demo;
  demo.state.game = battle;
  demo.next_change_ms = next_boundary(now_ms, 1000);
  return demo;
}

Demo race_demo(const overlay_store::RaceSettings& settings, std::uint64_t now_ms) {
  constexpr std::uint64_t kRaceMs = 20'000;
  constexpr std::array<std::uint64_t, 6> kPercents = {95, 82, 74, 66, 55, 43};
  const std::uint64_t finish = std::max<std::uint64_t>(settings.finish_coins, 1);
  const std::uint64_t p = now_ms % kRaceMs;
  overlay_store::RaceState race;
  race.status = GameStatus::running;
  for (std::uint64_t m = 1; m <= kPercents.size(); ++m) {
    const std::uint64_t run = mul_saturating(mul_saturating(kPercents[m - 1], finish) / 100, p) / kRaceMs;
    const std::uint64_t head_start = mul_saturating(finish, 7 ^ m) / 60;
    const std::uint64_t coins = std::max<std::uint64_t>(std::min(finish - 1, add_saturating(run, head_start)), 1);
    race.tally.entries.push_back(demo_entry(m, coins));
  }
  race.round = static_cast<std::uint32_t>((now_ms / kRaceMs) % 1'000'000 + 1);
  Demo demo;
  demo.state.game = race;
  demo.next_change_ms = next_boundary(now_ms, 500);
  return demo;
}

Demo throne_demo(const overlay_store::ThroneSettings& settings, std::uint64_t now_ms) {
  const std::uint64_t t6 = now_ms / kStep6Ms;
  const std::uint64_t king = t6 % 5 + 1;
  const std::uint64_t previous = (t6 + 4) % 5 + 1;
  overlay_store::ThroneState throne;
  throne.status = GameStatus::running;
  for (std::uint64_t m = 1; m <= 5; ++m) {
    std::uint64_t total = (t6 % 7) * 10 + 600 - 100 * m;
    if (m == king) total += 900;
    if (m == previous) total += 450;
    throne.tally.entries.push_back(demo_entry(m, total));
  }
  throne.king = demo_viewer(king);
  throne.since_ms = t6 * kStep6Ms;
  throne.reigns = static_cast<std::uint32_t>(std::min<std::uint64_t>(t6 + 1, UINT32_MAX));
  throne.announce_seq = t6 + 1;
  Demo demo;
  const std::uint64_t banner_end =
      t6 * kStep6Ms + std::min<std::uint64_t>(std::uint64_t{settings.announce_s} * 1000, 5500);
  if (now_ms < banner_end) {
    throne.announce = overlay_store::Announce{t6 + 1, demo_viewer(king), demo_viewer(previous), banner_end};
    demo.next_change_ms = banner_end;
  } else {
    demo.next_change_ms = next_boundary(now_ms, kStep6Ms);
  }
  demo.state.game = throne;
  return demo;
}

Demo auction_demo(const overlay_store::AuctionSettings& settings, std::uint64_t now_ms) {
  constexpr std::uint64_t kAuctionMs = 45'000;
  const std::uint64_t p = now_ms % kAuctionMs;
  const std::uint64_t leader = (p / 9000) % 4 + 1;
  const std::uint64_t step = (p / 1000) * 7;
  overlay_store::AuctionState auction;
  auction.status = GameStatus::running;
  for (std::uint64_t m = 1; m <= 4; ++m) {
    const std::uint64_t bid = (6 - m) * step + 600 - 120 * m + (m == leader ? 160 : 0);
    auction.tally.entries.push_back(demo_entry(m, std::max<std::uint64_t>(settings.min_coins, bid)));
  }
  auction.clock.ends_at_ms = now_ms - p + kAuctionMs;
  auction.clock.left_ms = kAuctionMs;
  if (settings.extend && p >= 37'000) auction.extended_ms = std::uint64_t{settings.extend_s} * 1000;
  Demo demo;
  demo.state.game = auction;
  demo.next_change_ms = next_boundary(now_ms, 1000);
  return demo;
}

// A rate that gives no time (not a positive number, or below half a millisecond).
bool gives_no_time(double seconds) { return !(seconds * 1000 >= 0.5); }

Demo timer_demo(overlay_store::TimerSettings settings, std::uint64_t now_ms,
                std::span<const overlay_store::GiftRef> gifts) {
  constexpr std::uint64_t kGiftEveryMs = 4000;
  constexpr std::array<std::uint32_t, 4> kCounts = {1, 5, 10, 3};  // by j mod 4
  const std::uint64_t minute = now_ms - now_ms % kMinuteMs;
  const std::uint64_t length = settings.format == overlay_store::TimerFormat::hms || settings.start_s >= 3600
                                   ? 5'025'000
                                   : std::uint64_t{settings.start_s} * 1000;
  if (settings.gift_mode == overlay_store::TimerGiftMode::per_coin && gives_no_time(settings.per_coin_s)) {
    settings.per_coin_s = 1.0;
  }
  if (settings.gift_mode == overlay_store::TimerGiftMode::per_gift && gives_no_time(settings.per_gift_s)) {
    settings.per_gift_s = 5.0;
  }
  overlay_store::TimerState timer;
  timer.status = GameStatus::running;
  timer.clock.ends_at_ms = minute + length;
  timer.peak_ms = length;
  const std::uint64_t k = (now_ms % kMinuteMs) / kGiftEveryMs;
  const std::uint64_t shift = 20 * (now_ms / kMinuteMs);
  const std::uint64_t g = std::clamp<std::uint64_t>(gifts.size(), 1, 10);
  for (std::uint64_t j = 1; j <= k; ++j) {
    const std::uint64_t i = (j + shift) % g;
    const overlay_store::GiftRef gift = i < gifts.size() ? gifts[i] : overlay_store::GiftRef{5655, "Rose", 1};
    const std::uint32_t count = kCounts[j % 4];
    const overlay_live::TimerGift event{gift, count, std::uint64_t{count} * gift.diamonds};
    (void)overlay_live::timer_add(timer, settings, demo_viewer((j + shift) % 9 + 1), event, minute + kGiftEveryMs * j);
  }
  Demo demo;
  demo.state.game = timer;
  demo.next_change_ms = minute + kGiftEveryMs * (k + 1);
  return demo;
}

// A wheel or slot machine stands still where it rests.
Demo resting_demo(std::optional<overlay_live::DrawRest> rest) {
  Demo demo;
  demo.state.launch_marks.rest = rest;
  return demo;
}

std::optional<Demo> demo_of(const overlay_store::OverlayInstance& instance, std::uint64_t now_ms,
                            std::span<const overlay_store::GiftRef> gifts) {
  const auto& settings = instance.settings;
  switch (instance.kind()) {
    case OverlayKind::wheel:
    case OverlayKind::loup_louve: return resting_demo(overlay_live::DrawRest{.index = 0, .position = 0.5});
    case OverlayKind::slots: return resting_demo(overlay_live::DrawRest{.reels = {0, 1, 2}});
    case OverlayKind::battle: return battle_demo(*settings.get_if<overlay_store::BattleSettings>(), now_ms);
    case OverlayKind::race: return race_demo(*settings.get_if<overlay_store::RaceSettings>(), now_ms);
    case OverlayKind::throne: return throne_demo(*settings.get_if<overlay_store::ThroneSettings>(), now_ms);
    case OverlayKind::auction: return auction_demo(*settings.get_if<overlay_store::AuctionSettings>(), now_ms);
    case OverlayKind::timer: return timer_demo(*settings.get_if<overlay_store::TimerSettings>(), now_ms, gifts);
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<DemoContent> game_demo_content(const overlay_store::OverlayInstance& instance, std::uint64_t now_ms,
                                             bool still, std::span<const overlay_store::GiftRef> gifts) {
  auto demo = demo_of(instance, now_ms, gifts);
  if (!demo) return std::nullopt;
  return DemoContent{std::move(demo->state), still ? std::nullopt : demo->next_change_ms};
}

}  // namespace trovalen::overlay_engine
