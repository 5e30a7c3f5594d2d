// The texts overlays show, filled from the streamer's templates: placeholders in braces become
// typed parts so that a page can draw the viewer, the gift and the amounts apart from the
// streamer's own words; and the one number format of every count shown on an overlay.
#pragma once

#include "base/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {

// What a part of a filled template holds; the page gives each a class of its own.
enum class TextKind : std::uint8_t { text, pseudo, cadeau, nombre, pieces };

// The kind's name as the pages know it ("text", "pseudo", "cadeau", "nombre", "pieces").
[[nodiscard]] std::string_view text_kind_name(TextKind kind) noexcept;

// One piece of a filled template. Lists built here never hold an empty `v` nor two adjacent
// `text` parts.
struct TextPart {
  TextKind k = TextKind::text;
  std::string v;
  friend bool operator==(const TextPart&, const TextPart&) = default;
};

// The values of one event. The caller cleans the texts first; a text with no gift passes an
// empty `cadeau` and 0 for both numbers.
struct OverlayTextValues {
  std::string_view pseudo;
  std::string_view cadeau;
  std::uint64_t nombre = 0;
  std::uint64_t pieces = 0;
};

// An event text: {pseudo}, {cadeau}, {nombre} and {pieces} (or {pièces}), in any letter case.
// Unknown placeholders stay as written.
[[nodiscard]] std::vector<TextPart> render_overlay_text(std::string_view text_template,
                                                        const OverlayTextValues& values);

// A result text of the wheel or the slots: {pseudo}, and {case} or {symboles} for the result.
[[nodiscard]] std::vector<TextPart> render_pseudo_text(std::string_view text_template, std::string_view pseudo,
                                                       std::string_view value);

// The decimal digits with a narrow no-break space (U+202F) before every group of three counted
// from the right: 1234567 gives "1 234 567" with that space.
[[nodiscard]] std::string format_thousands(std::uint64_t n);

// The parts as the pages read them: [{"k": kind, "v": text}, ...].
[[nodiscard]] json::Json text_parts_json(const std::vector<TextPart>& parts);

}  // namespace trovalen::overlay_live
