// The media a media overlay plays for one trigger: the chosen library file, whether it is a
// video, and how long it stays; or, when the overlay cannot play, the French sentence to show.
#pragma once

#include "overlay_live/launch_slots.h"
#include "overlay_store/settings_games.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

struct MediaPlayItem {
  overlay_live::MediaPlay media;  // the library file and whether it is a video
  overlay_live::LaunchViewer viewer;
  std::vector<std::string> texts;
  std::uint32_t count = 1;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const MediaPlayItem&, const MediaPlayItem&) = default;
};

// The item, or the sentence: "Choisissez d'abord un média pour cet overlay." without a chosen
// media, "Média introuvable : choisissez-en un autre." when the library does not hold it. A video
// played to its end lasts its length (at most five minutes) when the library knows it; anything
// else lasts `duration_s`.
[[nodiscard]] std::variant<MediaPlayItem, std::string> prepare_media_play(const overlay_live::OverlaysState& state,
                                                                          const overlay_store::MediaSettings& settings,
                                                                          overlay_live::LaunchViewer viewer,
                                                                          std::uint32_t count,
                                                                          std::vector<std::string> texts);

// The media settings a preview page plays with: previews stay silent.
[[nodiscard]] overlay_store::MediaSettings preview_media_settings(overlay_store::MediaSettings settings);

// A media overlay's demonstration: the media it would play for the demo viewer "Viewer 1" put on
// screen in `shows` while the demonstration cycle shows it (left as it was otherwise, or when the
// overlay cannot play). Returns when the page must be rebuilt for the cycle, if ever.
std::optional<std::uint64_t> show_media_demo(const overlay_live::OverlaysState& state,
                                             const overlay_store::MediaSettings& settings, std::uint64_t now_ms,
                                             bool frozen, overlay_live::ShowQueue& shows);

}  // namespace trovalen::overlay_engine
