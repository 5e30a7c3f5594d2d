#include "overlay_live/tick.h"

#include "async/deadline.h"
#include "async/runtime.h"
#include "audio/decode.h"
#include "base/clock.h"
#include "base/saturating.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/trigger_sounds.h"
#include "startup/startup_context.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace trovalen::overlay_live {
namespace {

namespace asio = boost::asio;
using overlay_store::OverlayKind;

// The earliest of the due times noted during one tick.
struct Due {
  std::optional<std::uint64_t> at_ms;
  void note(std::optional<std::uint64_t> due_ms) {
    if (due_ms && (!at_ms || *due_ms < *at_ms)) at_ms = due_ms;
  }
};

// What one tick gathers while it runs, carried out once every lock is released.
struct TickWork {
  std::uint64_t now_ms = 0;
  Due due;
  std::vector<RuleSound> trigger_sounds;  // of alerts and cards that came up, played first
  OverlayEffects effects;
  std::vector<audio::PlayRequest> rule_sound_requests;  // the next rule sound, once one ended
  bool visible = false;
  bool games_changed = false;
};

bool game_fits_kind(const GameState& state, OverlayKind kind) {
  switch (kind) {
    case OverlayKind::battle: return std::holds_alternative<BattleState>(state);
    case OverlayKind::race: return std::holds_alternative<RaceState>(state);
    case OverlayKind::throne: return std::holds_alternative<ThroneState>(state);
    case OverlayKind::auction: return std::holds_alternative<AuctionState>(state);
    case OverlayKind::timer: return std::holds_alternative<TimerState>(state);
    default: return false;
  }
}

void reset_daily_goals(OverlaysState& state, const overlay_store::InstanceList& list, const DayClock& day_clock,
                       TickWork& work) {
  const bool has_goal_bar = std::any_of(
      list.begin(), list.end(), [](const OverlayInstance& overlay) { return overlay.kind() == OverlayKind::goal_bar; });
  if (!has_goal_bar || !state.stores->state.goals) return;
  const std::string today = today_key(day_clock);
  const bool reset = state.stores->state.goals->with([&](overlay_store::Goals& goals) {
    bool any = false;
    for (const auto& overlay : list) {
      const auto* settings = overlay.settings.get_if<overlay_store::GoalSettings>();
      if (settings == nullptr || settings->periode != overlay_store::GoalPeriod::jour) continue;
      auto stored = goals.goals.find(overlay.id);
      if (stored == goals.goals.end() || stored->second.day == today) continue;
      stored->second = overlay_store::fresh_goal_state(overlay_store::goal_basis(*settings, today));
      goals.dirty = true;
      any = true;
    }
    return any;
  });
  if (reset) work.visible = true;
}

void advance_games(OverlaysState& state, const overlay_store::InstanceList& list, TickWork& work) {
  auto& games = *state.stores->state.games;
  for (const auto& overlay : list) {
    GameAdvance advance;
    // The games lock is held for this overlay's step only.
    games.change_if([&](overlay_store::GameStates& states) {
      GameState* game = states.find(overlay.id);
      if (game == nullptr || !game_fits_kind(*game, overlay.kind())) return false;
      advance = advance_game_state(*game, overlay, work.now_ms);
      work.due.note(game_due_ms(*game));
      return advance.changed;
    });
    if (advance.changed) {
      work.visible = true;
      work.games_changed = true;
    }
    if (!advance.outcome) continue;
    if (const auto* timer = overlay.settings.get_if<TimerSettings>()) {
      add_timer_end_effects(work.effects, overlay, *timer, *advance.outcome);
    } else {
      add_game_outcome_effects(work.effects, overlay, *advance.outcome);
    }
  }
}

// The word boards whose timed round ended, with that end; the rounds still running are due.
std::vector<std::pair<std::string, std::uint64_t>> ended_word_rounds(OverlaysState& state,
                                                                     const overlay_store::InstanceList& list,
                                                                     TickWork& work) {
  std::vector<std::pair<std::string, std::uint64_t>> ended;
  auto& boards = *state.stores->state.word_boards;
  for (const auto& overlay : list) {
    const auto* settings = overlay.settings.get_if<overlay_store::WordBoardSettings>();
    if (settings == nullptr || !settings->round_enabled) continue;
    const auto ends_at = boards.with([&](overlay_store::WordBoards& all) -> std::optional<std::uint64_t> {
      auto found = all.boards.find(overlay.id);
      return found == all.boards.end() ? std::nullopt : found->second.ends_at;
    });
    if (!ends_at) continue;
    if (*ends_at > work.now_ms) {
      work.due.note(ends_at);
    } else {
      ended.emplace_back(overlay.id, *ends_at);
    }
  }
  return ended;
}

template <class Queue>
Queue* find_queue(std::map<std::string, Queue, std::less<>>& queues, const std::string& id) {
  auto found = queues.find(id);
  return found == queues.end() ? nullptr : &found->second;
}

void advance_alerts(LiveData& live, const OverlayInstance& overlay, TickWork& work) {
  AlertQueue* queue = find_queue(live.alert_queues, overlay.id);
  const auto* settings = overlay.settings.get_if<overlay_store::AlertsSettings>();
  if (queue == nullptr || settings == nullptr) return;
  const auto on_screen = [&]() -> std::optional<OnScreenAlert> {
    if (!queue->alerts.current) return std::nullopt;
    return OnScreenAlert{queue->alerts.current->seq, queue->alerts.current->item.type};
  };
  const std::optional<std::uint64_t> before =
      queue->alerts.current ? std::optional(queue->alerts.current->seq) : std::nullopt;
  if (advance_queue(queue->alerts, work.now_ms).changed()) work.visible = true;
  if (auto sound = alert_sound_to_play(on_screen(), queue->silent, before, *settings)) {
    work.trigger_sounds.push_back(std::move(*sound));
  }
  // An alert that left no longer needs its silence remembered.
  std::erase_if(queue->silent, [&](std::uint64_t seq) {
    return std::none_of(queue->alerts.waiting.begin(), queue->alerts.waiting.end(),
                        [&](const auto& waiting) { return waiting.seq == seq; }) &&
           !(queue->alerts.current && queue->alerts.current->seq == seq);
  });
  work.due.note(next_due_ms(queue->alerts));
}

void advance_cards(LiveData& live, const OverlayInstance& overlay, const std::optional<RuleSound>& sound,
                   TickWork& work) {
  auto* queue = find_queue(live.cards, overlay.id);
  if (queue == nullptr) return;
  const QueueStep step = advance_queue(queue->cards, work.now_ms);
  if (step.changed()) work.visible = true;
  if (step.shown && sound) work.trigger_sounds.push_back(*sound);
  work.due.note(next_due_ms(queue->cards));
}

void advance_shows(LiveData& live, const OverlayInstance& overlay, TickWork& work) {
  auto* queue = find_queue(live.shows, overlay.id);
  if (queue == nullptr) return;
  LaunchMarks& marks = launch_slot_entry(live.launch_marks, overlay.id);
  const SlotAdvance advance = advance_launch_slot(*queue, marks, work.now_ms);
  if (advance.changed) work.visible = true;
  add_launch_effects(work.effects, overlay, advance.announced, live.last_results);
  work.due.note(launch_slot_due_ms(*queue, marks));
}

// A preview's plays (the preview button's spins and media) take their turns like the live's and
// play their sounds unless silent; a preview's result reaches no feed, no last result and runs no
// linked rule.
void advance_preview_shows(LiveData& live, const OverlayInstance& overlay, TickWork& work) {
  const auto found = live.previews.find(overlay.id);
  if (found == live.previews.end()) return;
  PreviewState& preview = found->second;
  const SlotAdvance advance = advance_launch_slot(preview.shows, preview.launch_marks, work.now_ms);
  if (advance.changed) work.visible = true;
  OverlayEffects effects;
  LastResults unused;
  add_launch_effects(effects, overlay, advance.announced, unused);
  std::ranges::move(effects.sounds, std::back_inserter(work.effects.sounds));
  work.due.note(launch_slot_due_ms(preview.shows, preview.launch_marks));
}

// A preview's alerts and cards leave the screen and make way for the next on time too, as the
// live's do; their sounds are played by the press that queued them.
void advance_preview_queues(LiveData& live, const OverlayInstance& overlay, TickWork& work) {
  const auto found = live.previews.find(overlay.id);
  if (found == live.previews.end()) return;
  PreviewState& preview = found->second;
  const auto advance = [&](auto& queue) {
    if (advance_queue(queue, work.now_ms).changed()) work.visible = true;
    work.due.note(next_due_ms(queue));
  };
  if (overlay.kind() == OverlayKind::alerts)
    advance(preview.alerts);
  else
    advance(preview.cards);
}

// The earliest expiry after now of the feed entries shown by an action feed with a lifetime.
std::optional<std::uint64_t> next_feed_expiry(const LiveData& live, const overlay_store::InstanceList& list,
                                              std::uint64_t now_ms) {
  Due earliest;
  for (const auto& overlay : list) {
    const auto* settings = overlay.settings.get_if<overlay_store::FeedSettings>();
    if (settings == nullptr || settings->lifetime_s == 0) continue;
    const std::uint64_t lifetime_ms = std::uint64_t{settings->lifetime_s} * 1000;
    for (const auto& entry : live.recent.entries) {
      const std::uint64_t expiry = add_saturating(entry.at_ms, lifetime_ms);
      if (expiry > now_ms) earliest.note(expiry);
    }
  }
  return earliest.at_ms;
}

// Everything the tick does under the live-data lock. Returns a copy of the chat log when a chat
// overlay hides its lines after a while (filtered once the lock is released).
std::optional<ChatLog> advance_live(OverlaysState& state, const overlay_store::InstanceList& list,
                                    const std::vector<std::pair<std::string, std::uint64_t>>& ended_rounds,
                                    TickWork& work) {
  const std::shared_ptr<TriggerSoundPlayer> player = state.sound_player.load();
  return state.live.with([&](LiveData& live) -> std::optional<ChatLog> {
    for (const auto& [id, ends_at] : ended_rounds) {
      auto [mark, added] = live.ended_rounds.try_emplace(id, ends_at);
      if (added || mark->second != ends_at) {
        mark->second = ends_at;
        work.visible = true;
      }
    }
    bool any_chat = false;
    for (const auto& overlay : list) {
      switch (overlay.kind()) {
        case OverlayKind::alerts:
          advance_alerts(live, overlay, work);
          advance_preview_queues(live, overlay, work);
          break;
        case OverlayKind::tap_card:
          advance_cards(live, overlay, overlay.settings.get_if<overlay_store::TapCardSettings>()->sound, work);
          advance_preview_queues(live, overlay, work);
          break;
        case OverlayKind::id_card:
          advance_cards(live, overlay, overlay.settings.get_if<overlay_store::IdCardSettings>()->sound, work);
          advance_preview_queues(live, overlay, work);
          break;
        case OverlayKind::score:
          advance_cards(live, overlay, std::nullopt, work);
          advance_preview_queues(live, overlay, work);
          break;
        case OverlayKind::media:
        case OverlayKind::wheel:
        case OverlayKind::loup_louve:
        case OverlayKind::slots:
          advance_shows(live, overlay, work);
          advance_preview_shows(live, overlay, work);
          break;
        case OverlayKind::chat: {
          const auto* settings = overlay.settings.get_if<overlay_store::ChatSettings>();
          any_chat = any_chat || (settings != nullptr && settings->lifetime_s != 0);
          break;
        }
        default: break;
      }
    }
    if (remove_ended_sounds(live.playing_sounds, work.now_ms)) {
      // The queue's sound may be the one that ended: the next rule sound can start.
      if (player) player->pump_locked(live, work.now_ms, work.rule_sound_requests);
      work.visible = true;
    }
    work.due.note(next_sound_end_ms(live.playing_sounds));
    if (live.feed_expiry_ms && work.now_ms >= *live.feed_expiry_ms) work.visible = true;
    live.feed_expiry_ms = next_feed_expiry(live, list, work.now_ms);
    work.due.note(live.feed_expiry_ms);
    if (live.chat_expiry_ms && work.now_ms >= *live.chat_expiry_ms) work.visible = true;
    if (!any_chat) {
      live.chat_expiry_ms.reset();
      return std::nullopt;
    }
    return live.chat;
  });
}

// The earliest time a line shown now by a chat overlay with a lifetime leaves it.
std::optional<std::uint64_t> next_chat_expiry(const ChatLog& chat, const overlay_store::InstanceList& list,
                                              std::uint64_t now_ms) {
  Due earliest;
  for (const auto& overlay : list) {
    const auto* settings = overlay.settings.get_if<overlay_store::ChatSettings>();
    if (settings == nullptr || settings->lifetime_s == 0) continue;
    const auto blocked = compile_blocked_words(settings->blocked_words);
    const std::uint64_t lifetime_ms = std::uint64_t{settings->lifetime_s} * 1000;
    for (const auto& shown : visible_chat_lines(chat, *settings, blocked.get(), now_ms)) {
      earliest.note(add_saturating(shown.line->at_ms, lifetime_ms));
    }
  }
  return earliest.at_ms;
}

}  // namespace

std::optional<std::uint64_t> tick_overlays(OverlaysState& state, const DayClock* day_clock) {
  TickWork work;
  work.now_ms = state.now_ms();
  const overlay_store::InstanceSnapshot snapshot = state.instances();
  const overlay_store::InstanceList& list = *snapshot;

  if (day_clock != nullptr) reset_daily_goals(state, list, *day_clock, work);
  advance_games(state, list, work);
  const auto ended_rounds = ended_word_rounds(state, list, work);
  if (auto chat = advance_live(state, list, ended_rounds, work)) {
    const auto expiry = next_chat_expiry(*chat, list, work.now_ms);
    work.due.note(expiry);
    state.live.with([&](LiveData& live) { live.chat_expiry_ms = expiry; });
  }

  if (auto player = state.sound_player.load()) player->send(std::move(work.rule_sound_requests));
  if (work.visible) state.changed.notify();
  // The sounds of what came up on screen play before those of the results.
  if (!work.trigger_sounds.empty()) {
    work.effects.sounds.insert(work.effects.sounds.begin(), std::make_move_iterator(work.trigger_sounds.begin()),
                               std::make_move_iterator(work.trigger_sounds.end()));
  }
  if (!work.effects.empty()) run_overlay_effects(state, std::move(work.effects));
  if (work.games_changed) state.statuses.publish();
  return work.due.at_ms;
}

std::chrono::milliseconds tick_wait(std::optional<std::uint64_t> due_ms, std::uint64_t now_ms,
                                    std::chrono::milliseconds max_wait) {
  if (!due_ms) return max_wait;
  if (*due_ms <= now_ms) return std::chrono::milliseconds(0);
  const std::uint64_t left_ms = *due_ms - now_ms;
  return left_ms < static_cast<std::uint64_t>(max_wait.count()) ? std::chrono::milliseconds(left_ms) : max_wait;
}

std::optional<std::chrono::milliseconds> rest_wait(const OverlaysState& state, const DayClock* day_clock,
                                                   std::uint64_t now_ms, std::chrono::milliseconds max_day_wait) {
  if (day_clock == nullptr || !state.stores->state.goals) return std::nullopt;
  const overlay_store::InstanceSnapshot snapshot = state.instances();
  const bool daily = std::any_of(snapshot->begin(), snapshot->end(), [](const OverlayInstance& overlay) {
    const auto* settings = overlay.settings.get_if<overlay_store::GoalSettings>();
    return settings != nullptr && settings->periode == overlay_store::GoalPeriod::jour;
  });
  if (!daily) return std::nullopt;
  const std::int64_t next_day = next_local_day_start_ms(day_clock->zone(), static_cast<std::int64_t>(now_ms));
  return tick_wait(static_cast<std::uint64_t>(std::max<std::int64_t>(next_day, 0)), now_ms, max_day_wait);
}

asio::awaitable<void> overlay_tick_task(std::shared_ptr<OverlaysState> state, std::shared_ptr<const DayClock> day_clock,
                                        async::CancellationToken token, std::chrono::milliseconds max_wait,
                                        std::chrono::milliseconds max_day_wait) {
  auto changes = state->changed.subscribe();
  while (!token.is_cancelled()) {
    const auto due = tick_overlays(*state, day_clock.get());
    const std::uint64_t now = state->now_ms();
    const auto wait =
        due ? std::optional(tick_wait(due, now, max_wait)) : rest_wait(*state, day_clock.get(), now, max_day_wait);
    if (!wait) {
      // Nothing waits on time: an idle program is not woken until the overlays change.
      auto changed = co_await async::run_until_cancelled(token, changes.changed());
      if (!changed || !*changed) co_return;  // cancelled, or the signal closed
      continue;
    }
    // A change wakes the tick early; the wait's end or a change both lead to the next tick.
    auto woken = co_await async::run_until_cancelled(token, async::with_deadline(changes.changed(), *wait));
    if (!woken) co_return;
    if (*woken && !**woken) co_return;  // the signal closed: the overlays are going away
  }
}

void start_overlay_tick(StartupContext& ctx, const std::shared_ptr<OverlaysState>& state) {
  if (ctx.runtime == nullptr) return;
  ctx.runtime->spawn(overlay_tick_task(state, ctx.day_clock, ctx.token));
}

}  // namespace trovalen::overlay_live
