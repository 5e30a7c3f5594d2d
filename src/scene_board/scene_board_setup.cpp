#include "scene_board/scene_board_setup.h"

#include "base/clock.h"
#include "catalog/catalog_store.h"
#include "gifts/catalogue.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "scene_board/bundles.h"
#include "scene_board/commands.h"
#include "scene_board/prune.h"
#include "scene_board/routes.h"
#include "screens/store.h"
#include "startup/startup_context.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::scene_board {

namespace {

GiftLookup catalogue_gift_lookup(std::shared_ptr<const gifts::GiftCatalogue> catalogue) {
  if (!catalogue) return {};
  return [catalogue](std::uint64_t id) -> std::optional<GiftInfo> {
    return catalogue->entries.with([&](const gifts::GiftEntries& entries) -> std::optional<GiftInfo> {
      auto found = entries.find(id);
      if (found == entries.end()) return std::nullopt;
      GiftInfo info{.name = found->second.name, .diamonds = found->second.diamonds};
      // The overlay server serves the catalogue's own picture of the gift.
      if (found->second.image) info.image = fmt::format("/o/gift/{}", id);
      return info;
    });
  };
}

std::optional<ActionInfo> action_info_of(const catalog::GameCatalog& game, std::string_view action_id) {
  auto action = std::ranges::find(game.actions, action_id, &catalog::ActionDef::id);
  if (action == game.actions.end()) return std::nullopt;
  return ActionInfo{.label = action->label, .params = action->params, .category = action->category};
}

ActionLookup catalogue_action_lookup(std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                                     std::shared_ptr<const catalog::CatalogStore> store) {
  return [builtin, store](std::string_view game, std::string_view action_id) -> std::optional<ActionInfo> {
    if (builtin) {
      auto entry = std::ranges::find(*builtin, game, &catalog::GameCatalog::game);
      if (entry != builtin->end()) return action_info_of(*entry, action_id);
    }
    if (!store) return std::nullopt;
    std::optional<catalog::GameCatalog> entry = store->catalog_game_entry(game);
    return entry ? action_info_of(*entry, action_id) : std::nullopt;
  };
}

}  // namespace

void setup_scene_board(StartupContext& ctx, SceneBoardLinks links) {
  const std::filesystem::path images_dir = ctx.data_folder / kSceneImagesFolder;
  // The scenes are loaded and nothing reaches the pictures yet: the folders of boards gone since
  // the last run, and the pictures no case names, go now.
  prune_scene_images(images_dir, links.scenes->presets_snapshot());
  BoardLookups lookups{.gifts = catalogue_gift_lookup(links.gifts),
                       .actions = catalogue_action_lookup(links.builtin_catalogs, links.catalog_store)};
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
