#include "creation_kit/records.h"

#include <boost/mp11/algorithm.hpp>
#include <fmt/format.h>

#include <span>
#include <utility>

namespace trovalen::creations {
namespace {

using json::MapError;
using json::MapTag;
using json::NameForm;
using json::OneKeyValue;
using json::RecordForm;
using json::Status;
using Keys = std::span<const std::string_view>;

constexpr std::array<std::string_view, 2> kPageFormatNames = {"portrait", "paysage"};
constexpr std::array<std::string_view, 2> kFitNames = {"ajuster", "remplir"};
constexpr std::array<std::string_view, 6> kDecoShapeNames = {"fleche", "etoile", "coeur", "badge", "cercle", "ligne"};
constexpr std::array<std::string_view, 4> kCaseShapeNames = {"arrondi", "cercle", "hexagone", "rectangle"};
constexpr std::array<std::string_view, 3> kTextAlignNames = {"gauche", "droite", "centre"};
constexpr std::array<std::string_view, 3> kCaseLookNames = {"forme", "design", "cadre"};
constexpr std::array<std::string_view, 3> kBackgroundNames = {"degrade", "image", "couleur"};

// Reads one enumeration by name into `out`; the value is the name's index.
template <class E, std::size_t N>
Status read_enum(MapTag tag, const Json& json, E& out, const std::array<std::string_view, N>& names,
                 std::size_t fallback, OneKeyValue one_key) {
  auto index = json::read_name(tag, json, NameForm{names, fallback, one_key});
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<E>(*index);
  return {};
}

template <class E, std::size_t N>
std::string_view enum_name(E value, const std::array<std::string_view, N>& names) {
  auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : names[N - 1];
}

// The variant alternative at `index` made current in `out` and handed to `read`.
template <class Variant, class Read>
Status read_alternative(std::size_t index, Variant& out, Read&& read) {
  Status status;
  boost::mp11::mp_with_index<std::variant_size_v<Variant>>(index,
                                                           [&](auto I) { status = read(out.template emplace<I>()); });
  return status;
}

// "il faut « image », « gift » … ou « win », pas « Text »", at `tag_key`.
template <std::size_t N>
MapError unknown_variant(std::string_view tag_key, std::string_view name,
                         const std::array<std::string_view, N>& names) {
  MapError error = json::unknown_value(name, names);
  error.path = std::string(tag_key);
  return error;
}

template <std::size_t N>
std::optional<std::size_t> index_of(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

std::span<const Json> items_after_tag(const boost::json::array& array) {
  return std::span<const Json>(array.data() + 1, array.size() - 1);
}

// A tag that also comes as the position of its variant: a text, or a whole number.
struct TagValue {
  std::optional<std::string_view> name;
  std::optional<std::uint64_t> position;
};
std::expected<TagValue, MapError> read_text_or_position(const Json& value) {
  if (const auto* text = value.if_string()) return TagValue{std::string_view(text->data(), text->size()), {}};
  if (const auto* u = value.if_uint64()) return TagValue{{}, *u};
  if (const auto* i = value.if_int64(); i && *i >= 0) return TagValue{{}, static_cast<std::uint64_t>(*i)};
  return std::unexpected(json::kind_mismatch("un texte ou un nombre entier positif", value));
}

// The tag member of an object, given once; the value itself for an array's first item.
std::expected<const Json*, MapError> tag_member(MapTag tag, const boost::json::object& object,
                                                std::string_view tag_key) {
  if (tag.repeats(tag_key)) return std::unexpected(json::detail::repeated_key(tag_key));
  const Json* value = object.if_contains(tag_key);
  if (!value) return std::unexpected(json::detail::missing_key(tag_key));
  return value;
}

}  // namespace

const std::array<std::string_view, kCaseFrameCount> kCaseFrameNames = {
    "simple",      "double",         "epais",        "neon",      "or",          "bd",
    "pointilles",  "manga",          "pixel",        "scifi",     "arcenciel",   "holo",
    "verre",       "neonduo",        "orrose",       "chrome",    "bois",        "cristal",
    "feu",         "glace",          "coins",        "ruban",     "polaroid",    "coucher",
    "relief",      "grave",          "facettes",     "bloc",      "metal",       "comete",
    "defile",      "pulse",          "halo",         "flottant",  "toon_bonbon", "toon_gelee",
    "toon_bulle",  "toon_pate",      "toon_sticker", "toon_pop",  "toon_nuage",  "toon_biscuit",
    "toon_sorbet", "toon_bouton",    "bd_pow",       "bd_trame",  "bd_encre",    "bd_case",
    "bd_bulle",    "bd_danger",      "bd_retro",     "bd_popart", "bd_croquis",  "bd_boum",
    "fan_elfe",    "fan_runes",      "fan_dragon",   "fan_magie", "fan_arcane",  "fan_royal",
    "fan_foret",   "fan_lave",       "fan_fee",      "fan_ombre", "jeu_rpg",     "jeu_retro",
    "jeu_arcade",  "jeu_legendaire", "jeu_epique",   "jeu_rare",  "jeu_manette", "jeu_boss",
    "jeu_cyber",   "jeu_coffre",     "aucun"};

std::string_view name_of(PageFormat value) { return enum_name(value, kPageFormatNames); }
std::string_view name_of(Fit value) { return enum_name(value, kFitNames); }
std::string_view name_of(DecoShape value) { return enum_name(value, kDecoShapeNames); }
std::string_view name_of(CaseShape value) { return enum_name(value, kCaseShapeNames); }
std::string_view name_of(TextAlign value) { return enum_name(value, kTextAlignNames); }
std::string_view name_of(CaseFrame value) { return enum_name(value, kCaseFrameNames); }

PageSize page_size(PageFormat format) {
  return format == PageFormat::portrait ? PageSize{1080, 1920} : PageSize{1920, 1080};
}

// ---- Forms ---------------------------------------------------------------------------------------

namespace {
constexpr std::array<std::string_view, 1> kShape = {"shape"};
constexpr std::array<std::string_view, 1> kStyleKey = {"style"};
constexpr std::array<std::string_view, 1> kFile = {"file"};
constexpr std::array<std::string_view, 2> kColorsAngle = {"colors", "angle"};
constexpr std::array<std::string_view, 2> kStopsRadial = {"stops", "radial"};
constexpr std::array<std::string_view, 3> kFileBlurFit = {"file", "blur", "fit"};
constexpr std::array<std::string_view, 2> kFileFit = {"file", "fit"};
constexpr std::array<std::string_view, 1> kGiftId = {"gift_id"};
constexpr std::array<std::string_view, 4> kLibMembers = {"frame", "tint", "glow", "bg_alpha"};
constexpr std::array<std::string_view, 2> kLookText = {"look", "text"};
constexpr std::array<std::string_view, 2> kLinkLib = {"link", "lib"};
constexpr std::array<std::string_view, 1> kText = {"text"};
constexpr std::array<std::string_view, 7> kCaseEditMembers = {"text", "gift_id", "image", "hidden",
                                                              "fill", "border",  "color"};
constexpr std::array<std::string_view, 4> kElementOptional = {"keep_ratio", "group", "flip_x", "flip_y"};
constexpr std::array<std::string_view, 1> kCrop = {"crop"};
constexpr std::array<std::string_view, 3> kCreationOptional = {"win_of", "tile_of", "game"};
constexpr std::array<std::string_view, 1> kLook = {"look"};
constexpr std::array<std::string_view, 4> kLibraryText = {"id", "file", "name", "game"};
constexpr std::array<std::string_view, 2> kGameN = {"game", "n"};

RecordForm positional(std::string_view expected, std::string_view named = {}) {
  return RecordForm{.positional = true, .expected = expected, .named = named};
}
}  // namespace

RecordForm json_record_form(MapTag, const Style*) { return positional("un style", "struct Style"); }
RecordForm json_record_form(MapTag, const Crop*) { return positional("un recadrage"); }
RecordForm json_record_form(MapTag, const ShapeLook*) {
  return {.required = kShape,
          .positional = true,
          .expected = "l'apparence « forme » d'une case",
          .named = "struct variant CaseLook::Forme"};
}
RecordForm json_record_form(MapTag, const DesignLook*) {
  return {.required = kStyleKey,
          .positional = true,
          .expected = "l'apparence « design » d'une case",
          .named = "struct variant CaseLook::Design"};
}
RecordForm json_record_form(MapTag, const FrameLook*) {
  return {.required = kFile,
          .positional = true,
          .expected = "l'apparence « cadre » d'une case",
          .named = "struct variant CaseLook::Cadre"};
}
RecordForm json_record_form(MapTag, const GradientBackground*) {
  return {.required = kColorsAngle,
          .omitted_when_empty = kStopsRadial,
          .positional = true,
          .expected = "un fond « degrade »",
          .named = "struct variant Background::Degrade"};
}
RecordForm json_record_form(MapTag, const PictureBackground*) {
  return {.required = kFileBlurFit,
          .positional = true,
          .expected = "un fond « image »",
          .named = "struct variant Background::Image"};
}
RecordForm json_record_form(MapTag, const ColourBackground*) { return positional("un fond « couleur »"); }
RecordForm json_record_form(MapTag, const ImageKind*) {
  return {.required = kFileFit,
          .positional = true,
          .expected = "un élément « image »",
          .named = "struct variant ElementKind::Image"};
}
RecordForm json_record_form(MapTag, const GiftKind*) {
  return {.required = kGiftId,
          .positional = true,
          .expected = "un élément « gift »",
          .named = "struct variant ElementKind::Gift"};
}
RecordForm json_record_form(MapTag, const CaseLink*) { return positional("le lien d'une case", "struct CaseLink"); }
RecordForm json_record_form(MapTag, const LibLook*) {
  return {.omitted_when_empty = kLibMembers,
          .positional = true,
          .expected = "une apparence de la bibliothèque",
          .named = "struct LibLook"};
}
RecordForm json_record_form(MapTag, const CaseKind*) {
  return {.required = kLookText,
          .omitted_when_default = kLinkLib,
          .positional = true,
          .expected = "un élément « case »",
          .named = "struct variant ElementKind::Case"};
}
RecordForm json_record_form(MapTag, const TextKind*) {
  return {.required = kText,
          .positional = true,
          .expected = "un élément « text »",
          .named = "struct variant ElementKind::Text"};
}
RecordForm json_record_form(MapTag, const DecoKind*) {
  return {.required = kShape,
          .positional = true,
          .expected = "un élément « deco »",
          .named = "struct variant ElementKind::Deco"};
}
RecordForm json_record_form(MapTag, const CaseEdit*) {
  return {.omitted_when_empty = kCaseEditMembers, .positional = true, .expected = "la retouche d'une case"};
}
RecordForm json_record_form(MapTag, const GridKind*) { return positional("un élément « grid »"); }
RecordForm json_record_form(MapTag, const WinKind*) { return positional("un élément « win »"); }
RecordForm json_record_form(MapTag, const Element*) {
  return {.omitted_when_empty = kElementOptional,
          .omitted_when_default = kCrop,
          .positional = true,
          .expected = "un élément"};
}
RecordForm json_record_form(MapTag, const PageLook*) { return positional("l'apparence d'une page"); }
RecordForm json_record_form(MapTag, const Creation*) {
  return {.omitted_when_empty = kCreationOptional,
          .omitted_when_default = kLook,
          .positional = true,
          .expected = "une création",
          .named = "struct Creation"};
}
RecordForm json_record_form(MapTag, const CreationsFile*) { return positional("un fichier de créations"); }
RecordForm json_record_form(MapTag, const LibraryItem*) { return {.required = kLibraryText}; }
RecordForm json_record_form(MapTag, const LibraryGame*) { return {.required = kGameN}; }

// ---- Enumerations --------------------------------------------------------------------------------

Json to_json_value(MapTag, const PageFormat& value) { return Json(name_of(value)); }
void write_json_value(MapTag, json::Writer& out, const PageFormat& value) { out.string(name_of(value)); }
Status from_json_value(MapTag tag, const Json& json, PageFormat& out) {
  return read_enum(tag, json, out, kPageFormatNames, 1, OneKeyValue::any_in_text);
}
Json to_json_value(MapTag, const Fit& value) { return Json(name_of(value)); }
void write_json_value(MapTag, json::Writer& out, const Fit& value) { out.string(name_of(value)); }
Status from_json_value(MapTag tag, const Json& json, Fit& out) {
  return read_enum(tag, json, out, kFitNames, 1, OneKeyValue::null_or_empty_object);
}
Json to_json_value(MapTag, const DecoShape& value) { return Json(name_of(value)); }
void write_json_value(MapTag, json::Writer& out, const DecoShape& value) { out.string(name_of(value)); }
Status from_json_value(MapTag tag, const Json& json, DecoShape& out) {
  return read_enum(tag, json, out, kDecoShapeNames, 5, OneKeyValue::null_or_empty_object);
}
Json to_json_value(MapTag, const CaseShape& value) { return Json(name_of(value)); }
void write_json_value(MapTag, json::Writer& out, const CaseShape& value) { out.string(name_of(value)); }
Status from_json_value(MapTag tag, const Json& json, CaseShape& out) {
  return read_enum(tag, json, out, kCaseShapeNames, 3, OneKeyValue::null_or_empty_object);
}
Json to_json_value(MapTag, const TextAlign& value) { return Json(name_of(value)); }
void write_json_value(MapTag, json::Writer& out, const TextAlign& value) { out.string(name_of(value)); }
Status from_json_value(MapTag tag, const Json& json, TextAlign& out) {
  return read_enum(tag, json, out, kTextAlignNames, 2, OneKeyValue::null_only);
}
Json to_json_value(MapTag, const CaseFrame& value) { return Json(name_of(value)); }
void write_json_value(MapTag, json::Writer& out, const CaseFrame& value) { out.string(name_of(value)); }
Status from_json_value(MapTag tag, const Json& json, CaseFrame& out) {
  return read_enum(tag, json, out, kCaseFrameNames, kCaseFrameCount - 1, OneKeyValue::null_or_empty_object);
}

// ---- Tagged kinds --------------------------------------------------------------------------------

Json to_json_value(MapTag, const CaseLook& value) {
  return std::visit(
      [&](const auto& look) { return json::to_tagged_json("kind", kCaseLookNames[value.value.index()], look); },
      value.value);
}

void write_json_value(MapTag, json::Writer& out, const CaseLook& value) {
  std::visit([&](const auto& look) { json::write_tagged(out, "kind", kCaseLookNames[value.value.index()], look); },
             value.value);
}

Status from_json_value(MapTag tag, const Json& json, CaseLook& out) {
  auto pick = [](const Json& value) -> std::expected<std::size_t, MapError> {
    auto tag_value = read_text_or_position(value);
    if (!tag_value) return std::unexpected(std::move(tag_value.error()));
    if (tag_value->name) {
      if (auto index = index_of(*tag_value->name, kCaseLookNames)) return *index;
      return std::unexpected(unknown_variant("", *tag_value->name, kCaseLookNames));
    }
    if (*tag_value->position < kCaseLookNames.size()) return static_cast<std::size_t>(*tag_value->position);
    MapError error{fmt::format("il faut un numéro de 0 à {}, pas {}", kCaseLookNames.size() - 1, *tag_value->position),
                   {}};
    return std::unexpected(std::move(error.expecting(fmt::format("variant index 0 <= i < {}", kCaseLookNames.size()))));
  };
  if (const auto* object = json.if_object()) {
    auto member = tag_member(tag, *object, "kind");
    if (!member) return std::unexpected(std::move(member.error()));
    auto index = pick(**member);
    if (!index) return std::unexpected(std::move(index.error().in_key("kind")));
    return read_alternative(*index, out.value, [&](auto& look) { return json::read_value(tag, json, look); });
  }
  if (const auto* array = json.if_array()) {
    if (array->empty()) return std::unexpected(json::detail::missing_key("kind"));
    auto index = pick((*array)[0]);
    if (!index) return std::unexpected(std::move(index.error().in_index(0)));
    return read_alternative(*index, out.value,
                            [&](auto& look) { return json::read_record_items(tag, items_after_tag(*array), look, 1); });
  }
  return std::unexpected(json::kind_mismatch("l'apparence d'une case (un objet ou une liste)", json)
                             .expecting("internally tagged enum CaseLook"));
}

Json to_json_value(MapTag, const Background& value) {
  return std::visit(
      [&](const auto& background) {
        return json::to_tagged_json("kind", kBackgroundNames[value.value.index()], background);
      },
      value.value);
}

void write_json_value(MapTag, json::Writer& out, const Background& value) {
  std::visit(
      [&](const auto& background) {
        json::write_tagged(out, "kind", kBackgroundNames[value.value.index()], background);
      },
      value.value);
}

Status from_json_value(MapTag tag, const Json& json, Background& out) {
  // "degrade", "image", any other text "couleur"; 0, 1, any larger number "couleur".
  auto pick = [](const Json& value) -> std::expected<std::size_t, MapError> {
    auto tag_value = read_text_or_position(value);
    if (!tag_value) return std::unexpected(std::move(tag_value.error()));
    if (tag_value->name) return index_of(*tag_value->name, kBackgroundNames).value_or(2);
    return static_cast<std::size_t>(std::min<std::uint64_t>(*tag_value->position, 2));
  };
  if (const auto* object = json.if_object()) {
    auto member = tag_member(tag, *object, "kind");
    if (!member) return std::unexpected(std::move(member.error()));
    auto index = pick(**member);
    if (!index) return std::unexpected(std::move(index.error().in_key("kind")));
    return read_alternative(*index, out.value,
                            [&](auto& background) { return json::read_value(tag, json, background); });
  }
  if (const auto* array = json.if_array()) {
    if (array->empty()) return std::unexpected(json::detail::missing_key("kind"));
    auto index = pick((*array)[0]);
    if (!index) return std::unexpected(std::move(index.error().in_index(0)));
    return read_alternative(*index, out.value, [&](auto& background) {
      return json::read_record_items(tag, items_after_tag(*array), background, 1);
    });
  }
  return std::unexpected(
      json::kind_mismatch("un fond (un objet ou une liste)", json).expecting("internally tagged enum Background"));
}

Json to_json_value(MapTag, const ElementKind& value) {
  return std::visit(
      [&](const auto& kind) { return json::to_tagged_json("type", kElementKindNames[value.value.index()], kind); },
      value.value);
}

void write_json_value(MapTag, json::Writer& out, const ElementKind& value) {
  std::visit([&](const auto& kind) { json::write_tagged(out, "type", kElementKindNames[value.value.index()], kind); },
             value.value);
}

Status from_json_value(MapTag tag, const Json& json, ElementKind& out) {
  auto pick = [](const Json& value) -> std::expected<std::size_t, MapError> {
    const auto* text = value.if_string();
    if (!text) return std::unexpected(json::kind_mismatch("un texte", value));
    const std::string_view name(text->data(), text->size());
    if (auto index = index_of(name, kElementKindNames)) return *index;
    return std::unexpected(unknown_variant("", name, kElementKindNames));
  };
  if (const auto* object = json.if_object()) {
    auto member = tag_member(tag, *object, "type");
    if (!member) return std::unexpected(std::move(member.error()));
    auto index = pick(**member);
    if (!index) return std::unexpected(std::move(index.error().in_key("type")));
    return read_alternative(*index, out.value, [&](auto& kind) { return json::read_value(tag, json, kind); });
  }
  if (const auto* array = json.if_array()) {
    if (array->empty()) return std::unexpected(json::detail::missing_key("type"));
    auto index = pick((*array)[0]);
    if (!index) return std::unexpected(std::move(index.error().in_index(0)));
    return read_alternative(*index, out.value,
                            [&](auto& kind) { return json::read_record_items(tag, items_after_tag(*array), kind, 1); });
  }
  return std::unexpected(json::kind_mismatch("la sorte d'un élément (un objet ou une liste)", json)
                             .expecting("internally tagged enum ElementKind"));
}

// ---- Reading and writing -------------------------------------------------------------------------

std::expected<Creation, std::string> read_creation(const Json& value) { return json::from_json<Creation>(value); }

std::expected<std::vector<Element>, std::string> read_elements(const Json& value) {
  return json::from_json<std::vector<Element>>(value);
}

std::expected<CreationsFile, json::ReadError> read_creations_file(std::string_view text) {
  return json::read_document<CreationsFile>(text);
}

std::string write_creations_file(const CreationsFile& file) { return json::to_pretty_json(file); }

void write_creations_file(json::Writer& out, const std::vector<Creation>& creations) {
  // CreationsFile's one member, without copying the list into one.
  static_assert(boost::mp11::mp_size<json::detail::RecordMembers<CreationsFile>>::value == 1);
  out.begin_object();
  out.key("creations");
  json::write_value(out, creations);
  out.end_object();
}

std::string write_creations_file(const std::vector<Creation>& creations) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  write_creations_file(out, creations);
  return text;
}

std::string write_creation_compact(const Creation& creation) { return json::to_compact_json(creation); }

std::string write_creations_compact(const std::vector<Creation>& creations) { return json::to_compact_json(creations); }

std::expected<LibraryItem, std::string> read_library_item(const Json& value) {
  return json::from_json<LibraryItem>(value);
}

std::expected<std::vector<LibraryGame>, std::string> read_library_games(const Json& value) {
  return json::from_json<std::vector<LibraryGame>>(value);
}

}  // namespace trovalen::creations
