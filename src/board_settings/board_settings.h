// The settings of a board page (a scene's board, a screen's legend): the look of the whole board
// (`SceneOverlay`) and the streamer's adjustments of each card (`ItemSettings`), their JSON form
// as the stores, the commands and the board pages carry it, and the rule that brings any board
// settings into range before they are saved. Reading never cleans; saving always normalises.
#pragma once

#include "base/json_mapping.h"

#include <boost/describe/class.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::boards {

using json::Json;

// One card's own settings, fields in their written order.
struct ItemSettings {
  std::string text;
  bool hidden = false;
  std::string image;  // a stored picture name of the board's folder
  std::string side;   // "gauche", "droite" or empty
  std::int32_t pos = 0;
  std::optional<std::uint8_t> gift_x;
  std::optional<std::uint8_t> gift_y;
  std::optional<std::uint8_t> gift_scale;
  std::string gift2;  // "gift:<id>" or another card's key
  std::optional<std::uint8_t> gift2_x;
  std::optional<std::uint8_t> gift2_y;
  std::optional<std::uint8_t> gift2_scale;
  std::optional<std::uint16_t> image_scale;
  std::string text_pos;
  std::optional<std::uint8_t> text_x;
  std::optional<std::uint8_t> text_y;
  bool image_outline = false;
  std::string image_outline_color;
  std::optional<std::uint8_t> image_outline_px;
  friend bool operator==(const ItemSettings&, const ItemSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(ItemSettings, (),
                      (text, hidden, image, side, pos, gift_x, gift_y, gift_scale, gift2, gift2_x, gift2_y, gift2_scale,
                       image_scale, text_pos, text_x, text_y, image_outline, image_outline_color, image_outline_px))

// The cards' settings by card key, walked and written in ascending byte order of the keys.
using BoardItems = std::map<std::string, ItemSettings>;

// The look of a whole board, fields in their written order; a default-constructed record holds
// the defaults (an empty `key`, no card).
struct SceneOverlay {
  std::string key;
  std::string title = "Les déclencheurs";
  bool show_title = true;
  bool show_coins = false;
  bool show_name = false;
  std::string layout = "carre";
  std::string format = "paysage";
  std::string style = "cartes-arrondies";
  std::uint32_t gift_size = 64;
  std::uint32_t text_size = 22;
  bool text_outline = false;
  std::string text_outline_color = "#000000";
  std::uint32_t text_outline_px = 4;
  std::string font = "style";
  std::string text_color = "#ffffff";
  std::string accent_color = "#d4af37";
  std::uint32_t per_row = 1;
  std::uint32_t edge_px = 24;
  std::uint32_t col_w = 0;
  std::uint32_t gap = 10;
  std::string align = "left";
  bool background = true;
  bool keep_frame = false;
  std::uint32_t bg_opacity = 80;
  std::uint32_t radius = 14;
  std::uint32_t depth = 50;
  bool animate = false;
  std::uint32_t gift_pct = 50;
  std::string gift_pos = "bas-droite";
  std::string image_fit = "cover";
  bool outline = false;
  std::string outline_color = "#ffffff";
  std::uint32_t outline_px = 3;
  bool badge_bg = false;
  bool scroll = false;
  std::uint32_t scroll_speed = 60;
  bool rotate = false;
  std::uint32_t rotate_s = 4;
  std::string win_id;  // written only when not empty
  BoardItems items;
  friend bool operator==(const SceneOverlay&, const SceneOverlay&) = default;
};
BOOST_DESCRIBE_STRUCT(SceneOverlay, (),
                      (key, title, show_title, show_coins, show_name, layout, format, style, gift_size, text_size,
                       text_outline, text_outline_color, text_outline_px, font, text_color, accent_color, per_row,
                       edge_px, col_w, gap, align, background, keep_frame, bg_opacity, radius, depth, animate, gift_pct,
                       gift_pos, image_fit, outline, outline_color, outline_px, badge_bg, scroll, scroll_speed, rotate,
                       rotate_s, win_id, items))

// JSON forms: objects by name, or arrays by position; a record of the wrong kind, a value out of
// its type's range, or (in a document) a key given twice fails the whole record. A card writes
// its texts only when not empty, `pos` only when not 0, its optional numbers only when present
// and `image_outline` only when true; the board leaves `win_id` out when empty.
json::RecordForm json_record_form(json::MapTag, const ItemSettings*);
json::RecordForm json_record_form(json::MapTag, const SceneOverlay*);
Json to_json_value(json::MapTag, const ItemSettings& item);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, BoardItems& out);

// The defaults: `key` and `win_id` empty, no card.
[[nodiscard]] SceneOverlay default_board_settings();

// Every field brought into its range; a `key` that is not 8 lower-case hexadecimal digits gets a
// new one. Never fails.
[[nodiscard]] SceneOverlay normalize_board_settings(SceneOverlay settings);

// The cards in ascending key order: keys empty or over 64 bytes dropped, at most `limit` valid
// keys considered, each card cleaned, the cards left with nothing set dropped.
[[nodiscard]] BoardItems normalize_board_items(BoardItems items, std::size_t limit);

// "#" and six hexadecimal digits, in lower case; anything else gives `fallback`.
[[nodiscard]] std::string normalize_hex_color(std::string_view color, std::string_view fallback);

// The first 8 lower-case hexadecimal digits of a new random version-4 UUID.
[[nodiscard]] std::string new_short_id();

// The gift id of "gift:" followed by 1 to 12 ASCII digits; none for anything else.
[[nodiscard]] std::optional<std::uint64_t> parse_gift_icon(std::string_view text);

// The cleaned non-empty lines of a text (split at line feeds, each cleaned and cut to
// `max_chars`), the first `max_lines` of them.
[[nodiscard]] std::vector<std::string> card_text_lines(std::string_view text, std::size_t max_chars,
                                                       std::size_t max_lines);

// Whether a text is exactly 8 characters, each 0-9 or a-f: a board key, a screen id.
[[nodiscard]] bool is_short_id(std::string_view text);

}  // namespace trovalen::boards
