#include "overlay_store/export.h"

#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/named_file.h"
#include "overlay_store/store.h"

#include <boost/describe/class.hpp>

#include <filesystem>

namespace trovalen::overlay_store {
namespace {

constexpr std::string_view kFormat = "trovalen-overlay";
constexpr std::uint64_t kExportVersion = 1;
constexpr std::string_view kNotAnOverlay = "Ce fichier n'est pas un overlay Trovalen.";
constexpr std::string_view kUnknownKind = "Type d'overlay inconnu.";

// A whole number written as one (no fraction, no exponent), from 0 to 255.
std::optional<std::uint8_t> small_whole(const Json* value) {
  if (value == nullptr) return std::nullopt;
  auto number = json::whole_int64(value);
  if (!number || (!value->is_int64() && !value->is_uint64()) || *number < 0 || *number > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*number);
}

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// The export file's members (written sorted by key).
struct ExportDocument {
  std::string format;
  std::uint64_t version = 0;
  std::string kind;
  std::string name;
  std::uint8_t design = 0;
  std::uint8_t dv = 0;
  Json style;
  Json settings;
};
BOOST_DESCRIBE_STRUCT(ExportDocument, (), (format, version, kind, name, design, dv, style, settings))

}  // namespace

std::string_view not_an_overlay_message() { return kNotAnOverlay; }

std::string build_overlay_export(const OverlayInstance& instance) {
  Json document = json::to_json(ExportDocument{.format = std::string(kFormat),
                                               .version = kExportVersion,
                                               .kind = std::string(enum_name(instance.kind())),
                                               .name = instance.name,
                                               .design = instance.design,
                                               .dv = kDesignVersion,
                                               .style = write_overlay_style(instance.style),
                                               .settings = serialize_overlay_settings(instance.settings)});
  return json::to_pretty(sorted_by_key(std::move(document)));
}

std::uint8_t migrate_imported_design(const Json* design, const Json* design_version) {
  auto number = small_whole(design);
  if (!number) return 1;
  return current_design(*number, small_whole(design_version).value_or(0));
}

std::expected<OverlayInstance, std::string> read_overlay_export(std::string_view bytes) {
  if (bytes.size() > kImportLimitBytes) return refuse("Fichier trop volumineux (256 Ko maximum).");
  if (utf8_lossy(bytes) != bytes) return refuse("Fichier d'overlay illisible.");
  // The depth limit also keeps a hostile file from reaching the recursive walks further on.
  auto parsed = json::parse_strict(without_byte_order_mark(bytes), {.max_depth = kImportMaxDepth});
  if (!parsed) return refuse(kNotAnOverlay);
  Json& document = *parsed;
  const auto* object = document.if_object();
  const Json* format = json::member(object, "format");
  if (!format || !format->is_string() || format->get_string() != kFormat) return refuse(kNotAnOverlay);
  if (const Json* version = object->if_contains("version")) {
    const bool whole = version->is_int64() || version->is_uint64();
    auto number = whole ? json::whole_int64(version) : std::nullopt;
    // A version too large for 64 signed bits is still a whole number of 2 or more.
    const bool newer = (number && *number >= 2) || (whole && !number);
    if (newer)
      return refuse("Cet overlay vient d'une version plus récente de Trovalen ZEZA : mettez l'application à jour.");
    if (!number || *number < 1) return refuse(kNotAnOverlay);
  }
  if (migrate_overlay_value(document) == Migration::drop) return refuse(kUnknownKind);
  object = document.if_object();
  const Json* kind_value = object->if_contains("kind");
  auto kind = kind_value && kind_value->is_string() ? parse_overlay_kind(kind_value->get_string()) : std::nullopt;
  if (!kind) return refuse(kUnknownKind);
  const Json* settings_value = object->if_contains("settings");
  auto settings = parse_overlay_settings(*kind, settings_value ? *settings_value : Json(nullptr));
  if (!settings) return std::unexpected(std::move(settings.error()));

  OverlayInstance instance;
  instance.settings = std::move(*settings);
  const Json* name = object->if_contains("name");
  instance.name = name && name->is_string() ? std::string(name->get_string()) : std::string();
  instance.design = migrate_imported_design(object->if_contains("design"), object->if_contains("dv"));
  const Json* style = object->if_contains("style");
  instance.style = parse_overlay_style(style ? *style : Json(nullptr));
  return instance;
}

std::expected<void, std::string> export_overlay_file(const OverlayInstanceStore& store, std::string_view id,
                                                     const commands::ChosenFile& file) {
  auto instance = store.find(id);
  if (!instance) return refuse("Overlay introuvable.");
  // The streamer's own file, not a store: no backup beside it, nothing set aside.
  return commands::write_chosen_file(file, build_overlay_export(*instance));
}

std::expected<OverlayInstance, std::string> import_overlay_file(OverlayInstanceStore& store,
                                                                const std::filesystem::path& path,
                                                                std::uint64_t now_ms) {
  // The rule for a file an argument names: a regular file whose own name is no symbolic link, a named
  // pipe or a device refused without waiting. One byte past the limit tells a file that is too
  // large without reading the rest of it.
  auto read = files::read_named_file_head(path, kImportLimitBytes + 1);
  if (!read) return std::unexpected(commands::named_file_error_text(read.error(), path));
  auto instance = read_overlay_export(read->bytes);
  if (!instance) return std::unexpected(std::move(instance.error()));
  return store.persist(std::move(*instance), now_ms);
}

}  // namespace trovalen::overlay_store
