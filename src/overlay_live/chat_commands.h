// What viewers ask of the overlays from the chat: a score card on its command ("!score"), an
// identity card on "!carte", a tap card on "!tap" or when their taps cross a milestone, and the
// word boards' count of how often their messages hold the boards' words. These are steps of the
// live pass: each says whether the overlays changed and adds the sounds a new card plays.
#pragma once

#include "live_records/zeza_event.h"
#include "overlay_live/overlay_effects.h"
#include "overlay_live/tallies.h"
#include "overlay_store/store.h"
#include "overlay_store/word_lists.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr std::string_view kScoreCommand = "!score";
inline constexpr std::string_view kIdCardCommand = "!carte";
inline constexpr std::string_view kTapCardCommand = "!tap";

// Whether the chat text's first word is the command, whatever the case, the accents or a
// full-width "!": "!Score", "!SCORÉ" and "！score plus" all match "!score", "!scores" does not.
[[nodiscard]] bool chat_command_matches(std::string_view command, std::string_view text);

// Whom a word board counts a chat line for: the user's id unless empty or "0", else "@" and the
// handle, else "~" and the nick (both cleaned, 64 characters); none when all are empty.
[[nodiscard]] std::optional<std::string> word_board_viewer_key(const ZezaUser& user);

// How many times the board's words stand in the text's tokens, overlapping occurrences each.
[[nodiscard]] std::uint64_t count_word_hits(std::span<const overlay_store::WordKey> words,
                                            const overlay_store::WordKey& tokens);

// The chat line's score cards, word boards and identity cards, in that order; whether the overlays
// changed. An identity card that comes on screen at once adds its sound to `effects`.
[[nodiscard]] bool apply_chat_commands(OverlaysState& state, const overlay_store::InstanceList& list,
                                       const ZezaEvent& event, const Viewer& viewer, std::uint64_t now_ms,
                                       OverlayEffects& effects);

// The tap cards a chat line asks for or a like's milestone calls; whether the overlays changed. A
// tap card that comes on screen at once adds its sound to `effects`. Other events do nothing.
[[nodiscard]] bool apply_tap_cards(OverlaysState& state, const overlay_store::InstanceList& list,
                                   const ZezaEventKind& kind, const Viewer& viewer, std::uint64_t now_ms,
                                   OverlayEffects& effects);

// Hands on the taps board that tap card milestones are read in (all-time totals, which the live
// has already raised by the like at hand).
void set_tap_totals(OverlaysState& state, std::shared_ptr<const PointsValues> taps);
// Hands on the points board the score and identity cards read.
void set_point_totals(OverlaysState& state, std::shared_ptr<const PointsValues> points);

}  // namespace trovalen::overlay_live
