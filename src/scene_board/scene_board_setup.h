// The scene boards' and screen legends' start-up: the case pictures of deleted boards pruned,
// the board commands, the boards carried in scene bundles, and the board and legend pages with their streams and case
// pictures on the overlay server. Set up after the scenes, the screens and the creations, before the overlay server
// starts.
#pragma once

#include "creations/editing.h"

#include <memory>
#include <string>
#include <vector>

namespace trovalen {
struct StartupContext;
namespace catalog {
struct GameCatalog;
class CatalogStore;
}  // namespace catalog
namespace gifts {
class GiftCatalogue;
}
namespace presets {
class SceneBundlesSlot;
class SceneStore;
}  // namespace presets
namespace screens {
class ScreensStore;
}
}  // namespace trovalen

namespace trovalen::scene_board {

// The data folder's folder of case pictures.
inline constexpr const char* kSceneImagesFolder = "scene-images";

struct SceneBoardLinks {
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<screens::ScreensStore> screens;     // none: no legends
  std::shared_ptr<const gifts::GiftCatalogue> gifts;  // none: gifts are not named
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin_catalogs;
  std::shared_ptr<const catalog::CatalogStore> catalog_store;  // with the built-in ones: the action labels
  // Where the scene commands find their bundles: filled with the boards' (none: scene files alone).
  std::shared_ptr<presets::SceneBundlesSlot> bundles;
  // The creations a bundle carries and adds (none: a bundle's creation is refused on export and
  // noted on import).
  std::shared_ptr<creations::CreationsStore> creations;
};

void setup_scene_board(StartupContext& ctx, SceneBoardLinks links);

}  // namespace trovalen::scene_board
