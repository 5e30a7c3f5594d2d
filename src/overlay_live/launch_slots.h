// The queue of one-shot shows of a media, wheel, loup-louve or slots overlay: one show at a time,
// a pause between shows, at most 20 waiting. Advancing it in time announces, once per show, its
// start, its result (after the reveal delay) and its end; the announcements become effects.
#pragma once

#include "overlay_live/game_steps.h"
#include "overlay_live/timed_queue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace trovalen::overlay_live {

// Who a launch is for; `nick` is never empty (callers put a fallback name).
struct LaunchViewer {
  std::string nick;
  std::optional<std::string> avatar;
  std::optional<std::string> id;  // only for a launch caused by a live viewer
  friend bool operator==(const LaunchViewer&, const LaunchViewer&) = default;
};

// A media of the library shown for a while.
struct MediaPlay {
  std::string file;
  bool video = false;
  friend bool operator==(const MediaPlay&, const MediaPlay&) = default;
};

// One case of a wheel as it was at launch.
struct WheelCase {
  std::string text;
  std::string color;
  std::optional<overlay_store::WheelTeam> team;
  std::optional<RuleLink> link;
  friend bool operator==(const WheelCase&, const WheelCase&) = default;
};

// A wheel spin: where it stops and how it turns.
struct WheelSpin {
  std::size_t index = 0;
  double jitter = 0.5;  // where inside the winning case the pointer stops, in [0.15, 0.85)
  std::uint32_t turns = 3;
  std::uint64_t spin_ms = 0;
  std::vector<WheelCase> segments;
  std::string result_text;
  std::optional<RuleSound> tick_sound;
  std::optional<RuleSound> win_sound;
  std::string overlay_name;
  friend bool operator==(const WheelSpin&, const WheelSpin&) = default;
};

// A slot machine's spin with the text, link and sound of its outcome.
struct SlotsPlay {
  SlotsSpin spin;
  std::vector<std::string> symbols;  // the machine's symbols at launch
  std::string text;
  std::optional<RuleLink> link;
  std::optional<RuleSound> sound;
  std::optional<RuleSound> spin_sound;
  std::uint64_t spin_ms = 0;
  friend bool operator==(const SlotsPlay&, const SlotsPlay&) = default;
};

// One show and what every show carries.
struct ShowPlay {
  std::variant<MediaPlay, WheelSpin, SlotsPlay> item;
  LaunchViewer viewer;
  std::vector<std::string> chain;  // the overlays whose linked rules led here, the latest last
  bool manual = false;
  bool silent = false;  // its sounds do not play
  friend bool operator==(const ShowPlay&, const ShowPlay&) = default;
};

// The delay after its start at which a show reveals its result; none for a media, which has none.
[[nodiscard]] std::optional<std::uint64_t> reveal_delay_ms(const ShowPlay& play);

inline constexpr std::size_t kMaxWaitingShows = 20;

// The shows of one overlay: the one timed queue, with at most 20 waiting and the 500 ms gap.
struct ShowQueue : DisplayQueue<ShowPlay> {
  ShowQueue() { max_waiting = kMaxWaitingShows; }
};
using ShownPlay = DisplayQueue<ShowPlay>::Shown;

// Where a wheel or a slot machine stands once a draw is revealed: every page starts the next spin
// from there, so that all of them show the same motion.
struct DrawRest {
  std::size_t index = 0;               // a wheel's landed case
  double position = 0.5;               // where inside that case, 0 to 1
  std::array<std::size_t, 3> reels{};  // a slot machine's landed symbols
  friend bool operator==(const DrawRest&, const DrawRest&) = default;
};

// Where the show stands once revealed; none for a media, which draws nothing.
[[nodiscard]] std::optional<DrawRest> draw_rest(const ShowPlay& play);

// The last show numbers whose start and whose result were announced, per overlay, and where the
// last revealed draw landed.
struct LaunchMarks {
  std::uint64_t last_started = 0;
  std::uint64_t last_revealed = 0;
  std::optional<DrawRest> rest;  // none before the first revealed draw
  friend bool operator==(const LaunchMarks&, const LaunchMarks&) = default;
};
using LaunchMarksTable = std::unordered_map<std::string, LaunchMarks>;

// The overlay's marks, made empty when missing.
[[nodiscard]] LaunchMarks& launch_slot_entry(LaunchMarksTable& marks, const std::string& overlay_id);

// Queues a show (the oldest waiting one goes when 20 wait) and moves the queue on, so that a show
// pushed onto an idle queue starts at once. Returns the show's number. The queue's end time is
// `queue_end_ms` of timed_queue.h.
std::uint64_t push_show(ShowQueue& queue, ShowPlay play, std::uint64_t duration_ms, std::uint64_t now_ms);

// Each at most once per show.
struct SlotAnnouncements {
  std::optional<ShownPlay> ended;
  std::optional<ShownPlay> started;
  std::optional<ShownPlay> revealed;
  friend bool operator==(const SlotAnnouncements&, const SlotAnnouncements&) = default;
};

struct SlotAdvance {
  bool changed = false;
  SlotAnnouncements announced;
  friend bool operator==(const SlotAdvance&, const SlotAdvance&) = default;
};

// Moves the queue on to `now_ms`: the shown show ends at its end time, the next one starts once
// the gap has passed; announces starts, results and ends not announced before.
[[nodiscard]] SlotAdvance advance_launch_slot(ShowQueue& queue, LaunchMarks& marks, std::uint64_t now_ms);

// The next time the slot needs advancing, or none while nothing waits on time.
[[nodiscard]] std::optional<std::uint64_t> launch_slot_due_ms(const ShowQueue& queue, const LaunchMarks& marks);

// The three landed symbols joined by single spaces; a reel outside the symbols shows "?".
[[nodiscard]] std::string slot_symbols_text(const SlotsPlay& play);

// A show's result: the landed case's text (empty for an index outside the cases) and link, or
// the slots' symbols and the link of their outcome. None for a media, which draws nothing.
[[nodiscard]] std::optional<LinkedOutcome> draw_outcome(const ShowPlay& play);

// The record the launcher reads back once a draw is over.
struct FinishedDraw {
  std::string overlay_name;
  LaunchViewer viewer;
  bool manual = false;
  std::vector<std::string> chain;
  std::optional<LinkedOutcome> outcome;  // none for a show that draws nothing
  friend bool operator==(const FinishedDraw&, const FinishedDraw&) = default;
};

// The overlay's name, the show's viewer, flag and chain as they were, and `draw_outcome`.
[[nodiscard]] FinishedDraw finish_draw(std::string overlay_name, ShowPlay&& play);

// The last result of each overlay.
using LastResults = std::unordered_map<std::string, LinkedOutcome>;

// The effects of the announcements: a start's spin sound; a result's sound, feed entry and linked
// run (recorded as the overlay's last result); the end of a media, one linked run.
void add_launch_effects(OverlayEffects& effects, const OverlayInstance& overlay, const SlotAnnouncements& announced,
                        LastResults& last_results);

}  // namespace trovalen::overlay_live
