#include "overlay_live/game_steps.h"

#include "base/saturating.h"
#include "base/text.h"
#include "overlay_live/overlay_text.h"
#include "overlay_live/tallies.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace trovalen::overlay_live {

namespace {

TallyEntry* game_tally_row(Tally& tally, const std::string& viewer_id) {
  const auto it = std::find_if(tally.entries.begin(), tally.entries.end(),
                               [&](const TallyEntry& entry) { return entry.viewer.id == viewer_id; });
  return it == tally.entries.end() ? nullptr : &*it;
}

std::uint64_t seconds_ms(std::uint64_t seconds) { return mul_saturating(seconds, 1000); }

Countdown stopped_clock(const Countdown& clock, std::uint64_t now_ms) {
  if (!clock.ends_at_ms) return clock;
  return {std::nullopt, *clock.ends_at_ms > now_ms ? *clock.ends_at_ms - now_ms : 0};
}

bool clock_ran_out(const Countdown& clock, std::uint64_t now_ms) {
  return clock.ends_at_ms && now_ms >= *clock.ends_at_ms;
}

std::optional<std::uint64_t> restart_time(bool auto_restart, std::uint32_t restart_s, std::uint64_t now_ms) {
  if (!auto_restart) return std::nullopt;
  return add_saturating(now_ms, seconds_ms(restart_s));
}

bool is_blank(std::string_view text) { return sanitize_text(text, 1).empty(); }

BattleWinner winner_on_scores(const BattleState& battle) {
  const auto& scores = battle.scores.teams;
  if (scores[0] == scores[1]) return BattleWinner::tie();
  return BattleWinner::won_by(scores[0] > scores[1] ? 0 : 1);
}

// ---- Timed steps by kind ---------------------------------------------------------------------------

GameAdvance advance_throne(ThroneState& throne, std::uint64_t now_ms) {
  if (throne.announce && now_ms >= throne.announce->until_ms) {
    throne.announce.reset();
    return {true, std::nullopt};
  }
  return {};
}

GameAdvance advance_battle(BattleState& battle, const BattleSettings& settings, std::uint64_t now_ms) {
  GameAdvance advance;
  const std::uint64_t timer_ms = seconds_ms(settings.timer_s);
  if (battle.status == GameStatus::running || battle.status == GameStatus::paused) {
    if (settings.mode == overlay_store::BattleMode::timer) {
      if (battle.status == GameStatus::running && battle.clock == Countdown{}) {
        battle.clock = {add_saturating(now_ms, timer_ms), timer_ms};
        advance.changed = true;
      }
    } else {
      if (battle.clock != Countdown{}) {
        battle.clock = {};
        advance.changed = true;
      }
      const auto& scores = battle.scores.teams;
      if (battle.status == GameStatus::running && std::max(scores[0], scores[1]) >= settings.goal) {
        return {true, battle_finish(battle, settings, winner_on_scores(battle), now_ms)};
      }
    }
  }
  if (battle.status == GameStatus::running && clock_ran_out(battle.clock, now_ms)) {
    return {true, battle_finish(battle, settings, winner_on_scores(battle), now_ms)};
  }
  if (battle.status == GameStatus::finished && battle.restart_at_ms && now_ms >= *battle.restart_at_ms) {
    battle.scores = {};
    battle.tops = {};
    battle.winner.reset();
    battle.restart_at_ms.reset();
    battle.round = battle.round == std::numeric_limits<std::uint32_t>::max() ? battle.round : battle.round + 1;
    battle.status = GameStatus::running;
    battle.clock = settings.mode == overlay_store::BattleMode::timer
                       ? Countdown{add_saturating(now_ms, timer_ms), timer_ms}
                       : Countdown{};
    advance.changed = true;
  }
  return advance;
}

GameAdvance advance_race(RaceState& race, const RaceSettings& settings, std::uint64_t now_ms) {
  if (race.status == GameStatus::finished && race.restart_at_ms && now_ms >= *race.restart_at_ms) {
    race.tally = {};
    race.winner.reset();
    race.restart_at_ms.reset();
    race.round = race.round == std::numeric_limits<std::uint32_t>::max() ? race.round : race.round + 1;
    race.status = GameStatus::idle;
    return {true, std::nullopt};
  }
  if (race.status == GameStatus::running) {
    const auto* leader = tally_leader(race.tally);
    if (leader && leader->total >= settings.finish_coins) {
      const Viewer winner = leader->viewer;
      return {true, race_finish(race, settings, winner, now_ms)};
    }
  }
  return {};
}

GameAdvance advance_auction(AuctionState& auction, const AuctionSettings& settings, std::uint64_t now_ms) {
  if (auction.status != GameStatus::running || !clock_ran_out(auction.clock, now_ms)) return {};
  auction.ended = true;
  auction.status = GameStatus::finished;
  auction.clock = stopped_clock(auction.clock, now_ms);
  GameOutcome outcome{settings.win_sound, std::nullopt, "Aucune offre", settings.link};
  if (const auto* leader = tally_leader(auction.tally)) {
    auction.winner = overlay_store::AuctionWinner{leader->viewer, leader->total};
    outcome.viewer = leader->viewer;
    outcome.text = fmt::format("{} remporte l'enchère ({} pièces)", leader->viewer.nick, leader->total);
  } else {
    auction.winner.reset();
  }
  return {true, std::move(outcome)};
}

// A timer that reaches zero stays running at zero until time is added or its end is asked; only
// an asked end finishes it.
GameAdvance advance_timer(TimerState& timer, const TimerSettings& settings, std::uint64_t now_ms) {
  if (timer.status != GameStatus::running || !clock_ran_out(timer.clock, now_ms)) return {};
  if (timer.end_requested) {
    timer.status = GameStatus::finished;
    timer.ended = true;
    timer.clock = {};
    return {true, GameOutcome{settings.end_sound, std::nullopt, settings.end_text, std::nullopt}};
  }
  timer.clock = {std::nullopt, 0};
  return {true, std::nullopt};
}

template <class Settings>
const Settings& settings_of(const OverlayInstance& overlay) {
  static const Settings defaults{};
  const auto* settings = overlay.settings.get_if<Settings>();
  return settings ? *settings : defaults;
}

}  // namespace

// ---- Draws ---------------------------------------------------------------------------------------

std::expected<std::uint64_t, platform::RandomError> SystemRandomSource::next_u64() { return platform::random_u64(); }

std::expected<std::uint64_t, platform::RandomError> draw_below(RandomSource& source, std::uint64_t bound) {
  bound = std::max<std::uint64_t>(bound, 1);
  const std::uint64_t remainder = (std::uint64_t{0} - bound) % bound;  // 2^64 mod bound
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - remainder;
  for (;;) {
    auto value = source.next_u64();
    if (!value) return std::unexpected(value.error());
    if (*value <= limit) return *value % bound;
  }
}

std::expected<std::size_t, platform::RandomError> pick_weighted(RandomSource& source,
                                                                std::span<const std::uint32_t> weights) {
  if (weights.empty()) return 0;
  std::uint64_t total = 0;
  for (const auto weight : weights) total += std::max<std::uint32_t>(weight, 1);
  auto value = draw_below(source, total);
  if (!value) return std::unexpected(value.error());
  std::uint64_t left = *value;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const std::uint64_t weight = std::max<std::uint32_t>(weights[i], 1);
    if (weight > left) return i;
    left -= weight;
  }
  return weights.size() - 1;
}

std::expected<SlotsSpin, platform::RandomError> spin_slots(RandomSource& source, std::span<const std::uint32_t> weights,
                                                           std::uint32_t forced_jackpot_pct) {
  auto roll = draw_below(source, 100);
  if (!roll) return std::unexpected(roll.error());
  SlotsSpin spin;
  const bool several = weights.size() >= 2;
  if (*roll < forced_jackpot_pct) {
    spin.forced = true;
    spin.outcome = SlotsResult::jackpot;
    if (several) {
      auto symbol = pick_weighted(source, weights);
      if (!symbol) return std::unexpected(symbol.error());
      spin.reels = {*symbol, *symbol, *symbol};
    }
    return spin;
  }
  if (several) {
    for (auto& reel : spin.reels) {
      auto symbol = pick_weighted(source, weights);
      if (!symbol) return std::unexpected(symbol.error());
      reel = *symbol;
    }
  }
  const auto& r = spin.reels;
  const int equal_pairs = (r[0] == r[1]) + (r[1] == r[2]) + (r[0] == r[2]);
  spin.outcome = equal_pairs == 3 ? SlotsResult::jackpot : equal_pairs == 1 ? SlotsResult::pair : SlotsResult::lost;
  return spin;
}

// ---- Gift steps and finishes ---------------------------------------------------------------------

std::optional<GameOutcome> race_step(RaceState& race, const RaceSettings& settings, const Viewer& viewer,
                                     std::uint64_t amount, std::uint64_t now_ms) {
  if (amount == 0 || amount < settings.min_coins) return std::nullopt;
  if (race.status == GameStatus::idle && settings.auto_start) {
    race.status = GameStatus::running;
    race.round = std::max<std::uint32_t>(race.round, 1);
  }
  if (race.status != GameStatus::running) return std::nullopt;
  const std::uint64_t total = add_to_tally(race.tally, viewer, amount, now_ms);
  if (total < settings.finish_coins) return std::nullopt;
  const auto* leader = tally_leader(race.tally);
  const Viewer winner = leader ? leader->viewer : viewer;
  return race_finish(race, settings, winner, now_ms);
}

GameOutcome race_finish(RaceState& race, const RaceSettings& settings, const Viewer& winner, std::uint64_t now_ms) {
  race.status = GameStatus::finished;
  race.winner = winner;
  race.restart_at_ms = restart_time(settings.auto_restart, settings.restart_s, now_ms);
  return {settings.win_sound, winner, fmt::format("{} gagne la course", winner.nick), settings.link};
}

GameOutcome battle_finish(BattleState& battle, const BattleSettings& settings, BattleWinner winner,
                          std::uint64_t now_ms) {
  battle.status = GameStatus::finished;
  battle.winner = winner;
  battle.clock = stopped_clock(battle.clock, now_ms);
  battle.restart_at_ms = restart_time(settings.auto_restart, settings.restart_s, now_ms);
  const auto& scores = battle.scores.teams;
  const std::string first = format_thousands(scores[0]);
  const std::string second = format_thousands(scores[1]);
  if (!winner.team || *winner.team > 1) {
    return {std::nullopt, std::nullopt, fmt::format("Égalité ({} – {})", first, second), std::nullopt};
  }
  const std::size_t side = *winner.team;
  const auto& team = settings.teams[side];
  Viewer shown;
  if (const auto* top = tally_leader(battle.tops.teams[side])) {
    shown = top->viewer;
  } else {
    shown.nick = fmt::format("Équipe {}", team.name);
  }
  return {settings.win_sound, std::move(shown), fmt::format("Équipe {} gagne ({} – {})", team.name, first, second),
          team.link};
}

std::optional<GameOutcome> throne_step(ThroneState& throne, const ThroneSettings& settings, const Viewer& viewer,
                                       std::uint64_t amount, std::uint64_t now_ms) {
  if (amount == 0) return std::nullopt;
  if (amount < settings.min_coins && !game_tally_row(throne.tally, viewer.id)) return std::nullopt;
  if (throne.status == GameStatus::idle && settings.auto_start) throne.status = GameStatus::running;
  if (throne.status != GameStatus::running) return std::nullopt;
  add_to_tally(throne.tally, viewer, amount, now_ms);
  const TallyEntry candidate = *tally_leader(throne.tally);
  if (throne.king) {
    if (candidate.viewer.id == throne.king->id) return std::nullopt;
    const auto* king_row = game_tally_row(throne.tally, throne.king->id);
    if (candidate.total <= (king_row ? king_row->total : 0)) return std::nullopt;
  }
  std::optional<Viewer> old_king = std::move(throne.king);
  throne.king = candidate.viewer;
  throne.since_ms = now_ms;
  throne.reigns = throne.reigns == std::numeric_limits<std::uint32_t>::max() ? throne.reigns : throne.reigns + 1;
  throne.announce_seq = throne.reigns;
  throne.announce = overlay_store::Announce{throne.reigns, candidate.viewer, std::move(old_king),
                                            add_saturating(now_ms, seconds_ms(settings.announce_s))};
  GameOutcome outcome{settings.dethrone_sound, candidate.viewer, fmt::format("Nouveau roi : {}", candidate.viewer.nick),
                      std::nullopt};
  if (!throne.last_rule_ms || now_ms - std::min(now_ms, *throne.last_rule_ms) >= seconds_ms(settings.rule_gap_s)) {
    outcome.link = settings.link;
    throne.last_rule_ms = now_ms;
  }
  return outcome;
}

// ---- Timed steps ---------------------------------------------------------------------------------

GameAdvance advance_game_state(GameState& state, const OverlayInstance& overlay, std::uint64_t now_ms) {
  return std::visit(
      [&](auto& game) -> GameAdvance {
        using T = std::decay_t<decltype(game)>;
        if constexpr (std::is_same_v<T, ThroneState>) {
          return advance_throne(game, now_ms);
        } else if constexpr (std::is_same_v<T, BattleState>) {
          return advance_battle(game, settings_of<BattleSettings>(overlay), now_ms);
        } else if constexpr (std::is_same_v<T, RaceState>) {
          return advance_race(game, settings_of<RaceSettings>(overlay), now_ms);
        } else if constexpr (std::is_same_v<T, AuctionState>) {
          return advance_auction(game, settings_of<AuctionSettings>(overlay), now_ms);
        } else {
          return advance_timer(game, settings_of<TimerSettings>(overlay), now_ms);
        }
      },
      state);
}

std::optional<std::uint64_t> game_due_ms(const GameState& state) {
  return std::visit(
      [](const auto& game) -> std::optional<std::uint64_t> {
        using T = std::decay_t<decltype(game)>;
        if constexpr (std::is_same_v<T, ThroneState>) {
          if (game.announce) return game.announce->until_ms;
          return std::nullopt;
        } else {
          if constexpr (std::is_same_v<T, BattleState>) {
            if (game.status == GameStatus::finished) return game.restart_at_ms;
          } else if constexpr (std::is_same_v<T, RaceState>) {
            if (game.status == GameStatus::finished) return game.restart_at_ms;
            return std::nullopt;
          }
          if constexpr (!std::is_same_v<T, RaceState>) {
            if (game.status == GameStatus::running) return game.clock.ends_at_ms;
          }
          return std::nullopt;
        }
      },
      state);
}

// ---- Effects -------------------------------------------------------------------------------------

Viewer outcome_viewer(const std::optional<Viewer>& viewer, std::string_view overlay_name) {
  if (viewer && !is_blank(viewer->nick)) {
    Viewer shown;
    shown.nick = viewer->nick;
    shown.avatar = viewer->avatar;
    if (!is_blank(viewer->id)) shown.id = viewer->id;
    return shown;
  }
  Viewer named;
  named.nick = sanitize_text(overlay_name, 64);
  return named;
}

void collect_effect_sound(OverlayEffects& effects, const GameOutcome& outcome) {
  if (outcome.sound) effects.sounds.push_back(*outcome.sound);
}

namespace {

LinkedRun outcome_run(const OverlayInstance& overlay, const Viewer& viewer, std::string result,
                      std::optional<RuleLink> link) {
  LinkedRun run;
  run.overlay_id = overlay.id;
  run.who = viewer.nick;
  run.avatar = viewer.avatar;
  if (!viewer.id.empty()) run.viewer_id = viewer.id;
  run.outcome = LinkedOutcome{std::move(result), std::move(link)};
  return run;
}

}  // namespace

void add_game_outcome_effects(OverlayEffects& effects, const OverlayInstance& overlay, const GameOutcome& outcome) {
  collect_effect_sound(effects, outcome);
  const Viewer viewer = outcome_viewer(outcome.viewer, overlay.name);
  effects.feed.push_back({overlay.name, viewer, outcome.text});
  effects.linked.push_back(outcome_run(overlay, viewer, outcome.text, outcome.link));
}

void add_timer_end_effects(OverlayEffects& effects, const OverlayInstance& overlay, const TimerSettings& settings,
                           const GameOutcome& outcome) {
  collect_effect_sound(effects, outcome);
  const Viewer viewer = outcome_viewer(outcome.viewer, overlay.name);
  effects.feed.push_back({overlay.name, viewer, outcome.text});
  if (settings.links.empty()) {
    effects.linked.push_back(outcome_run(overlay, viewer, outcome.text, std::nullopt));
    return;
  }
  for (const auto& link : settings.links) effects.linked.push_back(outcome_run(overlay, viewer, outcome.text, link));
}

}  // namespace trovalen::overlay_live
