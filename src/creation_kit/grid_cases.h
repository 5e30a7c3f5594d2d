// The cases a grid element draws for one scene: the scene board's cases of its enabled rules, as
// the board shows them today, computed from a copy of the scenes on every call and never stored
// (a grid stores only the streamer's overrides, keyed by each case's rule).
#pragma once

#include "board_view/board_store.h"
#include "presets/records.h"

#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::creations {

// A grid draws at most this many cases of a scene.
inline constexpr std::size_t kMaxGridCases = 200;

// One case of a scene, fields in their written order.
struct GridCaseRow {
  std::string rule;
  std::string icon;
  std::optional<std::uint64_t> gift_id;
  std::string name;
  std::optional<std::uint32_t> coins;
  std::string text;
  std::optional<std::string> custom;
  bool hidden = false;
  std::optional<std::uint8_t> gift_x;
  std::optional<std::uint8_t> gift_y;
  std::optional<std::uint8_t> gift_scale;
  std::optional<board_view::BoardGift2> gift2;
  std::optional<std::uint16_t> image_scale;
  std::optional<std::pair<std::string, std::uint8_t>> image_outline;
  std::optional<std::string> text_pos;
  std::optional<std::uint8_t> text_x;
  std::optional<std::uint8_t> text_y;
};

// The cases of the first scene of `scenes` whose id is exactly `scene_id`: its enabled rules in
// the board's order, a rule shown inside another's case left out, the first `kMaxGridCases`
// kept. None when no scene has that id.
[[nodiscard]] std::optional<std::vector<GridCaseRow>> grid_case_rows(const presets::PresetsFile& scenes,
                                                                     std::string_view scene_id,
                                                                     const board_view::BoardLookups& lookups);

// The JSON array of the rows; a setting is written only when set, the other keys always.
[[nodiscard]] boost::json::value grid_case_rows_json(const std::vector<GridCaseRow>& rows);

}  // namespace trovalen::creations
