#include "creations/creations_setup.h"

#include "base/clock.h"
#include "base/ui_events.h"
#include "catalog/catalog_store.h"
#include "creations/creation_stream.h"
#include "creations/load.h"
#include "gifts/catalogue.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::creations {
namespace {

// The live's gifts, follows, shares and subscriptions go to the pages of creations.
class CreationsLiveFeed final : public LiveEventConsumer {
 public:
  explicit CreationsLiveFeed(std::shared_ptr<const CreationsStore> store) : store_(std::move(store)) {}
  void on_live_event(const ZezaEvent& event) override { store_->offer_zeza_event(event); }

 private:
  std::shared_ptr<const CreationsStore> store_;
};

// The catalogue's name, value and picture address of a gift, as the scene board shows them.
scene_board::GiftLookup catalogue_gift_lookup(std::shared_ptr<const gifts::GiftCatalogue> catalogue) {
  if (!catalogue) return {};
  return [catalogue](std::uint64_t id) -> std::optional<scene_board::GiftInfo> {
    return catalogue->entries.with([&](const gifts::GiftEntries& entries) -> std::optional<scene_board::GiftInfo> {
      auto found = entries.find(id);
      if (found == entries.end()) return std::nullopt;
      scene_board::GiftInfo info{.name = found->second.name, .diamonds = found->second.diamonds};
      if (found->second.image) info.image = fmt::format("/o/gift/{}", id);
      return info;
    });
  };
}

std::optional<scene_board::ActionInfo> action_info_of(const catalog::GameCatalog& game, std::string_view action_id) {
  auto action = std::ranges::find(game.actions, action_id, &catalog::ActionDef::id);
  if (action == game.actions.end()) return std::nullopt;
  return scene_board::ActionInfo{.label = action->label, .params = action->params, .category = action->category};
}

// A game's action as its catalogue describes it: the built-in catalogues first, then the added ones.
scene_board::ActionLookup catalogue_action_lookup(std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                                                  std::shared_ptr<const catalog::CatalogStore> store) {
  if (!builtin && !store) return {};
  return [builtin, store](std::string_view game, std::string_view action_id) -> std::optional<scene_board::ActionInfo> {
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

scene_board::BoardLookups grid_board_lookups(const CreationsLinks& links) {
  return {.gifts = catalogue_gift_lookup(links.gifts),
          .actions = catalogue_action_lookup(links.builtin_catalogs, links.catalog_store)};
}

std::shared_ptr<CreationsStore> setup_creations(StartupContext& ctx, CreationsLinks links) {
  NewShortId new_id = [] { return presets::new_short_id(); };
  CreationsLoad load = load_creations(ctx.data_folder, new_id);
  if (load.warning) ctx.warn(*load.warning);
  std::shared_ptr<CreationsStore> store = load.store;
  const std::uint64_t now_ms = ctx.clock ? ctx.clock->now_ms() : 0;
  sweep_creation_images(*store, static_cast<std::int64_t>(now_ms / 1000));
  if (ctx.ui) {
    store->set_change_hook([ui = ctx.ui](const CreationList& list) {
      emit_json_text_or_log(*ui, "creations_changed", write_creations_compact(list), "trovalen_app::creations");
    });
  }

  const std::filesystem::path local = ctx.app_local_data_dir.value_or(ctx.data_folder);
  auto packs = ctx.test_overrides.find<CutoutPacks>(kCutoutPacksService);
  if (!packs && links.pack_installer) packs = packs_from_installer(links.pack_installer, local / "voices");
  if (!packs) packs = packs_not_available(local / "jeux", local / "voices");
  auto loader = ctx.test_overrides.value_or(
      kCutoutEngineService, links.cutout_runtime ? gated_engine_loader(links.cutout_runtime) : no_engine_loader());
  std::shared_ptr<const Clock> clock = ctx.clock;
  if (!clock) clock = std::make_shared<SystemClock>();
  auto cutout = std::make_shared<CutoutService>(std::move(loader), clock);

  std::function<presets::PresetsFile()> scenes;
  if (links.scenes) scenes = [scenes_store = links.scenes] { return scenes_store->presets_snapshot(); };
  register_creation_commands(ctx.commands, {.edit = {.store = store, .clock = clock, .new_id = new_id},
                                            .scenes = std::move(scenes),
                                            .board_lookups = grid_board_lookups(links),
                                            .cutout = std::move(cutout),
                                            .packs = std::move(packs)});
  ctx.live->add(live_position::creations, std::make_shared<CreationsLiveFeed>(store), SimulatedEvents::reach);
  if (ctx.overlay_routes) {
    auto shared = ctx.test_overrides.find<const SharedImages>(kSharedImagesService);
    if (!shared) shared = links.shared_images;
    if (!shared) shared = std::make_shared<NoSharedImages>();
    auto stream = creation_stream_handler({.store = store,
                                           .scenes = links.scenes,
                                           .gift_image = std::move(links.gift_image),
                                           .shared = shared,
                                           .board_lookups = grid_board_lookups(links)});
    register_creation_routes(*ctx.overlay_routes, store, std::move(shared), std::move(stream));
  }
  return store;
}

}  // namespace trovalen::creations
