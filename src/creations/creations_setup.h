// The creations at start-up: the store loaded (and its pictures swept when the load was clean),
// its change hook pushing `creations_changed`, its commands, its feed of the live for the pages of
// creations, and its page and pictures on the overlay server.
#pragma once

#include "creations/creations_commands.h"
#include "creations/onnx_engine.h"
#include "creations/routes.h"
#include "creations/store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
struct StartupContext;
namespace catalog {
struct GameCatalog;
class CatalogStore;
}  // namespace catalog
namespace game_packs {
class GamePackInstaller;
}
namespace gifts {
class GiftCatalogue;
}
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::creations {

// The outside services a test may replace (see StartupContext::test_overrides).
inline constexpr std::string_view kCutoutEngineService = "creations.cutout_engine";  // EngineLoader
inline constexpr std::string_view kCutoutPacksService = "creations.cutout_packs";    // CutoutPacks
inline constexpr std::string_view kSharedImagesService = "creations.shared_images";  // SharedImages

struct CreationsLinks {
  std::shared_ptr<const presets::SceneStore> scenes;  // none: no grid is pruned of gone rules
  std::shared_ptr<const SharedImages> shared_images;  // none: no shared picture
  // The gift catalogue's pictures as data URLs, for the pages of creations; none: no gift picture.
  std::function<std::optional<std::string>(std::uint64_t gift_id)> gift_image;
  // What names and prices a grid's cases: the gift catalogue (none: gifts are not named) and the
  // games' actions, built-in and added (none: the cases' default texts name no action).
  std::shared_ptr<const gifts::GiftCatalogue> gifts;
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin_catalogs;
  std::shared_ptr<const catalog::CatalogStore> catalog_store;
  // Installs the background-removal model as a game pack; none: the install is refused.
  std::shared_ptr<game_packs::GamePackInstaller> pack_installer;
  // The neural-network runtime, through its gate; none: the background removal has no engine.
  std::shared_ptr<const RuntimeOpenerSlot> cutout_runtime;
};

[[nodiscard]] std::shared_ptr<CreationsStore> setup_creations(StartupContext& ctx, CreationsLinks links);

// What names and prices the cases of a grid: the gift catalogue and the games' actions of `links`
// (the pages of shared creations draw their grids with the same).
[[nodiscard]] board_view::BoardLookups grid_board_lookups(const CreationsLinks& links);

}  // namespace trovalen::creations
