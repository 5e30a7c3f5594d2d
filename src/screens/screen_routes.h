// A screen's page ("/o/w/ecran-<id>"), its stream and its media files ("/o/screen/<id>/<name>").
// The stream sends the screen's settings ("settings", again after each change of the screens,
// "gone" once the screen is deleted) and every play of the screen ("play"; a preview only gets the
// tests, and "zeza_open" when a real page of the screen opens or closes). A real page follows the
// screen's queue (its player takes entries only while one does), counts among the open pages and
// gets the play running when it opens.
#pragma once

#include "overlay/page_feed.h"

#include <memory>
#include <string>
#include <string_view>

namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::screens {

class ScreensStore;

// The settings the page reads, compact: id, name, simultaneous, items (their number), gift_fx
// (the screen of gift animations), gap_ms; none when the screen does not exist.
[[nodiscard]] std::optional<std::string> screen_settings_json(const ScreensStore& store, std::string_view screen_id);

// The screens' page feed.
[[nodiscard]] overlay::PageFeedSpec screen_page_feed(std::shared_ptr<ScreensStore> store);

void register_screen_routes(overlay::RouteRegistry& routes, std::shared_ptr<ScreensStore> store);

}  // namespace trovalen::screens
