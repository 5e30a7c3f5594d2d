#include "scene_board/scene_board_setup.h"

#include "base/clock.h"
#include "board_view/catalogue_lookups.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "scene_board/bundles.h"
#include "scene_board/commands.h"
#include "scene_board/prune.h"
#include "scene_board/routes.h"
#include "screens/store.h"
#include "startup/startup_context.h"

namespace trovalen::scene_board {

void setup_scene_board(StartupContext& ctx, SceneBoardLinks links) {
  const std::filesystem::path images_dir = ctx.data_folder / kSceneImagesFolder;
  // The scenes are loaded and nothing reaches the pictures yet: the folders of boards gone since
  // the last run, and the pictures no case names, go now.
  prune_scene_images(images_dir, links.scenes->presets_snapshot());
  board_view::BoardLookups lookups =
      board_view::catalogue_board_lookups(links.gifts, links.builtin_catalogs, links.catalog_store);
  register_scene_board_commands(
      ctx.commands, {.scenes = links.scenes, .screens = links.screens, .images_dir = images_dir, .lookups = lookups});
  if (links.bundles) {
    if (auto scene_files = links.bundles->fallback()) {
      creations::EditContext edit;
      if (links.creations) {
        std::shared_ptr<const Clock> clock = ctx.clock;
        if (!clock) clock = std::make_shared<SystemClock>();
        edit = {.store = links.creations, .clock = std::move(clock), .new_id = [] { return presets::new_short_id(); }};
      }
      links.bundles->set(std::make_shared<BoardBundles>(links.scenes, std::move(scene_files), std::move(edit)));
    }
  }
  if (ctx.overlay_routes) {
    register_board_routes(
        *ctx.overlay_routes,
        {.scenes = links.scenes, .screens = links.screens, .images_dir = images_dir, .lookups = std::move(lookups)});
  }
}

}  // namespace trovalen::scene_board
