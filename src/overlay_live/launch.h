// Launching an overlay's one-shot show (a viewer card, a media, a wheel spin, a slot machine
// spin) for the launch button, the overlay actions of scenes and the linked rules of overlays:
// the loop guard, the fair draws, the show records and their queuing. The caller finds the
// overlay, holds the locks, logs, raises the change signal and carries out the effects.
#pragma once

#include "overlay_live/launch_slots.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {

struct LaunchRequest {
  std::string overlay_id;
  LaunchViewer viewer;
  std::vector<std::string> chain;  // overlays whose linked rules led here, the latest last
  bool manual = false;             // by hand or as a test rather than by a live viewer
};

// A launch that went through: the show started at once, or waits with `pending` shows waiting
// (itself included).
struct LaunchOutcome {
  enum class Kind : std::uint8_t { started, queued } kind = Kind::started;
  std::uint64_t pending = 0;
  friend bool operator==(const LaunchOutcome&, const LaunchOutcome&) = default;
};

enum class LaunchRefusal : std::uint8_t {
  not_found,
  not_launchable,
  loop,
  too_deep,
  draw_failed,
  cards_full,
  no_media,
  media_missing,
  shows_full,
};

// The French sentence of a refusal, as the interface shows it.
[[nodiscard]] std::string launch_refusal_text(LaunchRefusal refusal);

// Whether the kind has a show to launch (cards, media, wheels, slots).
[[nodiscard]] bool is_launchable_kind(overlay_store::OverlayKind kind);

// The loop guard: an overlay already in the chain would launch itself again; a chain of two or
// more is deep enough. The loop is told first.
[[nodiscard]] std::optional<LaunchRefusal> check_launch_chain(std::string_view overlay_id,
                                                              const std::vector<std::string>& chain);

// The log line of a refused chain.
[[nodiscard]] std::string chain_refusal_log(std::string_view overlay_name, LaunchRefusal refusal);

// Where a wheel stops: the winning case by weight (0 without cases) and the place in it.
struct WheelDraw {
  std::size_t index = 0;
  double jitter = 0.5;
  friend bool operator==(const WheelDraw&, const WheelDraw&) = default;
};
[[nodiscard]] std::expected<WheelDraw, platform::RandomError> draw_wheel(
    RandomSource& source, const std::vector<overlay_store::WheelSegment>& segments);

// A show ready to queue and how long it lasts.
struct PreparedShow {
  ShowPlay play;
  std::uint64_t duration_ms = 0;
};

[[nodiscard]] PreparedShow wheel_show(const overlay_store::WheelSettings& settings, const WheelDraw& draw,
                                      const LaunchRequest& request, std::string_view overlay_name);
[[nodiscard]] PreparedShow slots_show(const overlay_store::SlotsSettings& settings, const SlotsSpin& spin,
                                      const LaunchRequest& request);
// A media show; `video_length_ms` is the length of a video when the library knows it.
[[nodiscard]] PreparedShow media_show(const overlay_store::MediaSettings& settings, std::string file, bool video,
                                      std::optional<std::uint64_t> video_length_ms, const LaunchRequest& request);

// Why a draw could not be prepared: the refusal and, for a failed random source, its cause (the
// caller logs "tirage impossible : " with it).
struct LaunchFailure {
  LaunchRefusal refusal = LaunchRefusal::draw_failed;
  std::string cause;
};

// The show of a wheel, loup-louve or slots overlay, drawn from `source`.
[[nodiscard]] std::expected<PreparedShow, LaunchFailure> prepare_draw_show(const OverlayInstance& overlay,
                                                                           const LaunchRequest& request,
                                                                           RandomSource& source);

// What queuing a show did: the answer, the effects of what the queue's advance started, revealed
// or ended (to carry out after the lock), and whether the overlay's state changed.
struct ShowLaunch {
  std::expected<LaunchOutcome, LaunchRefusal> result;
  OverlayEffects effects;
  bool changed = false;
};

// Advances the overlay's queue to now, then queues the show unless 20 wait. On `shows_full` the
// caller offers the overlay to its once-a-minute throttle and, when let through, logs and passes
// on `full_queue_warning`.
[[nodiscard]] ShowLaunch queue_show_launch(ShowQueue& queue, LaunchMarks& marks, const OverlayInstance& overlay,
                                           LastResults& last_results, PreparedShow show, std::uint64_t now_ms);

[[nodiscard]] std::string full_queue_warning(std::string_view overlay_name);

// The boards a card looks viewers up in (the points and taps boards of all time).
class CardBoards {
 public:
  enum class Board : std::uint8_t { points, taps };
  virtual ~CardBoards() = default;
  [[nodiscard]] virtual std::optional<Viewer> top(Board board) = 0;
  [[nodiscard]] virtual std::vector<Viewer> search(Board board, std::string_view nick, std::size_t limit) = 0;
};

// The viewer a card launch shows: the request's own viewer when it has an id; for a manual launch
// the first of the board; else the row whose nick is exactly the request's (its avatar replaced
// by the request's); else the request's nick and avatar without an id. A tap card looks in the
// taps board, an identity card in the points board, then the taps board.
[[nodiscard]] Viewer card_launch_viewer(overlay_store::OverlayKind kind, const LaunchRequest& request,
                                        CardBoards& boards);

}  // namespace trovalen::overlay_live
