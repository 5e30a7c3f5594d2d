// A fest overlay's page at "/o/w/livefest-<key>" and its stream ("/o/w/livefest-<key>/events"
// and its WebSocket twin): the overlay's settings with everything it draws, as one "fest" event
// whenever that picture changed (looked at after each change of the fest and once a second, for
// the victories and the record announcement that end with the time), "gone" once the overlay no
// longer exists. In a preview a test key shows its demo overlay, and an overlay with nothing to
// show yet is filled with sample data.
#pragma once

#include "overlay/page_feed.h"

#include <chrono>
#include <memory>

namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::livefest {

class ZezaFest;

[[nodiscard]] overlay::PageFeedSpec livefest_feed(std::shared_ptr<const ZezaFest> fest,
                                                  std::chrono::milliseconds recompute = std::chrono::seconds(1));

// The page of a stored overlay, or of a test key in a preview; the blank page otherwise.
[[nodiscard]] overlay::Response render_livefest_page(const ZezaFest& fest, std::string_view key,
                                                     const overlay::QueryMap& query);

void register_livefest_routes(overlay::RouteRegistry& routes, std::shared_ptr<const ZezaFest> fest);

}  // namespace trovalen::livefest
