// The steps of the gift-driven games (race, battle, throne, auction, timer) and the unbiased draws
// of wheels and slot machines. Each step moves one state at a given time and says what came of
// it; the caller holds the state's lock, passes the time and carries out the effects afterwards.
#pragma once

#include "overlay_live/overlay_effects.h"
#include "overlay_store/game_state.h"
#include "overlay_store/instance.h"
#include "overlay_store/settings_feeds.h"
#include "overlay_store/settings_games.h"
#include "platform/random.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trovalen::overlay_live {

using overlay_store::AuctionSettings;
using overlay_store::AuctionState;
using overlay_store::BattleSettings;
using overlay_store::BattleState;
using overlay_store::BattleWinner;
using overlay_store::Countdown;
using overlay_store::GameState;
using overlay_store::GameStatus;
using overlay_store::OverlayInstance;
using overlay_store::RaceSettings;
using overlay_store::RaceState;
using overlay_store::Tally;
using overlay_store::TallyEntry;
using overlay_store::ThroneSettings;
using overlay_store::ThroneState;
using overlay_store::TimerSettings;
using overlay_store::TimerState;

// What a game step reports when the game reaches a result.
struct GameOutcome {
  std::optional<RuleSound> sound;
  std::optional<Viewer> viewer;  // the winner, or the top contributor of the winning side
  std::string text;
  std::optional<RuleLink> link;
  friend bool operator==(const GameOutcome&, const GameOutcome&) = default;
};

// ---- Draws ---------------------------------------------------------------------------------------

// A source of uniformly random 64-bit values; the draws take one so that tests can give theirs.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  [[nodiscard]] virtual std::expected<std::uint64_t, platform::RandomError> next_u64() = 0;
};

// The operating system's generator.
class SystemRandomSource final : public RandomSource {
 public:
  [[nodiscard]] std::expected<std::uint64_t, platform::RandomError> next_u64() override;
};

// A number in [0, bound) with equal chances (`bound` 0 counts as 1): values above
// 2^64 - 1 - (2^64 mod bound) are drawn again so that the remainder is not biased.
[[nodiscard]] std::expected<std::uint64_t, platform::RandomError> draw_below(RandomSource& source, std::uint64_t bound);

// The index of one weight, each weight counting as 1 when it is 0; 0 for an empty list (no draw).
[[nodiscard]] std::expected<std::size_t, platform::RandomError> pick_weighted(RandomSource& source,
                                                                              std::span<const std::uint32_t> weights);

enum class SlotsResult : std::uint8_t { jackpot = 0, pair = 1, lost = 2 };

// One draw of a slot machine: three indexes into its symbols.
struct SlotsSpin {
  std::array<std::size_t, 3> reels{};
  SlotsResult outcome = SlotsResult::lost;
  bool forced = false;  // the jackpot chance decided it
  friend bool operator==(const SlotsSpin&, const SlotsSpin&) = default;
};

// Draws the reels: a roll in [0, 100) below `forced_jackpot_pct` gives a jackpot of one weighted
// symbol; otherwise three independent weighted symbols. Fewer than two symbols: reels 0, 0, 0.
[[nodiscard]] std::expected<SlotsSpin, platform::RandomError> spin_slots(RandomSource& source,
                                                                         std::span<const std::uint32_t> weights,
                                                                         std::uint32_t forced_jackpot_pct);

// ---- Gift steps and finishes ---------------------------------------------------------------------

// A contribution to a race; an outcome when it ends the race.
[[nodiscard]] std::optional<GameOutcome> race_step(RaceState& race, const RaceSettings& settings, const Viewer& viewer,
                                                   std::uint64_t amount, std::uint64_t now_ms);

// Ends the race with `winner`.
[[nodiscard]] GameOutcome race_finish(RaceState& race, const RaceSettings& settings, const Viewer& winner,
                                      std::uint64_t now_ms);

// Ends the battle, won by a team or tied.
[[nodiscard]] GameOutcome battle_finish(BattleState& battle, const BattleSettings& settings, BattleWinner winner,
                                        std::uint64_t now_ms);

// A contribution to a throne; an outcome when a new king takes it.
[[nodiscard]] std::optional<GameOutcome> throne_step(ThroneState& throne, const ThroneSettings& settings,
                                                     const Viewer& viewer, std::uint64_t amount, std::uint64_t now_ms);

// ---- Timed steps ---------------------------------------------------------------------------------

struct GameAdvance {
  bool changed = false;
  std::optional<GameOutcome> outcome;
  friend bool operator==(const GameAdvance&, const GameAdvance&) = default;
};

// What the passing of time does to a game at `now_ms`: a battle's or an auction's clock runs out,
// a goal battle is decided, a finished race or battle starts again, a timer reaches zero or ends,
// a throne's announcement expires. The state's alternative must match the overlay's kind.
[[nodiscard]] GameAdvance advance_game_state(GameState& state, const OverlayInstance& overlay, std::uint64_t now_ms);

// The next time something is due for the game, or none while nothing waits on time.
[[nodiscard]] std::optional<std::uint64_t> game_due_ms(const GameState& state);

// ---- Effects -------------------------------------------------------------------------------------

// The viewer shown for an outcome: the given one when its nick is not blank, else one named after
// the overlay.
[[nodiscard]] Viewer outcome_viewer(const std::optional<Viewer>& viewer, std::string_view overlay_name);

// Keeps only the outcome's sound (previews play it, nothing else).
void collect_effect_sound(OverlayEffects& effects, const GameOutcome& outcome);

// The sound, a feed entry and one linked run of the outcome.
void add_game_outcome_effects(OverlayEffects& effects, const OverlayInstance& overlay, const GameOutcome& outcome);

// A finished timer's effects: its end sound, a feed entry with its end text and one linked run per
// link (one without a link when it has none).
void add_timer_end_effects(OverlayEffects& effects, const OverlayInstance& overlay, const TimerSettings& settings,
                           const GameOutcome& outcome);

}  // namespace trovalen::overlay_live
