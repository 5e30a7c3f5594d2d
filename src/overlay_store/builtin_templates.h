// The gallery of ready-made looks that the program carries: 108 templates over every overlay
// kind, read once on first use.
#pragma once

#include "overlay_store/templates.h"

#include <vector>

namespace trovalen::overlay_store {

// The built-in templates in gallery order; the same list for the life of the process.
[[nodiscard]] const std::vector<StyleTemplate>& builtin_templates();

}  // namespace trovalen::overlay_store
