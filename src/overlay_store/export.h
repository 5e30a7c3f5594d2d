// The overlay export file: one overlay's kind, name, design, look and settings (no id, no creation
// time) in a small self-describing document that another installation can import as a new
// overlay. Imported files come from other people: they are size- and depth-limited and checked
// in a fixed order, the first failing check giving the answer.
#pragma once

#include "commands/named_file.h"
#include "overlay_store/instance.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace trovalen::overlay_store {

class OverlayInstanceStore;

inline constexpr std::size_t kImportLimitBytes = 262'144;
// Deepest nesting of arrays and objects an imported document may have.
inline constexpr std::size_t kImportMaxDepth = 64;

// The document's text: members in ascending byte order at every level, two-space pretty form.
[[nodiscard]] std::string build_overlay_export(const OverlayInstance& instance);

// The design of an imported document: 1 without a design (or one outside 0 to 255), an old
// numbering (`dv` below 2) renumbered. Not yet bounded to the designs that exist.
[[nodiscard]] std::uint8_t migrate_imported_design(const Json* design, const Json* design_version);

// "Ce fichier n'est pas un overlay Trovalen."
[[nodiscard]] std::string_view not_an_overlay_message();

// The overlay a document's bytes describe, or the French refusal of the first check that fails.
// The instance has neither id nor creation time yet and is not yet made valid.
[[nodiscard]] std::expected<OverlayInstance, std::string> read_overlay_export(std::string_view bytes);

// Writes the export document of the instance `id` to the file the streamer chose
// (commands::write_chosen_file).
[[nodiscard]] std::expected<void, std::string> export_overlay_file(const OverlayInstanceStore& store,
                                                                   std::string_view id,
                                                                   const commands::ChosenFile& file);

// Reads the file at `path` and adds its overlay at the end of the list with a fresh id, created
// at `now_ms`; the stored instance, or the French refusal. The file is only read.
[[nodiscard]] std::expected<OverlayInstance, std::string> import_overlay_file(OverlayInstanceStore& store,
                                                                              const std::filesystem::path& path,
                                                                              std::uint64_t now_ms);

}  // namespace trovalen::overlay_store
