// The overlay creation a scene bundle may carry: its main page and WIN page written as the
// creations store writes their elements, grids bound to the exported scene naming it "@scene" and
// their cases by rule reference, and the names of pictures imported from this PC emptied (their
// files stay behind). On import the same elements come back onto the new scene's id and rules.
#pragma once

#include "base/json.h"
#include "creation_kit/records.h"
#include "presets/records.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::scene_board {

using json::Json;

// Each rule id to its position in the scene; of two rules that share an id, the later one.
using RulePositions = std::map<std::string, std::size_t, std::less<>>;
[[nodiscard]] RulePositions rule_positions(const std::vector<presets::Rule>& rules);

// "f-", 16 hexadecimal digits of either case, ".", then exactly "webp", "png", "jpg" or "gif".
[[nodiscard]] bool is_imported_picture_name(std::string_view text);

// Empties every string of `value` that is an imported picture's name (member names untouched);
// the number emptied, each occurrence counted.
std::size_t clear_imported_picture_names(Json& value);

// One page's elements for the bundle; adds the picture names emptied to `emptied`.
[[nodiscard]] Json serialize_bundle_creation_elements(const std::vector<creations::Element>& elements,
                                                      std::string_view scene_id, const RulePositions& positions,
                                                      std::size_t& emptied);

// The `creation` member of a bundle's scene: `name`, `format`, `elements`, and `look`, `win`,
// `win_look` where they apply.
[[nodiscard]] Json bundle_creation_section(const creations::Creation& main, const creations::Creation* win,
                                           std::string_view scene_id, const std::vector<presets::Rule>& rules,
                                           std::size_t& emptied);

// The creations store's own reading of a list of elements; the refusal's description otherwise.
[[nodiscard]] std::expected<std::vector<creations::Element>, std::string> parse_bundle_creation_elements(
    const Json& value);

// One page's elements from a bundle: grids bound to "@scene" relinked to the new scene and its
// rules, every picture name that is neither an uploaded nor a library picture's emptied; none when
// the value does not read.
[[nodiscard]] std::optional<std::vector<creations::Element>> read_bundle_elements(
    const Json& value, std::string_view scene_id, const std::vector<presets::Rule>& rules);

// The page look under `member` of the section; the default look when missing or unreadable.
[[nodiscard]] creations::PageLook read_bundle_page_look(const boost::json::object& section, std::string_view member);

}  // namespace trovalen::scene_board
