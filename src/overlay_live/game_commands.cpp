#include "overlay_live/game_commands.h"

#include "base/saturating.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/state_copies.h"
#include "overlay_store/store.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AuctionSettings;
using overlay_store::AuctionState;
using overlay_store::BattleSettings;
using overlay_store::BattleState;
using overlay_store::Countdown;
using overlay_store::GameState;
using overlay_store::GameStatus;
using overlay_store::OverlayKind;
using overlay_store::OverlaySettings;
using overlay_store::RaceState;
using overlay_store::ThroneState;

using Answer = std::expected<void, std::string>;

std::uint32_t next_round(std::uint32_t round) {
  return round == std::numeric_limits<std::uint32_t>::max() ? round : round + 1;
}

// A held clock always keeps at least 1 ms, so that it never looks as if it never started.
void pause_clock(Countdown& clock, std::uint64_t now_ms) {
  if (clock.ends_at_ms)
    clock.left_ms = std::max<std::uint64_t>(*clock.ends_at_ms > now_ms ? *clock.ends_at_ms - now_ms : 0, 1);
  clock.ends_at_ms.reset();
}

void resume_clock(Countdown& clock, std::uint64_t now_ms) {
  if (!clock.ends_at_ms && clock.left_ms != 0) clock.ends_at_ms = add_saturating(now_ms, clock.left_ms);
}

Countdown full_clock(std::uint32_t seconds, std::uint64_t now_ms) {
  const std::uint64_t ms = std::uint64_t{seconds} * 1000;
  return {add_saturating(now_ms, ms), ms};
}

// The refusals every game shares.
Answer common_refusal(GameStatus status, GameControl control) {
  if (control == GameControl::start && status == GameStatus::running) return std::unexpected(kGameRunningText);
  if (control == GameControl::stop && status != GameStatus::running) return std::unexpected(kGameNotRunningText);
  return {};
}

void control_battle(BattleState& battle, const BattleSettings& settings, GameControl control, std::uint64_t now_ms) {
  const bool timed = settings.mode == overlay_store::BattleMode::timer;
  switch (control) {
    case GameControl::stop:
      battle.status = GameStatus::paused;
      pause_clock(battle.clock, now_ms);
      return;
    case GameControl::start:
      if (battle.status == GameStatus::paused) {
        battle.status = GameStatus::running;
        if (!timed) return;
        if (!battle.clock.ends_at_ms && battle.clock.left_ms == 0) {
          battle.clock = full_clock(settings.timer_s, now_ms);
        } else {
          resume_clock(battle.clock, now_ms);
        }
        return;
      }
      battle = BattleState{.round = next_round(battle.round)};
      if (timed) battle.clock = full_clock(settings.timer_s, now_ms);
      battle.status = GameStatus::running;
      return;
    case GameControl::reset: battle = BattleState{}; return;
  }
}

void control_race(RaceState& race, GameControl control) {
  switch (control) {
    case GameControl::stop: race.status = GameStatus::paused; return;
    case GameControl::start:
      if (race.status == GameStatus::idle) {
        if (race.round == 0) race.round = 1;
      } else if (race.status == GameStatus::finished) {
        race = RaceState{.round = next_round(race.round)};
      }
      race.status = GameStatus::running;
      return;
    case GameControl::reset: race = RaceState{}; return;
  }
}

void control_throne(ThroneState& throne, GameControl control) {
  switch (control) {
    case GameControl::stop: throne.status = GameStatus::paused; return;
    case GameControl::start: throne.status = GameStatus::running; return;
    case GameControl::reset: throne = ThroneState{.announce_seq = throne.announce_seq}; return;
  }
}

void control_auction(AuctionState& auction, const AuctionSettings& settings, GameControl control,
                     std::uint64_t now_ms) {
  switch (control) {
    case GameControl::stop:
      auction.status = GameStatus::paused;
      pause_clock(auction.clock, now_ms);
      return;
    case GameControl::start:
      if (auction.status == GameStatus::paused) {
        auction.status = GameStatus::running;
        resume_clock(auction.clock, now_ms);
        return;
      }
      auction = AuctionState{.clock = full_clock(settings.duration_s, now_ms), .round = next_round(auction.round)};
      auction.status = GameStatus::running;
      return;
    case GameControl::reset: auction = AuctionState{}; return;
  }
}

// A whole number of milliseconds: an optional sign, then digits only.
std::optional<std::int64_t> parse_amount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (text.front() == '+' || negative) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (magnitude == 0 || magnitude > kMaxTimerAddMs) return std::nullopt;
  const auto amount = static_cast<std::int64_t>(magnitude);
  return negative ? -amount : amount;
}

// Tells the pages and the interface after a successful control, with no lock held.
void announce_game_change(OverlaysState& state) {
  state.changed.notify();
  state.statuses.publish();
}

// The settings a preview shows: those being edited when there are some, else the stored ones.
OverlaySettings preview_settings(const LiveData& live, const overlay_store::OverlayInstance& overlay) {
  const auto override_ = live.preview_settings.find(overlay.id);
  return override_ != live.preview_settings.end() ? override_->second : overlay.settings;
}

PreviewState& preview_entry(LiveData& live, const std::string& overlay_id) {
  return live.previews.try_emplace(overlay_id, new_preview_state()).first->second;
}

}  // namespace

std::optional<GameState> fresh_game_state(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::battle: return BattleState{};
    case OverlayKind::race: return RaceState{};
    case OverlayKind::throne: return ThroneState{};
    case OverlayKind::auction: return AuctionState{};
    case OverlayKind::timer: return TimerState{};
    default: return std::nullopt;
  }
}

bool game_fits_kind(const GameState& state, OverlayKind kind) {
  const auto fresh = fresh_game_state(kind);
  return fresh && fresh->index() == state.index();
}

Answer apply_game_control(GameState& state, const OverlaySettings& settings, GameControl control,
                          std::uint64_t now_ms) {
  if (!game_fits_kind(state, settings.kind())) return std::unexpected(kNotAGameText);
  if (auto* timer = std::get_if<TimerState>(&state)) {
    const auto& timer_settings = *settings.get_if<TimerSettings>();
    return game_control(*timer, timer_settings.start_s, timer_settings.cap_s, control, now_ms);
  }
  const GameStatus status = overlay_store::game_status(state);
  if (auto refused = common_refusal(status, control); !refused) return refused;
  if (auto* battle = std::get_if<BattleState>(&state)) {
    control_battle(*battle, *settings.get_if<BattleSettings>(), control, now_ms);
  } else if (auto* race = std::get_if<RaceState>(&state)) {
    control_race(*race, control);
  } else if (auto* throne = std::get_if<ThroneState>(&state)) {
    control_throne(*throne, control);
  } else if (auto* auction = std::get_if<AuctionState>(&state)) {
    control_auction(*auction, *settings.get_if<AuctionSettings>(), control, now_ms);
  }
  return {};
}

std::optional<GameCommand> parse_game_action(std::string_view action) {
  constexpr std::string_view kAdjust = "adjust:";
  if (action == "end") return TimerCommand{TimerOperation::end, 0};
  if (action.starts_with(kAdjust)) {
    if (auto amount = parse_amount(trim_white_space(action.substr(kAdjust.size())))) {
      return TimerCommand{TimerOperation::adjust, *amount};
    }
  }
  if (action == "stop") return GameControl::stop;
  if (action == "start") return GameControl::start;
  if (action == "reset") return GameControl::reset;
  return std::nullopt;
}

Answer control_overlay_timer(OverlaysState& state, std::string_view overlay_id, TimerCommand command, bool preview) {
  const auto overlay = state.stores->instances->find(overlay_id);
  if (!overlay) return std::unexpected(kOverlayNotFoundText);
  if (overlay->kind() != OverlayKind::timer) return std::unexpected(kNotATimerText);
  const std::uint64_t now_ms = state.now_ms();
  if (preview) {
    return state.live.with([&](LiveData& live) -> Answer {
      const OverlaySettings settings = preview_settings(live, *overlay);
      const auto* timer_settings = settings.get_if<TimerSettings>();
      if (!timer_settings) return std::unexpected(kNotATimerText);
      PreviewState& entry = preview_entry(live, overlay->id);
      if (!entry.game || !std::holds_alternative<TimerState>(*entry.game)) entry.game = TimerState{};
      auto result = timer_control(std::get<TimerState>(*entry.game), *timer_settings, command.operation,
                                  command.amount_ms, now_ms);
      return std::move(result.answer);
    });
  }
  const auto& timer_settings = *overlay->settings.get_if<TimerSettings>();
  Answer answer;
  state.stores->state.games->change_if([&](overlay_store::GameStates& games) {
    GameState* stored = games.find(overlay->id);
    const bool mismatched = stored && !std::holds_alternative<TimerState>(*stored);
    TimerState timer = stored && !mismatched ? std::get<TimerState>(*stored) : TimerState{};
    auto result = timer_control(timer, timer_settings, command.operation, command.amount_ms, now_ms);
    answer = std::move(result.answer);
    // A state of another game left under the timer's id goes, whatever the outcome.
    if (!result.changed && !mismatched) return false;
    games.insert_or_assign(overlay->id, GameState{std::move(timer)});
    return true;
  });
  if (answer) announce_game_change(state);
  return answer;
}

Answer control_overlay_game(OverlaysState& state, std::string_view overlay_id, GameControl control, bool preview) {
  const auto overlay = state.stores->instances->find(overlay_id);
  if (!overlay) return std::unexpected(kOverlayNotFoundText);
  const auto fresh = fresh_game_state(overlay->kind());
  if (!fresh) return std::unexpected(kNotAGameText);
  const std::uint64_t now_ms = state.now_ms();
  Answer answer;
  if (preview) {
    answer = state.live.with([&](LiveData& live) -> Answer {
      const OverlaySettings settings = preview_settings(live, *overlay);
      PreviewState& entry = preview_entry(live, overlay->id);
      if (control == GameControl::reset) {
        entry.game.reset();
        return {};
      }
      GameState game = entry.game && game_fits_kind(*entry.game, overlay->kind()) ? std::move(*entry.game) : *fresh;
      auto applied = apply_game_control(game, settings, control, now_ms);
      entry.game = std::move(game);
      return applied;
    });
  } else {
    state.stores->state.games->change_if([&](overlay_store::GameStates& games) {
      GameState* stored = games.find(overlay->id);
      const bool matching = stored && game_fits_kind(*stored, overlay->kind());
      GameState game = matching ? *stored : *fresh;
      answer = apply_game_control(game, overlay->settings, control, now_ms);
      if (answer || matching) {
        games.insert_or_assign(overlay->id, std::move(game));
      } else if (stored) {
        games.erase(overlay->id);
      }
      // Saved after a change, or when a state of another game was dropped from under the id.
      return answer.has_value() || (stored && !matching);
    });
  }
  if (answer) announce_game_change(state);
  return answer;
}

void register_game_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state) {
  table.add("overlays_game_control",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              const auto id = commands::arg<std::string>(args, "id");
              const auto action = commands::arg<std::string>(args, "action");
              const bool preview = commands::opt_arg<bool>(args, "apercu").value_or(false);
              const auto command = parse_game_action(action);
              if (!command) throw commands::CommandError(kUnknownActionText);
              const auto* timer = std::get_if<TimerCommand>(&*command);
              const Answer answer = timer ? control_overlay_timer(*state, id, *timer, preview)
                                          : control_overlay_game(*state, id, std::get<GameControl>(*command), preview);
              if (!answer) throw commands::CommandError(answer.error());
              co_return nullptr;
            });
}

}  // namespace trovalen::overlay_live
