#include "overlay_live/launch_slots.h"

#include "base/saturating.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace trovalen::overlay_live {

namespace {

bool revealed_by(const ShownPlay& shown, std::uint64_t now_ms) {
  const auto delay = reveal_delay_ms(shown.item);
  return delay && now_ms >= add_saturating(shown.from_ms, *delay);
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

std::optional<DrawRest> draw_rest(const ShowPlay& play) {
  if (const auto* wheel = std::get_if<WheelSpin>(&play.item))
    return DrawRest{.index = wheel->index, .position = wheel->jitter};
  if (const auto* slots = std::get_if<SlotsPlay>(&play.item)) return DrawRest{.reels = slots->spin.reels};
  return std::nullopt;
}

LaunchMarks& launch_slot_entry(LaunchMarksTable& marks, const std::string& overlay_id) { return marks[overlay_id]; }

std::uint64_t push_show(ShowQueue& queue, ShowPlay play, std::uint64_t duration_ms, std::uint64_t now_ms) {
  return push(queue, std::move(play), duration_ms, now_ms).seq;
}

SlotAdvance advance_launch_slot(ShowQueue& queue, LaunchMarks& marks, std::uint64_t now_ms) {
  SlotAdvance advance;
  std::optional<ShownPlay> before = queue.current;
  advance.changed = advance_queue(queue, now_ms).changed();
  auto& announced = advance.announced;
  if (before && (!queue.current || queue.current->seq != before->seq)) {
    marks.last_started = std::max(marks.last_started, before->seq);
    if (reveal_delay_ms(before->item) && before->seq > marks.last_revealed) {
      marks.last_revealed = before->seq;
      marks.rest = draw_rest(before->item);
      announced.revealed = before;
    }
    announced.ended = std::move(before);
  }
  if (queue.current) {
    const auto& shown = *queue.current;
    if (shown.seq > marks.last_started) {
      marks.last_started = shown.seq;
      announced.started = shown;
    }
    if (revealed_by(shown, now_ms) && shown.seq > marks.last_revealed) {
      marks.last_revealed = shown.seq;
      marks.rest = draw_rest(shown.item);
      announced.revealed = shown;  // kept over the result of the show that just ended
    }
  }
  if (announced.started || announced.revealed) advance.changed = true;
  return advance;
}

std::optional<std::uint64_t> launch_slot_due_ms(const ShowQueue& queue, const LaunchMarks& marks) {
  if (queue.current) {
    const auto delay = reveal_delay_ms(queue.current->item);
    if (delay && queue.current->seq > marks.last_revealed) {
      return std::min(queue.current->until_ms, add_saturating(queue.current->from_ms, *delay));
    }
  }
  return next_due_ms(queue);
}

std::string slot_symbols_text(const SlotsPlay& play) {
  std::string text;
  for (std::size_t reel = 0; reel < play.spin.reels.size(); ++reel) {
    if (reel > 0) text += ' ';
    const std::size_t stop = play.spin.reels[reel];
    text += stop < play.symbols.size() ? std::string_view(play.symbols[stop]) : std::string_view("?");
  }
  return text;
}

std::optional<LinkedOutcome> draw_outcome(const ShowPlay& play) {
  if (const auto* wheel = std::get_if<WheelSpin>(&play.item)) {
    if (wheel->index >= wheel->segments.size()) return LinkedOutcome{};
    const auto& landed = wheel->segments[wheel->index];
    return LinkedOutcome{landed.text, landed.link};
  }
  if (const auto* slots = std::get_if<SlotsPlay>(&play.item))
    return LinkedOutcome{slot_symbols_text(*slots), slots->link};
  return std::nullopt;
}

FinishedDraw finish_draw(std::string overlay_name, ShowPlay&& play) {
  auto outcome = draw_outcome(play);
  return {std::move(overlay_name), std::move(play.viewer), play.manual, std::move(play.chain), std::move(outcome)};
}

void add_launch_effects(OverlayEffects& effects, const OverlayInstance& overlay, const SlotAnnouncements& announced,
                        LastResults& last_results) {
  if (announced.started && !announced.started->item.silent) {
    if (auto sound = start_sound(announced.started->item)) effects.sounds.push_back(std::move(*sound));
  }
  if (announced.revealed) {
    const auto& play = announced.revealed->item;
    auto result = draw_outcome(play);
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
  if (announced.ended && std::holds_alternative<MediaPlay>(announced.ended->item.item)) {
    effects.linked.push_back(play_run(overlay, announced.ended->item, std::nullopt));
  }
}

}  // namespace trovalen::overlay_live
