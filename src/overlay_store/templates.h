// The built-in style templates' reading: each entry's id, gallery name and tag, the kinds it
// suits, its design and its look, with the checks an entry must pass to be kept.
#pragma once

#include "overlay_store/style.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

struct StyleTemplate {
  std::string id;
  std::string name;
  std::string tag;
  std::vector<OverlayKind> kinds;
  std::uint8_t design = 1;
  OverlayStyle style;
  friend bool operator==(const StyleTemplate&, const StyleTemplate&) = default;
};

// The templates of a JSON array text, in its order. An entry is kept when its six fields read
// (an object, or an array of the six values in order), its id has 3 to 22 characters of a-z, 0-9
// and "-" without a "-" at either end or two in a row (the separator of preview page ids), it
// suits at least one kind, its design is 1 to 78, and no earlier entry has its id. A text that
// does not parse gives no template.
[[nodiscard]] std::vector<StyleTemplate> read_style_templates(std::string_view text);

// The template's exchanged form: id, name, tag, kinds, design, style.
[[nodiscard]] Json write_style_template(const StyleTemplate& entry);

}  // namespace trovalen::overlay_store
