// The queue of one-shot shows of a media, wheel, loup-louve or slots overlay: one show at a time,
// a pause between shows, at most 20 waiting. Advancing it in time announces, once per show, its
// start, its result (after the reveal delay) and its end; the announcements become effects.
#pragma once

#include "overlay_live/game_steps.h"

#include <cstdint>
#include <deque>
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

struct ShownPlay {
  ShowPlay play;
  std::uint64_t seq = 0;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  friend bool operator==(const ShownPlay&, const ShownPlay&) = default;
};

struct WaitingPlay {
  ShowPlay play;
  std::uint64_t seq = 0;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const WaitingPlay&, const WaitingPlay&) = default;
};

inline constexpr std::size_t kMaxWaitingShows = 20;
inline constexpr std::uint64_t kShowGapMs = 500;

struct ShowQueue {
  std::optional<ShownPlay> shown;
  std::deque<WaitingPlay> waiting;  // oldest first, at most 20
  std::uint64_t sequence = 0;       // the last number given; the first show gets 1
  std::uint64_t dropped = 0;
  std::uint64_t next_start_ms = 0;
  std::uint64_t gap_ms = kShowGapMs;
  friend bool operator==(const ShowQueue&, const ShowQueue&) = default;
};

// The last show numbers whose start and whose result were announced, per overlay.
struct LaunchMarks {
  std::uint64_t last_started = 0;
  std::uint64_t last_revealed = 0;
  friend bool operator==(const LaunchMarks&, const LaunchMarks&) = default;
};
using LaunchMarksTable = std::unordered_map<std::string, LaunchMarks>;

// The overlay's marks, made empty when missing.
[[nodiscard]] LaunchMarks& launch_slot_entry(LaunchMarksTable& marks, const std::string& overlay_id);

// Queues a show (the oldest waiting one goes when 20 wait) and moves the queue on, so that a show
// pushed onto an idle queue starts at once. Returns the show's number.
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

// When everything queued will have been shown: the shown item's end (or the later of now and the
// next start), then the gap and the duration of each waiting item. Any timed queue uses it.
[[nodiscard]] std::uint64_t timed_queue_end_ms(std::optional<std::uint64_t> shown_end_ms, std::uint64_t next_start_ms,
                                               std::uint64_t gap_ms, const std::vector<std::uint64_t>& waiting_ms,
                                               std::uint64_t now_ms);
[[nodiscard]] std::uint64_t show_queue_end_ms(const ShowQueue& queue, std::uint64_t now_ms);

// A show's result: the landed case's text and link with the win sound, or the slots' symbols with
// the link and sound of their outcome. None for a media.
[[nodiscard]] std::optional<LinkedOutcome> show_result(const ShowPlay& play);

// The last result of each overlay.
using LastResults = std::unordered_map<std::string, LinkedOutcome>;

// The effects of the announcements: a start's spin sound; a result's sound, feed entry and linked
// run (recorded as the overlay's last result); the end of a media, one linked run.
void add_launch_effects(OverlayEffects& effects, const OverlayInstance& overlay, const SlotAnnouncements& announced,
                        LastResults& last_results);

}  // namespace trovalen::overlay_live
