#include "presets/presets_setup.h"

#include "presets/scene_file.h"
#include "startup/startup_context.h"

namespace trovalen::presets {

std::shared_ptr<SceneStore> setup_presets(StartupContext& ctx, SceneCatalogs catalogs, SceneCommandHooks hooks) {
  PresetsLoadInput input;
  input.path = ctx.data_folder / "presets.json";
  input.catalogs = std::move(catalogs.catalogs);
  input.builtin_game_ids = std::move(catalogs.builtin_game_ids);
  input.make_catalog_store = std::move(catalogs.make_catalog_store);
  input.clock = ctx.clock;
  LoadedPresets loaded = load_presets(std::move(input));
  for (std::string& warning : loaded.warnings) ctx.warn(std::move(warning));
  // The games that features set up later add (custom games, Minecraft) are unknown to the load:
  // their scenes' actions are judged again once every game is registered.
  ctx.after_setup([store = loaded.store, warnings = ctx.warnings] {
    for (std::string& warning : recheck_scene_rules(*store)) {
      warnings->with([&](auto& list) { list.push_back(std::move(warning)); });
    }
  });

  SceneCommandDeps deps;
  deps.store = loaded.store;
  deps.active_scene = std::make_shared<ActiveSceneSource>(loaded.store, std::move(hooks.game_label));
  deps.note_active_scene = std::move(hooks.note_active_scene);
  deps.send_reload_rules = std::move(hooks.send_reload_rules);
  deps.clock = ctx.clock;
  if (hooks.import_scene) {
    deps.import_scene = [slot = std::move(hooks.import_scene), store = loaded.store, clock = ctx.clock](
                            std::string_view text, const ImportConsent& consent) {
      if (auto import = slot->get()) return (*import)(text, consent);
      return import_scene_file(*store, text, clock.get());
    };
  }
  deps.export_scene = std::move(hooks.export_scene);
  if (hooks.bundles) {
    hooks.bundles->set_fallback(std::make_shared<SceneFileBundles>(deps.store, deps.export_scene));
    deps.bundles = std::move(hooks.bundles);
  }
  deps = complete_scene_deps(std::move(deps));
  if (hooks.on_transfer) hooks.on_transfer(std::make_shared<const SceneTransfer>(deps));
  register_scene_commands(ctx.commands, std::move(deps));
  return std::move(loaded.store);
}

}  // namespace trovalen::presets
