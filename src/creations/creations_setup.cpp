#include "creations/creations_setup.h"

#include "base/clock.h"
#include "base/ui_events.h"
#include "board_view/catalogue_lookups.h"
#include "creations/creation_stream.h"
#include "creations/load.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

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

}  // namespace

board_view::BoardLookups grid_board_lookups(const CreationsLinks& links) {
  return board_view::catalogue_board_lookups(links.gifts, links.builtin_catalogs, links.catalog_store);
}

std::shared_ptr<CreationsStore> setup_creations(StartupContext& ctx, CreationsLinks links) {
  NewShortId new_id = [] { return presets::new_short_id(); };
  CreationsLoad load = load_creations(ctx.data_folder, new_id);
  if (load.warning) ctx.warn(*load.warning);
  std::shared_ptr<CreationsStore> store = load.store;
  const std::uint64_t now_ms = ctx.clock ? ctx.clock->now_ms() : 0;
  sweep_creation_images(*store, static_cast<std::int64_t>(now_ms / 1000));
  if (ctx.ui) {
    store->set_change_text([](const CreationList& list) { return write_creations_compact(list); },
                           [ui = ctx.ui](std::string text) {
                             emit_json_text_or_log(*ui, "creations_changed", std::move(text),
                                                   "trovalen_app::creations");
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
