// The cards of the score, identity and tap card overlays: who asked for one and, for a tap card
// that a milestone called, the milestone crossed. Each card overlay queues its cards one at a time.
#pragma once

#include "overlay_live/timed_queue.h"
#include "overlay_store/game_state.h"

#include <cstdint>
#include <optional>

namespace trovalen::overlay_live {

struct CardRequest {
  overlay_store::Viewer viewer;
  std::optional<std::uint64_t> milestone;  // tap cards called by a milestone only
  friend bool operator==(const CardRequest&, const CardRequest&) = default;
};

using CardRequests = CardQueue<CardRequest>;

}  // namespace trovalen::overlay_live
