#include "presets/presets_setup.h"

#include "startup/startup_context.h"

namespace trovalen::presets {

std::shared_ptr<SceneStore> setup_presets(StartupContext& ctx, SceneCatalogs catalogs) {
  PresetsLoadInput input;
  input.path = ctx.data_folder / "presets.json";
  input.catalogs = std::move(catalogs.catalogs);
  input.builtin_game_ids = std::move(catalogs.builtin_game_ids);
  input.make_catalog_store = std::move(catalogs.make_catalog_store);
  input.clock = ctx.clock;
  LoadedPresets loaded = load_presets(std::move(input));
  for (std::string& warning : loaded.warnings) ctx.warn(std::move(warning));
  return std::move(loaded.store);
}

}  // namespace trovalen::presets
