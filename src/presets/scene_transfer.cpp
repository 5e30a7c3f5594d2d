// export_preset and import_preset: scenes travel between installations as files the user picks.
// The commands own the file handling; what the file holds beyond a scene file is the bundles'.
#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "presets/internal/scene_change.h"
#include "presets/scene_store.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <filesystem>

namespace trovalen::presets {

SceneFileBundles::SceneFileBundles(std::shared_ptr<const SceneStore> store) : store_(std::move(store)) {}

std::expected<std::string, std::string> SceneFileBundles::export_scene_bundle(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  const PresetsFile file = store_->presets_snapshot();
  auto scene =
      std::find_if(file.presets.begin(), file.presets.end(), [&](const Preset& p) { return p.id == scene_id; });
  if (scene == file.presets.end()) return std::unexpected(std::string(internal::kSceneNotFound));
  // No creation can be carried along: there are none on this installation to find.
  if (creation) return std::unexpected(std::string("Création introuvable."));
  boost::json::object body;
  body.emplace("name", scene->name);
  body.emplace("game", scene->game);
  body.emplace("rules", json::to_json(scene->rules));
  if (scene->overlay) body.emplace("overlay", json::to_json(*scene->overlay));
  boost::json::object document;
  document.emplace("format", "trovalen-scene");
  document.emplace("version", 1);
  document.emplace("scene", std::move(body));
  return json::to_pretty(document);
}

std::vector<std::string> SceneFileBundles::import_scene_bundle(const ImportedPreset&, std::string_view) { return {}; }

namespace internal {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;

// The export is written under "<file name>.tmp" beside the target, then renamed over it.
std::filesystem::path export_temporary(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

}  // namespace

void register_transfer_commands(commands::CommandTable& table, const SceneCommandDeps& deps) {
  table.add("export_preset", [deps](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    const std::filesystem::path target(commands::arg<std::string>(args, "path"));
    std::optional<std::string> creation = commands::opt_arg<std::string>(args, "creation");
    if (creation && creation->empty()) creation.reset();

    auto text = deps.bundles->export_scene_bundle(id, creation);
    if (!text) throw commands::CommandError(text.error());
    if (auto written = files::replace_file(target, export_temporary(target), *text); !written) {
      throw commands::CommandError("Impossible d'enregistrer le fichier : " + written.error().detail);
    }
    co_return nullptr;
  });
}

}  // namespace internal
}  // namespace trovalen::presets
