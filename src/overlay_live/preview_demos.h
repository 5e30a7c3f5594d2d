// The made-up events of an overlay's preview: each press of the preview button plays the next
// demonstration of a rotation on the overlay's preview record (the demo viewer, the demo gift and
// the amounts all follow from the press number), and the previews' demonstration content is a few
// presses played at once. Pure steps over a record the caller holds.
#pragma once

#include "overlay_live/gift_facts.h"
#include "overlay_live/overlay_effects.h"
#include "overlay_live/state_copies.h"
#include "overlay_store/instance.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {

// One gift of the list the demonstrations pick from.
using DemoGift = GiftFacts;

// The gift shown when the list is empty (the catalogue always holds its built-in list, so only a
// catalogue not handed on yet gives none).
[[nodiscard]] DemoGift fallback_demo_gift();

// What a press draws from its number n (1 for the first press of an overlay).
struct DemoDraw {
  std::uint64_t n = 1;
  std::uint32_t viewer_number = 1;  // (n mod 9) + 1
  overlay_store::Viewer viewer;     // "apercu-{}" / "Viewer {}", no avatar
  DemoGift gift;                    // the gift at (37 n) mod (number of gifts)
  std::uint32_t count = 1;          // 1, 5 or 10 for n mod 3 = 0, 1, 2
  // ---- Games: the timer's gift, from the first ten of the list
  DemoGift timer_gift;  // the gift at (3n + 1) mod min(10, number of gifts)
};

[[nodiscard]] overlay_store::Viewer demo_viewer(std::uint64_t number);
[[nodiscard]] DemoDraw demo_draw(std::uint64_t n, std::span<const DemoGift> gifts);

// Demo chat text number (k − 1) mod 7.
[[nodiscard]] std::string_view demo_chat_text(std::uint64_t k);

// A board of ten demo viewers, viewer i with (i × b) mod 7 − 12 i + 133 hits.
[[nodiscard]] overlay_store::WordState demo_word_board(std::uint64_t b);

// ---- Action feed and viewer cards: the pieces the demonstrations share ---------------------------

// Demo action row `row` mod 4: the action's and the game's names.
struct DemoActionName {
  std::string_view action;
  std::string_view game;
};
[[nodiscard]] DemoActionName demo_action_name(std::uint64_t row);

// The card of step n of a card overlay (score, tap card, identity card; none for another kind):
// viewer (n mod 9) + 1, a score card ranked (n mod 10) + 1 with (11 − n mod 10) × 250 points, a
// tap card with its taps and rank by n mod 5 and on every third step a milestone.
[[nodiscard]] std::optional<PreviewCard> demo_card(overlay_store::OverlayKind kind, std::uint64_t n);

// What a press changed besides the record: the alert now shown when this press brought it on.
struct DemoOutcome {
  bool alert_changed = false;
  // The sounds the press plays: a game's result (its linked rule is not run), a card's own sound.
  OverlayEffects effects;
};

// The preview's alert type focus, when the streamer picked one while editing an alerts overlay.
using AlertFocus = std::optional<overlay_store::AlertType>;

// What a leaderboard's press shows: the board asked for (none: the overlay's own metric) and the
// gifts its rows pick from (empty: the fallback gift). `stored` holds the boards of the overlay as
// saved, which the broadcast pages show while its editor tries other settings: a press that asks
// for no board fills them too.
struct BoardPress {
  std::optional<overlay_store::LeaderboardMetric> metric;
  std::span<const DemoGift> gifts;
  std::span<const overlay_store::LeaderboardMetric> stored;
};

// Plays press `draw.n` of the instance's kind on `preview` at `now_ms`. Kinds without a
// demonstration of their own here leave the record as it is. `preview.simulations` is the
// caller's.
DemoOutcome apply_demonstration(PreviewState& preview, const overlay_store::OverlayInstance& instance,
                                const DemoDraw& draw, AlertFocus focus, std::uint64_t now_ms,
                                const BoardPress& board = {});

}  // namespace trovalen::overlay_live
