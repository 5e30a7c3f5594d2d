// The board view: what a board page and the interface's board editor are fed. One case per rule
// of a scene (its trigger, gift picture and price, text, a summary of its actions, its place and
// look merged from the board settings and the rule's card settings), or one card per trigger of a
// screen's media (its legend). The view is built on request from a copy and never stored.
#pragma once

#include "board_settings/board_settings.h"
#include "catalog/records.h"
#include "presets/records.h"
#include "screens/records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::presets {
class SceneStore;
}

namespace trovalen::board_view {

using json::Json;

// The second trigger shown on a case.
struct BoardGift2 {
  std::string rule;  // the other rule's id, or the "gift:<id>" text
  std::string name;
  std::optional<std::string> image;
  std::string icon;
  std::optional<std::uint8_t> x;
  std::optional<std::uint8_t> y;
  std::optional<std::uint8_t> scale;
};

// One action of a rule as a case sums it up.
struct BoardAction {
  std::string label;
  std::optional<std::int64_t> qty;  // 1 or more
  std::string family;               // "aide", "gene", "chaos", "autre" or "overlay"
};

// One case (one row of a legend), fields in their written order.
struct BoardCase {
  std::string rule;
  std::string icon;
  std::optional<std::string> image;
  std::string name;
  std::optional<std::uint32_t> coins;
  std::optional<std::string> custom;
  std::string text;
  std::string default_text;
  bool hidden = false;
  std::string side = "auto";
  std::int32_t pos = 0;
  bool disabled = false;
  std::optional<std::uint8_t> gift_x;
  std::optional<std::uint8_t> gift_y;
  std::optional<std::uint8_t> gift_scale;
  std::optional<BoardGift2> gift2;
  std::optional<std::string> inside;
  std::optional<std::uint16_t> image_scale;
  std::optional<std::pair<std::string, std::uint8_t>> image_outline;
  std::optional<std::string> text_pos;
  std::optional<std::uint8_t> text_x;
  std::optional<std::uint8_t> text_y;
  std::vector<BoardAction> actions;
};

// One board: a scene's (`scene` its id) or a screen's legend (`scene` the screen's id).
struct BoardView {
  std::string scene;
  std::string name;
  boards::SceneOverlay settings;
  std::vector<BoardCase> items;
  bool sample = false;  // the cases are example cases
};

// A gift of the gift catalogue as a board shows it.
struct GiftInfo {
  std::string name;
  std::uint32_t diamonds = 0;
  std::optional<std::string> image;  // the picture's address
};
// What a game's catalogue says of one action.
struct ActionInfo {
  std::string label;
  std::vector<catalog::ParamDef> params;
  std::string category;
};
// Shared look-ups, callable from any thread; nothing for a key they do not know.
using GiftLookup = std::function<std::optional<GiftInfo>(std::uint64_t gift_id)>;
using ActionLookup = std::function<std::optional<ActionInfo>(std::string_view game, std::string_view action_id)>;

// The board settings a scene carries, read with the board settings' JSON form; none when the
// scene has none or when they do not read.
[[nodiscard]] std::optional<boards::SceneOverlay> board_settings_of(const presets::Preset& scene);
// The board settings in the form the scenes carry them.
[[nodiscard]] presets::SceneOverlay carried_board_settings(const boards::SceneOverlay& settings);

// The board of a scene: a case per rule in the rules' order, switched-off rules only with
// `include_disabled` (marked `disabled`), second triggers folded.
[[nodiscard]] BoardView scene_board_view(const presets::Preset& scene, const GiftLookup& gift_lookup,
                                         const ActionLookup& action_lookup, bool include_disabled);

// The summary of one action of a rule.
[[nodiscard]] BoardAction board_action_summary(const ActionRef& action, const ActionLookup& action_lookup);

// A copy of the first scene whose board settings carry `key`; none when no scene has it.
[[nodiscard]] std::optional<presets::Preset> find_scene_by_board_key(const presets::SceneStore& store,
                                                                     std::string_view key);

// An example gift case ("exemple-<id>"), named and priced by the catalogue when it knows the gift.
[[nodiscard]] BoardCase board_sample_gift_case(const GiftLookup& gift_lookup, std::uint64_t gift_id,
                                               std::string_view fallback_name, std::uint32_t fallback_coins,
                                               std::string_view text);
// An example case of another trigger.
[[nodiscard]] BoardCase sample_trigger_row(std::string_view rule, std::string_view icon, std::string_view name,
                                           std::string_view text);

// The default legend settings of a screen that has none.
[[nodiscard]] boards::SceneOverlay default_legend_settings();
// The legend of a screen: one card per trigger of its media in their order (one per gift of a
// gift list), switched-off media only with `include_disabled`.
[[nodiscard]] BoardView screen_legend_view(const screens::Screen& screen, const GiftLookup& gift_lookup,
                                           bool include_disabled);

// What overlay pages receive: no hidden case, no case shown inside another, no action lists and
// no card settings.
[[nodiscard]] BoardView page_board_view(BoardView view);

// The JSON forms: the whole view, and the two members the creations' grid cases share.
[[nodiscard]] Json board_view_json(const BoardView& view);
[[nodiscard]] Json serialize_board_gift2(const BoardGift2& gift2);
[[nodiscard]] Json serialize_image_outline(const std::pair<std::string, std::uint8_t>& outline);
// The compact JSON text of the view.
[[nodiscard]] std::string serialize_scene_board_view(const BoardView& view);

}  // namespace trovalen::board_view
