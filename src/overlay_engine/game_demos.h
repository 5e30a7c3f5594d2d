// The demonstrations of the game kinds (wheels, slot machines, battle, race, throne, auction,
// timer): invented but plausible content that previews show before any live. Every choice comes
// from the time and positions in sequences, never from chance, so that two pages opened at the
// same moment show the same thing and a running demonstration moves in steps.
#pragma once

#include "overlay_engine/demo.h"
#include "overlay_store/game_state.h"
#include "overlay_store/instance.h"

#include <cstdint>
#include <optional>
#include <span>

namespace trovalen::overlay_engine {

// The demonstration of a game kind at `now_ms`, from the gift catalogue's entries in its order;
// none for the other kinds. A `still` one needs no rebuilding.
[[nodiscard]] std::optional<DemoContent> game_demo_content(const overlay_store::OverlayInstance& instance,
                                                           std::uint64_t now_ms, bool still,
                                                           std::span<const overlay_store::GiftRef> gifts);

}  // namespace trovalen::overlay_engine
