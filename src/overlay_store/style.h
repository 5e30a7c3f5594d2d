// The look of an overlay on top of its design: sizes, fonts, colours, card, border, shadow,
// animations, avatar shape, alignment and per-element overrides. Every field is optional and
// absence means "the design's own value", so a new overlay's look holds nothing. The reader takes
// any JSON value and never fails: a bad field is dropped on its own.
#pragma once

#include "overlay_store/kinds.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay_store {

enum class Density : std::uint8_t { normal, compact, ultra };
enum class StyleBackground : std::uint8_t { card, none };
enum class BgMode : std::uint8_t { solid, gradient, pattern };
enum class BgPattern : std::uint8_t { dots, stripes, checks };
enum class ShadowMode : std::uint8_t { none, soft, offset, glow };
enum class StyleAnimation : std::uint8_t {
  fade,
  slide_left,
  slide_right,
  slide_up,
  slide_down,
  zoom,
  bounce,
  pop,
  shake,
  none
};
enum class AvatarShape : std::uint8_t { round, rounded, square, hidden };
enum class StyleAlign : std::uint8_t { left, center, right };
// One of the fonts the overlay pages carry, by its index in EnumNames<FontId>::names.
enum class FontId : std::uint8_t {};

template <>
struct EnumNames<Density> {
  static constexpr std::array<std::string_view, 3> names = {"normal", "compact", "ultra"};
};
template <>
struct EnumNames<StyleBackground> {
  static constexpr std::array<std::string_view, 2> names = {"card", "none"};
};
template <>
struct EnumNames<BgMode> {
  static constexpr std::array<std::string_view, 3> names = {"solid", "gradient", "pattern"};
};
template <>
struct EnumNames<BgPattern> {
  static constexpr std::array<std::string_view, 3> names = {"dots", "stripes", "checks"};
};
template <>
struct EnumNames<ShadowMode> {
  static constexpr std::array<std::string_view, 4> names = {"none", "soft", "offset", "glow"};
};
template <>
struct EnumNames<StyleAnimation> {
  static constexpr std::array<std::string_view, 10> names = {
      "fade", "slide_left", "slide_right", "slide_up", "slide_down", "zoom", "bounce", "pop", "shake", "none"};
};
template <>
struct EnumNames<AvatarShape> {
  static constexpr std::array<std::string_view, 4> names = {"round", "rounded", "square", "hidden"};
};
template <>
struct EnumNames<StyleAlign> {
  static constexpr std::array<std::string_view, 3> names = {"left", "center", "right"};
};
template <>
struct EnumNames<FontId> {
  static constexpr std::array<std::string_view, 62> names = {"inter",
                                                             "orbitron",
                                                             "black_ops_one",
                                                             "bebas_neue",
                                                             "montserrat",
                                                             "poppins",
                                                             "press_start_2p",
                                                             "bangers",
                                                             "luckiest_guy",
                                                             "fredoka",
                                                             "comic_neue",
                                                             "permanent_marker",
                                                             "cinzel",
                                                             "russo_one",
                                                             "audiowide",
                                                             "chakra_petch",
                                                             "bungee",
                                                             "silkscreen",
                                                             "titan_one",
                                                             "lilita_one",
                                                             "chewy",
                                                             "bubblegum_sans",
                                                             "medievalsharp",
                                                             "uncial_antiqua",
                                                             "pirata_one",
                                                             "cinzel_decorative",
                                                             "dancing_script",
                                                             "shadows_into_light",
                                                             "gochi_hand",
                                                             "creepster",
                                                             "nosifer",
                                                             "bowlby_one",
                                                             "baloo2",
                                                             "sniglet",
                                                             "boogaloo",
                                                             "carter_one",
                                                             "cherry_bomb_one",
                                                             "almendra",
                                                             "im_fell_english",
                                                             "new_rocker",
                                                             "vt323",
                                                             "righteous",
                                                             "monoton",
                                                             "faster_one",
                                                             "bungee_shade",
                                                             "bungee_inline",
                                                             "lobster",
                                                             "pacifico",
                                                             "great_vibes",
                                                             "satisfy",
                                                             "playfair_display",
                                                             "abril_fatface",
                                                             "anton",
                                                             "oswald",
                                                             "archivo_black",
                                                             "rubik_mono_one",
                                                             "rye",
                                                             "sancreek",
                                                             "metal_mania",
                                                             "patrick_hand",
                                                             "kalam",
                                                             "gloria_hallelujah"};
};

// The parts of the overlay pages that can carry an override of their own.
inline constexpr std::array<std::string_view, 47> kElementIds = {
    "card",  "row",    "banner",    "team",   "lane",        "king",     "glass",     "wheel",  "reels",     "launcher",
    "title", "tag",    "text",      "hl",     "meta",        "label",    "peak",      "points", "pct",       "nick",
    "value", "rank",   "gift_name", "count",  "clock",       "flag",     "team_name", "vs",     "king_nick", "caption",
    "game",  "symbol", "rate",      "avatar", "king_avatar", "gift_img", "shot",      "media",  "portrait",  "icon",
    "crown", "badge",  "bar",       "fill",   "seg_label",   "pointer",  "payline"};

// A colour: "#" and six lower-case hexadecimal digits.
using StyleColor = std::string;

// The look of one part of a page; never empty once read.
struct ElementOverride {
  std::optional<bool> visible;
  std::optional<std::uint16_t> size;
  std::optional<std::int16_t> x;
  std::optional<std::int16_t> y;
  std::optional<std::int8_t> rotate;
  std::optional<std::uint8_t> width;
  std::optional<StyleColor> color;
  std::optional<StyleColor> bg;
  std::optional<std::uint8_t> bg_opacity;
  std::optional<FontId> font;
  std::optional<std::uint16_t> weight;  // a whole hundred, 100 to 900
  std::optional<bool> italic;
  std::optional<bool> uppercase;
  std::optional<std::uint8_t> outline_width;
  std::optional<StyleColor> outline_color;
  std::optional<ShadowMode> shadow;
  std::optional<StyleColor> shadow_color;
  std::optional<std::uint8_t> radius;
  std::optional<std::uint8_t> opacity;
  friend bool operator==(const ElementOverride&, const ElementOverride&) = default;
};

struct OverlayStyle {
  std::optional<std::uint16_t> scale;
  std::optional<std::uint16_t> title_size;
  std::optional<std::uint16_t> nick_size;
  std::optional<std::uint16_t> gift_size;
  std::optional<std::uint16_t> avatar_size;
  std::optional<std::uint16_t> number_size;
  std::optional<std::uint16_t> bar_size;
  std::optional<FontId> font_title;
  std::optional<FontId> font_text;
  std::optional<StyleColor> accent;
  std::optional<StyleColor> text;
  std::optional<StyleColor> secondary;
  std::optional<StyleColor> card;
  std::optional<std::uint8_t> card_opacity;
  std::optional<StyleColor> outline_color;
  std::optional<std::uint8_t> outline_width;
  std::optional<Density> density;
  std::optional<StyleBackground> background;
  std::optional<BgMode> bg_mode;
  std::optional<StyleColor> bg_color2;
  std::optional<std::uint16_t> bg_angle;
  std::optional<BgPattern> bg_pattern;
  std::optional<std::uint8_t> border_width;
  std::optional<StyleColor> border_color;
  std::optional<std::uint8_t> radius;
  std::optional<ShadowMode> shadow_mode;
  std::optional<StyleColor> shadow_color;
  std::optional<StyleAnimation> anim_in;
  std::optional<StyleAnimation> anim_out;
  std::optional<std::uint16_t> anim_speed;
  std::optional<AvatarShape> avatar_shape;
  std::optional<bool> uppercase;
  std::optional<std::int8_t> letter_spacing;
  std::optional<StyleAlign> align;
  // By element id, in ascending byte order of the ids (the writing order).
  std::map<std::string, ElementOverride, std::less<>> elements;
  friend bool operator==(const OverlayStyle&, const OverlayStyle&) = default;
};

// The style of any JSON value: a value that is not an object gives the empty style; each field
// that does not read is left absent; numbers are rounded (halves away from zero) and brought
// into range; the older boolean `shadow` stands in for a missing or unknown `shadow_mode`.
[[nodiscard]] OverlayStyle parse_overlay_style(const Json& value);

// The style as a JSON object: present fields in declaration order, `elements` last when not empty.
[[nodiscard]] Json write_overlay_style(const OverlayStyle& style);

// A colour of exactly "#" and six hexadecimal digits (either case), in lower case.
[[nodiscard]] std::optional<StyleColor> parse_style_color(const Json& value);

// The override of a JSON object; nothing when the value is not an object or no field reads.
[[nodiscard]] std::optional<ElementOverride> parse_element_override(const Json& value);

// Whether the id names a part of the pages that can carry an override.
[[nodiscard]] bool is_element_id(std::string_view id);

}  // namespace trovalen::overlay_store
