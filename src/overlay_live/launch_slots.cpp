#include "overlay_live/launch_slots.h"

#include "base/saturating.h"

#include <algorithm>
#include <utility>

namespace trovalen::overlay_live {

namespace {

// Ends a shown play whose time is over, then starts the oldest waiting one once the gap passed.
void move_show_queue(ShowQueue& queue, std::uint64_t now_ms, bool& changed) {
  if (queue.shown && now_ms >= queue.shown->end_ms) {
    queue.shown.reset();
    queue.next_start_ms = add_saturating(now_ms, queue.gap_ms);
    changed = true;
  }
  if (!queue.shown && now_ms >= queue.next_start_ms && !queue.waiting.empty()) {
    auto next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    queue.shown = ShownPlay{std::move(next.play), next.seq, now_ms, add_saturating(now_ms, next.duration_ms)};
    changed = true;
  }
}

bool revealed_by(const ShownPlay& shown, std::uint64_t now_ms) {
  const auto delay = reveal_delay_ms(shown.play);
  return delay && now_ms >= add_saturating(shown.start_ms, *delay);
}

std::optional<RuleSound> start_sound(const ShowPlay& play) {
  if (const auto* wheel = std::get_if<WheelSpin>(&play.item)) return wheel->tick_sound;
  if (const auto* slots = std::get_if<SlotsPlay>(&play.item)) return slots->spin_sound;
  return std::nullopt;
}

std::optional<RuleSound> result_sound(const ShowPlay& play) {
  if (const auto* wheel = std::get_if<WheelSpin>(&play.item)) return wheel->win_sound;
  if (const auto* slots = std::get_if<SlotsPlay>(&play.item)) return slots->sound;
  return std::nullopt;
}

LinkedRun play_run(const OverlayInstance& overlay, const ShowPlay& play, std::optional<LinkedOutcome> outcome) {
  LinkedRun run;
  run.overlay_id = overlay.id;
  run.who = play.viewer.nick;
  run.avatar = play.viewer.avatar;
  run.viewer_id = play.viewer.id;
  run.chain = play.chain;
  run.outcome = std::move(outcome);
  run.manual = play.manual;
  return run;
}

}  // namespace

std::optional<std::uint64_t> reveal_delay_ms(const ShowPlay& play) {
  if (const auto* wheel = std::get_if<WheelSpin>(&play.item)) return wheel->spin_ms;
  if (const auto* slots = std::get_if<SlotsPlay>(&play.item)) return slots->spin_ms;
  return std::nullopt;
}

LaunchMarks& launch_slot_entry(LaunchMarksTable& marks, const std::string& overlay_id) { return marks[overlay_id]; }

std::uint64_t push_show(ShowQueue& queue, ShowPlay play, std::uint64_t duration_ms, std::uint64_t now_ms) {
  bool changed = false;
  move_show_queue(queue, now_ms, changed);
  queue.sequence = add_saturating(queue.sequence, 1);
  if (queue.waiting.size() >= kMaxWaitingShows) {
    queue.waiting.pop_front();
    queue.dropped = add_saturating(queue.dropped, 1);
  }
  queue.waiting.push_back({std::move(play), queue.sequence, duration_ms});
  move_show_queue(queue, now_ms, changed);
  return queue.sequence;
}

SlotAdvance advance_launch_slot(ShowQueue& queue, LaunchMarks& marks, std::uint64_t now_ms) {
  SlotAdvance advance;
  std::optional<ShownPlay> before = queue.shown;
  move_show_queue(queue, now_ms, advance.changed);
  auto& announced = advance.announced;
  if (before && (!queue.shown || queue.shown->seq != before->seq)) {
    marks.last_started = std::max(marks.last_started, before->seq);
    if (reveal_delay_ms(before->play) && before->seq > marks.last_revealed) {
      marks.last_revealed = before->seq;
      announced.revealed = before;
    }
    announced.ended = std::move(before);
  }
  if (queue.shown) {
    const auto& shown = *queue.shown;
    if (shown.seq > marks.last_started) {
      marks.last_started = shown.seq;
      announced.started = shown;
    }
    if (revealed_by(shown, now_ms) && shown.seq > marks.last_revealed) {
      marks.last_revealed = shown.seq;
      announced.revealed = shown;  // kept over the result of the show that just ended
    }
  }
  if (announced.started || announced.revealed) advance.changed = true;
  return advance;
}

std::optional<std::uint64_t> launch_slot_due_ms(const ShowQueue& queue, const LaunchMarks& marks) {
  if (queue.shown) {
    const auto delay = reveal_delay_ms(queue.shown->play);
    if (delay && queue.shown->seq > marks.last_revealed) {
      return std::min(queue.shown->end_ms, add_saturating(queue.shown->start_ms, *delay));
    }
    return queue.shown->end_ms;
  }
  if (!queue.waiting.empty()) return queue.next_start_ms;
  return std::nullopt;
}

std::uint64_t timed_queue_end_ms(std::optional<std::uint64_t> shown_end_ms, std::uint64_t next_start_ms,
                                 std::uint64_t gap_ms, const std::vector<std::uint64_t>& waiting_ms,
                                 std::uint64_t now_ms) {
  std::uint64_t end = shown_end_ms ? *shown_end_ms : std::max(now_ms, next_start_ms);
  for (const auto duration : waiting_ms) end = add_saturating(add_saturating(end, gap_ms), duration);
  return end;
}

std::uint64_t show_queue_end_ms(const ShowQueue& queue, std::uint64_t now_ms) {
  std::vector<std::uint64_t> durations;
  durations.reserve(queue.waiting.size());
  for (const auto& waiting : queue.waiting) durations.push_back(waiting.duration_ms);
  const auto shown_end = queue.shown ? std::optional(queue.shown->end_ms) : std::nullopt;
  return timed_queue_end_ms(shown_end, queue.next_start_ms, queue.gap_ms, durations, now_ms);
}

std::optional<LinkedOutcome> show_result(const ShowPlay& play) {
  if (const auto* wheel = std::get_if<WheelSpin>(&play.item)) {
    if (wheel->index >= wheel->segments.size()) return LinkedOutcome{};
    const auto& landed = wheel->segments[wheel->index];
    return LinkedOutcome{landed.text, landed.link};
  }
  if (const auto* slots = std::get_if<SlotsPlay>(&play.item)) {
    std::string text;
    for (const auto reel : slots->spin.reels) {
      if (!text.empty()) text += ' ';
      text += reel < slots->symbols.size() ? slots->symbols[reel] : "?";
    }
    return LinkedOutcome{std::move(text), slots->link};
  }
  return std::nullopt;
}

void add_launch_effects(OverlayEffects& effects, const OverlayInstance& overlay, const SlotAnnouncements& announced,
                        LastResults& last_results) {
  if (announced.started && !announced.started->play.silent) {
    if (auto sound = start_sound(announced.started->play)) effects.sounds.push_back(std::move(*sound));
  }
  if (announced.revealed) {
    const auto& play = announced.revealed->play;
    auto result = show_result(play);
    if (result) {
      last_results[overlay.id] = *result;
      if (!play.silent) {
        if (auto sound = result_sound(play)) effects.sounds.push_back(std::move(*sound));
      }
      Viewer viewer{play.viewer.id.value_or(""), play.viewer.nick, play.viewer.avatar};
      effects.feed.push_back({overlay.name, outcome_viewer(viewer, overlay.name), result->result});
      effects.linked.push_back(play_run(overlay, play, std::move(result)));
    }
  }
  if (announced.ended && std::holds_alternative<MediaPlay>(announced.ended->play.item)) {
    effects.linked.push_back(play_run(overlay, announced.ended->play, std::nullopt));
  }
}

}  // namespace trovalen::overlay_live
