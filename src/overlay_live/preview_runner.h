// The preview button of an overlay: one made-up event played on the overlay's preview record,
// which the interface's preview pages draw; when the streamer lets tests reach the broadcast pages
// and no live runs, those pages draw the preview for a while too.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay_live {

struct OverlaysState;

// Which board a previewed leaderboard shows.
enum class SimulationKind : std::uint8_t { gift, combo, likes, diamonds };

// The broadcast pages draw the preview at least this long after a press shown on them.
inline constexpr std::uint64_t kPagePreviewMs = 15'000;

struct PreviewPress {
  std::optional<SimulationKind> kind;
  bool silent = false;    // no sound, and the games' previews stay as they are
  bool show_now = false;  // the broadcast pages are told to draw the preview
};

// Plays the next demonstration of the overlay's kind on its preview record: true when the
// broadcast pages were told to draw it, else false; the French error text when no overlay has the
// id.
[[nodiscard]] std::expected<bool, std::string> run_preview(OverlaysState& state, std::string_view id,
                                                           const PreviewPress& press);

// Drops everything the previews keep for an overlay (it was deleted).
void forget_previews(OverlaysState& state, std::string_view id);

}  // namespace trovalen::overlay_live
