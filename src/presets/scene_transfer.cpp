// export_preset and import_preset: scenes travel between installations as files the user picks.
// The commands own the file handling; what the file holds beyond a scene file is the bundles'.
#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "presets/internal/scene_change.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace trovalen::presets {

namespace {

// The largest scene file taken in.
constexpr std::size_t kImportLimitBytes = 1'048'576;

// A scene file: its format, its version and the scene, whose overlay is written only when present.
struct ExportedScene {
  std::string name;
  std::string game;
  decltype(Preset::rules) rules;
  decltype(Preset::overlay) overlay;
};
BOOST_DESCRIBE_STRUCT(ExportedScene, (), (name, game, rules, overlay))

constexpr std::string_view kOverlayMember[] = {"overlay"};
json::RecordForm json_record_form(json::MapTag, const ExportedScene*) {
  return {.required = {}, .omitted_when_empty = kOverlayMember};
}

struct ExportedSceneFile {
  std::string format;
  std::int64_t version = 1;
  ExportedScene scene;
};
BOOST_DESCRIBE_STRUCT(ExportedSceneFile, (), (format, version, scene))

}  // namespace

std::expected<std::string, std::string> importable_scene_text(const boost::json::object& document) {
  std::string text = json::to_pretty(document);
  if (text.size() > kImportLimitBytes) text = json::to_compact(document);
  if (text.size() > kImportLimitBytes) {
    return std::unexpected(fmt::format(
        "Scène trop volumineuse pour être exportée : {} Ko, un fichier de scène fait 1 Mo au plus (retirez des "
        "règles ou des actions)",
        (text.size() + 1023) / 1024));
  }
  if (!json::parse_strict(text, {.max_depth = kMaxSceneFileDepth})) {
    return std::unexpected(fmt::format(
        "Scène trop imbriquée pour être exportée : un fichier de scène a {} niveaux au plus (simplifiez les "
        "paramètres des actions)",
        kMaxSceneFileDepth));
  }
  return text;
}

SceneFileBundles::SceneFileBundles(std::shared_ptr<const SceneStore> store,
                                   std::shared_ptr<const ExportSceneSlot> extras)
    : store_(std::move(store)), extras_(std::move(extras)) {}

std::expected<std::string, std::string> SceneFileBundles::export_scene_bundle(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  const PresetsFile file = store_->presets_snapshot();
  auto scene =
      std::find_if(file.presets.begin(), file.presets.end(), [&](const Preset& p) { return p.id == scene_id; });
  if (scene == file.presets.end()) return std::unexpected(std::string(internal::kSceneNotFound));
  // No creation can be carried along: there are none on this installation to find.
  if (creation) return std::unexpected(std::string("Création introuvable."));
  json::Json written = json::to_json(ExportedSceneFile{
      .format = std::string(kSceneFileFormat),
      .scene = {.name = scene->name, .game = scene->game, .rules = scene->rules, .overlay = scene->overlay}});
  boost::json::object& document = written.as_object();
  if (extras_) extras_->call(scene->game, document);
  return importable_scene_text(document);
}

std::vector<std::string> SceneFileBundles::import_scene_bundle(const ImportedPreset&, std::string_view) { return {}; }

void SceneBundlesSlot::set(std::shared_ptr<SceneBundles> bundles) {
  std::lock_guard lock(mutex_);
  set_ = std::move(bundles);
}

void SceneBundlesSlot::set_fallback(std::shared_ptr<SceneBundles> fallback) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(fallback);
}

std::shared_ptr<SceneBundles> SceneBundlesSlot::fallback() const {
  std::lock_guard lock(mutex_);
  return fallback_;
}

std::shared_ptr<SceneBundles> SceneBundlesSlot::current() const {
  std::lock_guard lock(mutex_);
  return set_ ? set_ : fallback_;
}

std::expected<std::string, std::string> SceneBundlesSlot::export_scene_bundle(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  auto bundles = current();
  if (!bundles) return std::unexpected(std::string(internal::kSceneNotFound));
  return bundles->export_scene_bundle(scene_id, creation);
}

std::expected<ExportedSceneBundle, std::string> SceneBundlesSlot::export_scene_bundle_with_notes(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  auto bundles = current();
  if (!bundles) return std::unexpected(std::string(internal::kSceneNotFound));
  return bundles->export_scene_bundle_with_notes(scene_id, creation);
}

std::vector<std::string> SceneBundlesSlot::import_scene_bundle(const ImportedPreset& imported, std::string_view text) {
  auto bundles = current();
  return bundles ? bundles->import_scene_bundle(imported, text) : std::vector<std::string>{};
}

SceneTransfer::SceneTransfer(SceneCommandDeps deps) : deps_(complete_scene_deps(std::move(deps))) {}

std::expected<std::string, std::string> SceneTransfer::export_text(std::string_view scene_id,
                                                                   std::optional<std::string_view> creation) const {
  return deps_.bundles->export_scene_bundle(scene_id, creation);
}

std::expected<ExportedSceneBundle, std::string> SceneTransfer::export_with_notes(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  return deps_.bundles->export_scene_bundle_with_notes(scene_id, creation);
}

boost::asio::awaitable<std::expected<ImportedPreset, std::string>> SceneTransfer::import_text(std::string text,
                                                                                              ImportConsent consent,
                                                                                              UiEvents* ui) const {
  auto imported = internal::run_locked_change(deps_, [&] { return deps_.import_scene(text, consent); });
  if (!imported) co_return imported;
  co_await internal::announce_scene_change(deps_, ui);
  std::vector<std::string> notes = deps_.bundles->import_scene_bundle(*imported, text);
  imported->notes.insert(imported->notes.end(), notes.begin(), notes.end());
  co_return imported;
}

namespace internal {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The text of a file to import: read, at most one byte past the limit, and checked to be UTF-8
// before any lock is taken.
std::expected<std::string, std::string> read_import_text(const std::filesystem::path& path) {
  auto read = files::read_named_file_prefix(path, kImportLimitBytes);
  if (!read) return std::unexpected(commands::named_file_error_text(read.error(), path));
  if (read->size_bytes > kImportLimitBytes || read->bytes.size() > kImportLimitBytes) {
    return std::unexpected(std::string("Fichier trop volumineux (1 Mo maximum)"));
  }
  std::string& bytes = read->bytes;
  if (utf8_lossy(bytes) != bytes) return std::unexpected(std::string("Fichier de scène illisible"));
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.erase(0, kUtf8ByteOrderMark.size());
  return std::move(bytes);
}

}  // namespace

void register_transfer_commands(commands::CommandTable& table, const SceneCommandDeps& deps) {
  commands::restrict_file_writing(table, "export_preset");
  table.add("export_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    auto target = commands::chosen_file(ctx, commands::arg<std::string>(args, "path"));
    if (!target) throw commands::CommandError(target.error());
    std::optional<std::string> creation = commands::opt_arg<std::string>(args, "creation");
    if (creation && creation->empty()) creation.reset();

    auto text = deps.bundles->export_scene_bundle(id, creation);
    if (!text) throw commands::CommandError(text.error());
    if (auto written = commands::write_chosen_file(*target, *text); !written) {
      throw commands::CommandError(written.error());
    }
    co_return nullptr;
  });

  commands::restrict_file_reading(table, "import_preset");
  table.add("import_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const std::filesystem::path path(commands::arg<std::string>(args, "path"));
    const ImportConsent consent{
        commands::opt_arg<std::vector<std::string>>(args, "acceptedHosts").value_or(std::vector<std::string>{}),
        commands::opt_arg<std::vector<std::string>>(args, "acceptedActions").value_or(std::vector<std::string>{})};

    auto text = read_import_text(path);
    if (!text) throw commands::CommandError(text.error());
    // The bundle's board settings land in the stored scene, not in the answer.
    auto imported = co_await SceneTransfer(deps).import_text(std::move(*text), consent, ctx.ui);
    if (!imported) throw commands::CommandError(imported.error());
    co_return json::to_json(*imported);
  });
}

}  // namespace internal
}  // namespace trovalen::presets
