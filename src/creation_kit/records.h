// The creations' records and their JSON form: the store file `creations.json` (CreationsFile), a
// creation (Creation) with its page look, its elements (Element) with their style, crop and kind
// (ElementKind: image, gift, case, text, deco, grid, win), the looks and backgrounds of cases, the
// overrides of a grid's cases, and the records of the shared image library. Plain values:
// copying one copies everything in it, and `==` compares every member.
//
// One form everywhere (the file, the `creations_changed` event, command arguments, shares):
// members are matched by exact key, keys a record does not know are skipped and not kept, a
// missing member takes its default, null is refused but where a member is optional, integers are
// JSON integers within their width. Every record may also be written as an array of its member
// values in declared order. Tagged kinds take their tag anywhere among the members. Names of the
// enumerations with a catch-all (fit, frames, shapes, alignment, page format) never refuse a text;
// they are also read from an object of one key. Writing follows the declared order and leaves out
// what the form says (empty links, default looks, an absent ratio...).
#pragma once

#include "base/json_mapping.h"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::creations {

using json::Json;

// ---- Enumerations --------------------------------------------------------------------------------

// The page's orientation: "portrait" 1080 × 1920, "paysage" 1920 × 1080 (any other text).
enum class PageFormat : std::uint8_t { portrait, paysage };
// How a picture fills its box: "ajuster" shows it whole, "remplir" (any other text) covers the box.
enum class Fit : std::uint8_t { ajuster, remplir };
// A decoration's shape; any other text reads as "ligne".
enum class DecoShape : std::uint8_t { fleche, etoile, coeur, badge, cercle, ligne };
// A shaped case's outline; any other text reads as "rectangle".
enum class CaseShape : std::uint8_t { arrondi, cercle, hexagone, rectangle };
// Text alignment; any text but "gauche" and "droite" reads as "centre".
enum class TextAlign : std::uint8_t { gauche, droite, centre };
// The frame design drawn around a shaped case: 75 names, the last "aucun" (none), which any other
// text reads as. The value is the name's position in kCaseFrameNames.
enum class CaseFrame : std::uint8_t { aucun = 74 };

inline constexpr std::size_t kCaseFrameCount = 75;
extern const std::array<std::string_view, kCaseFrameCount> kCaseFrameNames;

[[nodiscard]] std::string_view name_of(PageFormat value);
[[nodiscard]] std::string_view name_of(Fit value);
[[nodiscard]] std::string_view name_of(DecoShape value);
[[nodiscard]] std::string_view name_of(CaseShape value);
[[nodiscard]] std::string_view name_of(TextAlign value);
[[nodiscard]] std::string_view name_of(CaseFrame value);

// ---- Style, crop -----------------------------------------------------------------------------------

// The look of one element; its defaults are the default text style.
struct Style {
  std::string fill = "#000000";
  std::uint8_t fill_alpha = 0;
  std::string border = "#f5c542";
  std::uint8_t border_px = 0;
  std::uint16_t radius = 0;
  bool shadow = false;
  std::string font = "Inter";
  std::uint16_t font_size = 48;
  std::string color = "#ffffff";
  bool bold = false;
  TextAlign align = TextAlign::centre;
  std::string outline = "#000000";
  std::uint8_t outline_px = 0;
  std::string react_color = "#f5c542";
  friend bool operator==(const Style&, const Style&) = default;
};
BOOST_DESCRIBE_STRUCT(Style, (),
                      (fill, fill_alpha, border, border_px, radius, shadow, font, font_size, color, bold, align,
                       outline, outline_px, react_color))

// The default text style (what a missing `style` reads as).
[[nodiscard]] inline Style default_text_style() { return Style{}; }

// What is cut off an image element's picture, per side in 1/10000 of the picture's size.
struct Crop {
  std::uint16_t t = 0;
  std::uint16_t r = 0;
  std::uint16_t b = 0;
  std::uint16_t l = 0;
  friend bool operator==(const Crop&, const Crop&) = default;
};
BOOST_DESCRIBE_STRUCT(Crop, (), (t, r, b, l))

// ---- Case looks and backgrounds ------------------------------------------------------------------

struct ShapeLook {
  CaseShape shape = CaseShape::rectangle;
  friend bool operator==(const ShapeLook&, const ShapeLook&) = default;
};
BOOST_DESCRIBE_STRUCT(ShapeLook, (), (shape))
struct DesignLook {
  std::string style;
  friend bool operator==(const DesignLook&, const DesignLook&) = default;
};
BOOST_DESCRIBE_STRUCT(DesignLook, (), (style))
struct FrameLook {
  std::string file;
  friend bool operator==(const FrameLook&, const FrameLook&) = default;
};
BOOST_DESCRIBE_STRUCT(FrameLook, (), (file))

// How a case (or every case of a grid) is drawn, tagged by `kind`: "forme", "design", "cadre".
struct CaseLook {
  std::variant<ShapeLook, DesignLook, FrameLook> value = DesignLook{"cartes-arrondies"};
  friend bool operator==(const CaseLook&, const CaseLook&) = default;
};

struct GradientBackground {
  std::vector<std::string> colors;
  std::uint16_t angle = 0;
  std::vector<std::uint8_t> stops;
  bool radial = false;
  friend bool operator==(const GradientBackground&, const GradientBackground&) = default;
};
BOOST_DESCRIBE_STRUCT(GradientBackground, (), (colors, angle, stops, radial))
struct PictureBackground {
  std::string file;
  std::uint8_t blur = 0;
  Fit fit = Fit::remplir;
  std::uint16_t zoom = 100;
  std::uint8_t x = 50;
  std::uint8_t y = 50;
  friend bool operator==(const PictureBackground&, const PictureBackground&) = default;
};
BOOST_DESCRIBE_STRUCT(PictureBackground, (), (file, blur, fit, zoom, x, y))
struct ColourBackground {
  friend bool operator==(const ColourBackground&, const ColourBackground&) = default;
};
BOOST_DESCRIBE_STRUCT(ColourBackground, (), ())

// What fills a shaped case, tagged by `kind`: "degrade", "image", and "couleur" (any other).
struct Background {
  std::variant<GradientBackground, PictureBackground, ColourBackground> value = ColourBackground{};
  friend bool operator==(const Background&, const Background&) = default;
};

// ---- Element kinds -----------------------------------------------------------------------------

struct ImageKind {
  std::string file;
  Fit fit = Fit::remplir;
  friend bool operator==(const ImageKind&, const ImageKind&) = default;
};
BOOST_DESCRIBE_STRUCT(ImageKind, (), (file, fit))

struct GiftKind {
  std::uint64_t gift_id = 0;
  bool gift_anim = false;
  bool react = false;
  friend bool operator==(const GiftKind&, const GiftKind&) = default;
};
BOOST_DESCRIBE_STRUCT(GiftKind, (), (gift_id, gift_anim, react))

// The scene rule whose firing lights a case.
struct CaseLink {
  std::string scene;
  std::string rule;
  friend bool operator==(const CaseLink&, const CaseLink&) = default;
};
BOOST_DESCRIBE_STRUCT(CaseLink, (), (scene, rule))

// A frame of the overlay pages' frame library around a case.
struct LibLook {
  std::string frame;
  std::optional<std::string> tint;
  std::optional<std::uint16_t> glow;
  std::optional<std::uint8_t> bg_alpha;
  friend bool operator==(const LibLook&, const LibLook&) = default;
};
BOOST_DESCRIBE_STRUCT(LibLook, (), (frame, tint, glow, bg_alpha))

struct CaseKind {
  CaseLook look;
  std::optional<std::uint64_t> gift_id;
  std::string text;
  CaseFrame frame = CaseFrame::aucun;
  Background background;
  std::string picture;
  Fit picture_fit = Fit::remplir;
  bool animate = false;
  bool gift_anim = false;
  bool react = false;
  CaseLink link;
  LibLook lib;
  friend bool operator==(const CaseKind&, const CaseKind&) = default;
};
BOOST_DESCRIBE_STRUCT(CaseKind, (),
                      (look, gift_id, text, frame, background, picture, picture_fit, animate, gift_anim, react, link,
                       lib))

struct TextKind {
  std::string text;
  friend bool operator==(const TextKind&, const TextKind&) = default;
};
BOOST_DESCRIBE_STRUCT(TextKind, (), (text))

struct DecoKind {
  DecoShape shape = DecoShape::ligne;
  friend bool operator==(const DecoKind&, const DecoKind&) = default;
};
BOOST_DESCRIBE_STRUCT(DecoKind, (), (shape))

// The streamer's override of one case of a grid.
struct CaseEdit {
  std::optional<std::string> text;
  std::optional<std::uint64_t> gift_id;
  std::string image;
  std::optional<bool> hidden;
  std::optional<std::string> fill;
  std::optional<std::string> border;
  std::optional<std::string> color;
  friend bool operator==(const CaseEdit&, const CaseEdit&) = default;
};
BOOST_DESCRIBE_STRUCT(CaseEdit, (), (text, gift_id, image, hidden, fill, border, color))

struct GridKind {
  std::string scene;
  std::uint8_t per_row = 6;
  std::uint16_t tile = 220;
  CaseLook look;
  bool show_gift = true;
  bool show_text = true;
  bool show_coins = false;
  std::map<std::string, CaseEdit> cases;  // by rule id, in byte order
  bool gift_anim = false;
  bool react = false;
  friend bool operator==(const GridKind&, const GridKind&) = default;
};
BOOST_DESCRIBE_STRUCT(GridKind, (),
                      (scene, per_row, tile, look, show_gift, show_text, show_coins, cases, gift_anim, react))

struct WinKind {
  std::string overlay;
  friend bool operator==(const WinKind&, const WinKind&) = default;
};
BOOST_DESCRIBE_STRUCT(WinKind, (), (overlay))

// What an element shows, tagged by `type`; the default is a text element with an empty text.
struct ElementKind {
  std::variant<ImageKind, GiftKind, CaseKind, TextKind, DecoKind, GridKind, WinKind> value = TextKind{};
  friend bool operator==(const ElementKind&, const ElementKind&) = default;
};

inline constexpr std::array<std::string_view, 7> kElementKindNames = {"image", "gift", "case", "text",
                                                                      "deco",  "grid", "win"};

// ---- Element, creation, file ---------------------------------------------------------------------

struct Element {
  std::string id;
  std::string name;
  ElementKind kind;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 200;
  std::uint32_t h = 100;
  std::int16_t rotation = 0;
  std::uint8_t opacity = 100;
  bool visible = true;
  bool locked = false;
  std::optional<bool> keep_ratio;
  Style style;
  std::string group;
  Crop crop;
  bool flip_x = false;
  bool flip_y = false;
  friend bool operator==(const Element&, const Element&) = default;
};
BOOST_DESCRIBE_STRUCT(Element, (),
                      (id, name, kind, x, y, w, h, rotation, opacity, visible, locked, keep_ratio, style, group, crop,
                       flip_x, flip_y))

// Page-wide effects of a creation.
struct PageLook {
  std::uint8_t bg_blur = 0;
  std::uint8_t vignette = 0;
  std::uint8_t vignette_size = 50;
  friend bool operator==(const PageLook&, const PageLook&) = default;
};
BOOST_DESCRIBE_STRUCT(PageLook, (), (bg_blur, vignette, vignette_size))

// One designed overlay page. A page of a tile names its first page in `tile_of`; a WIN page names
// the page it belongs to in `win_of`.
struct Creation {
  std::string key;
  std::string name;
  PageFormat format = PageFormat::paysage;
  std::vector<Element> elements;
  std::uint64_t updated_ms = 0;
  std::string win_of;
  std::string tile_of;
  std::string game;
  PageLook look;
  friend bool operator==(const Creation&, const Creation&) = default;
};
BOOST_DESCRIBE_STRUCT(Creation, (), (key, name, format, elements, updated_ms, win_of, tile_of, game, look))

// The root of creations.json.
struct CreationsFile {
  std::vector<Creation> creations;
  friend bool operator==(const CreationsFile&, const CreationsFile&) = default;
};
BOOST_DESCRIBE_STRUCT(CreationsFile, (), (creations))

// The page size of a format: 1920 × 1080 or 1080 × 1920.
struct PageSize {
  std::int32_t width = 1920;
  std::int32_t height = 1080;
};
[[nodiscard]] PageSize page_size(PageFormat format);

// ---- Image library records -----------------------------------------------------------------------

// One picture of the shared image library, as the share server lists it.
struct LibraryItem {
  std::string id;
  std::string file;
  std::string name;
  std::string game;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t bytes = 0;
  std::uint64_t updated = 0;
  friend bool operator==(const LibraryItem&, const LibraryItem&) = default;
};
BOOST_DESCRIBE_STRUCT(LibraryItem, (), (id, file, name, game, width, height, bytes, updated))

// One game under which library pictures are filed, with their number.
struct LibraryGame {
  std::string game;
  std::uint32_t n = 0;
  friend bool operator==(const LibraryGame&, const LibraryGame&) = default;
};
BOOST_DESCRIBE_STRUCT(LibraryGame, (), (game, n))

// ---- Mapping hooks (found by the JSON mapping) --------------------------------------------------

json::RecordForm json_record_form(json::MapTag, const Style*);
json::RecordForm json_record_form(json::MapTag, const Crop*);
json::RecordForm json_record_form(json::MapTag, const ShapeLook*);
json::RecordForm json_record_form(json::MapTag, const DesignLook*);
json::RecordForm json_record_form(json::MapTag, const FrameLook*);
json::RecordForm json_record_form(json::MapTag, const GradientBackground*);
json::RecordForm json_record_form(json::MapTag, const PictureBackground*);
json::RecordForm json_record_form(json::MapTag, const ColourBackground*);
json::RecordForm json_record_form(json::MapTag, const ImageKind*);
json::RecordForm json_record_form(json::MapTag, const GiftKind*);
json::RecordForm json_record_form(json::MapTag, const CaseLink*);
json::RecordForm json_record_form(json::MapTag, const LibLook*);
json::RecordForm json_record_form(json::MapTag, const CaseKind*);
json::RecordForm json_record_form(json::MapTag, const TextKind*);
json::RecordForm json_record_form(json::MapTag, const DecoKind*);
json::RecordForm json_record_form(json::MapTag, const CaseEdit*);
json::RecordForm json_record_form(json::MapTag, const GridKind*);
json::RecordForm json_record_form(json::MapTag, const WinKind*);
json::RecordForm json_record_form(json::MapTag, const Element*);
json::RecordForm json_record_form(json::MapTag, const PageLook*);
json::RecordForm json_record_form(json::MapTag, const Creation*);
json::RecordForm json_record_form(json::MapTag, const CreationsFile*);
json::RecordForm json_record_form(json::MapTag, const LibraryItem*);
json::RecordForm json_record_form(json::MapTag, const LibraryGame*);

#define TROVALEN_CREATIONS_MAPS_ITSELF(Type)                                 \
  Json to_json_value(json::MapTag, const Type& value);                       \
  void write_json_value(json::MapTag, json::Writer& out, const Type& value); \
  [[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, Type& out);
TROVALEN_CREATIONS_MAPS_ITSELF(PageFormat)
TROVALEN_CREATIONS_MAPS_ITSELF(Fit)
TROVALEN_CREATIONS_MAPS_ITSELF(DecoShape)
TROVALEN_CREATIONS_MAPS_ITSELF(CaseShape)
TROVALEN_CREATIONS_MAPS_ITSELF(TextAlign)
TROVALEN_CREATIONS_MAPS_ITSELF(CaseFrame)
TROVALEN_CREATIONS_MAPS_ITSELF(CaseLook)
TROVALEN_CREATIONS_MAPS_ITSELF(Background)
TROVALEN_CREATIONS_MAPS_ITSELF(ElementKind)
#undef TROVALEN_CREATIONS_MAPS_ITSELF

// ---- Reading and writing -------------------------------------------------------------------------

// A creation from a value built in memory (a command argument, a share); the error as the mapping
// words it, with the path of the member at fault.
[[nodiscard]] std::expected<Creation, std::string> read_creation(const Json& value);
// The elements of a command argument.
[[nodiscard]] std::expected<std::vector<Element>, std::string> read_elements(const Json& value);

// The text of creations.json read whole: a key given twice in one record's object is an error,
// and so is any other refusal (with its line and column).
[[nodiscard]] std::expected<CreationsFile, json::ReadError> read_creations_file(std::string_view text);

// The file's text: pretty, two spaces per level. These writers lay the text out straight from the
// records, byte for byte what the records' document would be written as.
[[nodiscard]] std::string write_creations_file(const CreationsFile& file);
// The same for the list alone, without copying it into a CreationsFile.
[[nodiscard]] std::string write_creations_file(const std::vector<Creation>& creations);
// The same text laid out into a writer of the pretty form (which may hand it on piece by piece).
void write_creations_file(json::Writer& out, const std::vector<Creation>& creations);
// One creation, or a list, written compactly (the `creations_changed` payload, command results).
[[nodiscard]] std::string write_creation_compact(const Creation& creation);
[[nodiscard]] std::string write_creations_compact(const std::vector<Creation>& creations);

// The library's answers: an item, and the games list, read from a value (required members
// refused when missing).
[[nodiscard]] std::expected<LibraryItem, std::string> read_library_item(const Json& value);
[[nodiscard]] std::expected<std::vector<LibraryGame>, std::string> read_library_games(const Json& value);

}  // namespace trovalen::creations
