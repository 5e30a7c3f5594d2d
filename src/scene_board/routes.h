// The boards on the overlay server: a scene's board page ("/o/w/scene-<key>") and a screen's
// legend page ("/o/w/legende-<screen id>") with their streams, and the cases' own pictures
// ("/o/scene-image/<key>/<name>"). A stream sends the page's form of the board ("board") at once,
// again when the scenes (or screens) change and at the latest every 20 seconds, never twice the
// same; "gone" once the scene or screen is deleted. A preview of a board with nothing on it shows
// four example cases, marked "sample".
#pragma once

#include "board_view/board_store.h"
#include "overlay/http_types.h"
#include "overlay/page_feed.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay {
class RouteRegistry;
}
namespace trovalen::presets {
class SceneStore;
}
namespace trovalen::screens {
class ScreensStore;
}

namespace trovalen::scene_board {

inline constexpr std::chrono::seconds kBoardRebuild{20};

// The page's picture of a scene's board (`preview` takes switched-off rules in and shows the
// example cases on a scene without rules); none once no scene has the key.
[[nodiscard]] std::optional<std::string> scene_page_payload(const presets::SceneStore& scenes,
                                                            const board_view::BoardLookups& lookups,
                                                            std::string_view key, bool preview);
// The same for a screen's legend.
[[nodiscard]] std::optional<std::string> legend_page_payload(const screens::ScreensStore& screens,
                                                             const board_view::GiftLookup& gifts,
                                                             std::string_view screen_id, bool preview);

[[nodiscard]] overlay::PageFeedSpec scene_page_feed(std::shared_ptr<const presets::SceneStore> scenes,
                                                    board_view::BoardLookups lookups,
                                                    std::chrono::milliseconds rebuild = kBoardRebuild);
[[nodiscard]] overlay::PageFeedSpec legend_page_feed(std::shared_ptr<const screens::ScreensStore> screens,
                                                     board_view::GiftLookup gifts,
                                                     std::chrono::milliseconds rebuild = kBoardRebuild);

// A case picture: only a name of the stored form that a case of the board with that key names,
// from that board's folder; "Introuvable." for anything else.
[[nodiscard]] overlay::Response serve_scene_image(const presets::SceneStore& scenes,
                                                  const std::filesystem::path& images_dir, std::string_view key,
                                                  std::string_view name, const overlay::Headers& request_headers);

struct BoardRoutes {
  std::shared_ptr<const presets::SceneStore> scenes;
  std::shared_ptr<const screens::ScreensStore> screens;  // none: legend pages stay unbuilt
  std::filesystem::path images_dir;
  board_view::BoardLookups lookups;
};
void register_board_routes(overlay::RouteRegistry& routes, BoardRoutes board);

}  // namespace trovalen::scene_board
