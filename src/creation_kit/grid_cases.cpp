#include "creation_kit/grid_cases.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <variant>

namespace trovalen::creations {

namespace bj = boost::json;

namespace {

// The gift a rule's trigger names, when the trigger is one exact gift.
std::optional<std::uint64_t> exact_gift_of(const presets::Preset& scene, std::string_view rule_id) {
  auto rule = std::ranges::find(scene.rules, rule_id, &presets::Rule::id);
  if (rule == scene.rules.end()) return std::nullopt;
  const auto* exact = std::get_if<presets::GiftExact>(&rule->trigger);
  return exact ? exact->gift_id : std::nullopt;
}

GridCaseRow row_of(board_view::BoardCase board_case, const presets::Preset& scene) {
  GridCaseRow row{.rule = std::move(board_case.rule),
                  .icon = std::move(board_case.icon),
                  .gift_id = std::nullopt,
                  .name = std::move(board_case.name),
                  .coins = board_case.coins,
                  .text = std::move(board_case.text),
                  .custom = std::move(board_case.custom),
                  .hidden = board_case.hidden,
                  .gift_x = board_case.gift_x,
                  .gift_y = board_case.gift_y,
                  .gift_scale = board_case.gift_scale,
                  .gift2 = std::move(board_case.gift2),
                  .image_scale = board_case.image_scale,
                  .image_outline = std::move(board_case.image_outline),
                  .text_pos = std::move(board_case.text_pos),
                  .text_x = board_case.text_x,
                  .text_y = board_case.text_y};
  row.gift_id = exact_gift_of(scene, row.rule);
  return row;
}

bj::value optional_text(const std::optional<std::string>& text) { return text ? bj::value(*text) : bj::value(nullptr); }

}  // namespace

std::optional<std::vector<GridCaseRow>> grid_case_rows(const presets::PresetsFile& scenes, std::string_view scene_id,
                                                       const board_view::BoardLookups& lookups) {
  auto scene = std::ranges::find(scenes.presets, scene_id, &presets::Preset::id);
  if (scene == scenes.presets.end()) return std::nullopt;
  board_view::BoardView view = board_view::scene_board_view(*scene, lookups.gifts, lookups.actions, false);
  std::vector<GridCaseRow> rows;
  for (board_view::BoardCase& board_case : view.items) {
    if (rows.size() == kMaxGridCases) break;
    if (board_case.inside) continue;
    rows.push_back(row_of(std::move(board_case), *scene));
  }
  return rows;
}

bj::value grid_case_rows_json(const std::vector<GridCaseRow>& rows) {
  bj::array out;
  out.reserve(rows.size());
  for (const GridCaseRow& row : rows) {
    bj::object one;
    one["rule"] = row.rule;
    one["icon"] = row.icon;
    one["gift_id"] = row.gift_id ? bj::value(*row.gift_id) : bj::value(nullptr);
    one["name"] = row.name;
    one["coins"] = row.coins ? bj::value(*row.coins) : bj::value(nullptr);
    one["text"] = row.text;
    one["custom"] = optional_text(row.custom);
    one["hidden"] = row.hidden;
    if (row.gift_x) one["gift_x"] = *row.gift_x;
    if (row.gift_y) one["gift_y"] = *row.gift_y;
    if (row.gift_scale) one["gift_scale"] = *row.gift_scale;
    if (row.gift2) one["gift2"] = board_view::serialize_board_gift2(*row.gift2);
    if (row.image_scale) one["image_scale"] = *row.image_scale;
    if (row.image_outline) one["image_outline"] = board_view::serialize_image_outline(*row.image_outline);
    if (row.text_pos) one["text_pos"] = *row.text_pos;
    if (row.text_x) one["text_x"] = *row.text_x;
    if (row.text_y) one["text_y"] = *row.text_y;
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace trovalen::creations
