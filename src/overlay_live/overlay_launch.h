// Launching an overlay's one-shot show over the shared live state, for the launch button, the
// overlay actions of scenes and the linked rules of overlays: finds the overlay, guards against
// launch loops, draws under the random source's lock, queues the card or the show under the
// live-data lock, then plays, runs the effects and wakes the pages once that lock is released.
#pragma once

#include "overlay_live/launch.h"
#include "overlay_live/linked_rules.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay_live {

struct OverlaysState;

// Started, waiting with its place, or refused with the French text the interface shows.
[[nodiscard]] std::expected<LaunchOutcome, std::string> launch_overlay(OverlaysState& state,
                                                                       const LaunchRequest& request);

// The show of a media overlay: its media as the library has it now; `no_media` or
// `media_missing` otherwise.
[[nodiscard]] std::expected<PreparedShow, LaunchRefusal> prepare_media_show(
    const OverlaysState& state, const overlay_store::MediaSettings& settings, const LaunchRequest& request);

// Shows a screen page through the screens' launcher, called with no lock held: its answer as it
// is, or "Écrans indisponibles." while no launcher is installed.
[[nodiscard]] std::expected<std::string, std::string> launch_screen(const OverlaysState& state,
                                                                    const std::string& page_id,
                                                                    const std::string& payload);

// `launch_overlay` for the scenes' actions and the linked rules, while the overlays last (then
// "Overlays indisponibles.").
[[nodiscard]] LinkedLaunch overlay_launcher(std::weak_ptr<OverlaysState> handle);

// What the "overlay" game reaches through the overlays while they last: their launches and the
// screens' launcher.
[[nodiscard]] OverlayGameDeps overlay_game_deps(std::weak_ptr<OverlaysState> handle);

// The name a launch by the streamer's own hand goes under: the account's user name without white
// space at its ends nor the "@" it starts with, cleaned and cut to 64 characters; "Le streamer"
// when nothing is left.
[[nodiscard]] std::string streamer_launch_name(const std::optional<std::string>& tiktok_username);

}  // namespace trovalen::overlay_live
