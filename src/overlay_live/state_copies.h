// Copies of one overlay's state taken for its page, so that no lock of the overlays state is held
// while the page's view is shaped and sent, and the preview record of an overlay that the
// interface shows while the overlay is being designed.
#pragma once

#include "overlay_live/action_rows.h"
#include "overlay_live/card_requests.h"
#include "overlay_live/chat_lines.h"
#include "overlay_live/consumer_records.h"
#include "overlay_live/launch_slots.h"
#include "overlay_live/stats_board.h"
#include "overlay_live/timed_queue.h"
#include "overlay_store/game_state.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/word_boards.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace trovalen::overlay_live {

struct OverlaysState;

// A win overlay's counter.
struct WinCounter {
  std::int64_t value = 0;  // within -1,000,000,000 .. 1,000,000,000
  std::uint64_t gifts = 0;
  std::optional<std::uint64_t> last_gift_id;
  friend bool operator==(const WinCounter&, const WinCounter&) = default;
};

// A card a preview press queued: the viewer (and milestone) as a live card has them, and the
// made-up figures it shows where a live card reads the boards.
struct PreviewCard {
  CardRequest request;
  std::uint64_t value = 0;            // a score card's points, a tap card's taps
  std::optional<std::uint32_t> rank;  // none: not ranked
  friend bool operator==(const PreviewCard&, const PreviewCard&) = default;
};

// The cards of one previewed card overlay: at most 10 waiting, half a second apart.
struct PreviewCards : DisplayQueue<PreviewCard> {
  PreviewCards() { max_waiting = kMaxWaitingCards; }
};

// What a preview of one overlay keeps instead of the stored state; never saved. The preview
// runner adds its queues and demo data to it.
struct PreviewState {
  std::optional<overlay_store::GameState> game;  // the preview's game copy
  overlay_store::JarState jar;
  std::optional<overlay_store::GoalState> goal;  // none: the preview shows the stored goal

  // ---- Simulations: what the preview button made up, in the same forms as the live's ------------
  // Presses so far; each press shows the next demonstration of the rotation.
  std::uint64_t simulations = 0;
  std::optional<std::uint64_t> viewers;
  std::uint64_t peak_viewers = 0;
  DisplayQueue<Alert> alerts;
  ChatLog chat;
  RecentLog recent;
  LatestItems<HeartsBurst> hearts;
  LatestItems<CannonShot> cannon;
  WinCounter win;
  std::optional<overlay_store::WordState> word_board;  // none: no press filled it yet
  ShowQueue shows;                                     // the media shown and waiting
  ActionRows action_rows;
  LaunchMarks launch_marks;  // where the preview's last draw of a wheel or slot machine landed

  // ---- Leaderboards -------------------------------------------------------------------------------
  std::optional<Board> leaderboard;  // the simulated statistics board; none: an empty board

  // ---- Viewer cards: what the score, tap and identity card presses queued ------------------------
  PreviewCards cards;
};

// The preview record of an overlay that had none.
[[nodiscard]] PreviewState new_preview_state();

// The jar's state, an empty jar when it never received a coin.
[[nodiscard]] overlay_store::JarState copy_jar_state(const OverlaysState& state, std::string_view overlay_id);

// The game's state, none when the game was never started (its page shows the idle look).
[[nodiscard]] std::optional<overlay_store::GameState> copy_game_state(const OverlaysState& state,
                                                                      std::string_view overlay_id);

[[nodiscard]] overlay_store::JarState copy_preview_jar_state(const PreviewState& preview);

// The goal a previewed goal bar shows: the preview's own goal when it holds one, else a goal from
// nothing towards `target` (at least 1).
[[nodiscard]] overlay_store::GoalState goal_view(const PreviewState* preview, std::uint64_t target);

}  // namespace trovalen::overlay_live
