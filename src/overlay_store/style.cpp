#include "overlay_store/style.h"

#include "overlay_store/settings_table.h"

#include <algorithm>
#include <cmath>

namespace trovalen::overlay_store {
namespace {

json::Status not_read() { return std::unexpected(json::MapError{"valeur ignorée", {}}); }

// A JSON number of any form, rounded to the nearest whole number (halves away from zero), then
// brought into Lo..Hi.
template <std::int64_t Lo, std::int64_t Hi>
struct Rounded {
  template <class T>
  static Json write(const std::optional<T>& value) {
    return Json(static_cast<std::int64_t>(*value));
  }
  template <class T>
  static json::Status read(json::MapTag, const Json& json, std::optional<T>& out) {
    if (!json.is_number()) return not_read();
    const double rounded = std::round(json.to_number<double>());
    out = static_cast<T>(std::clamp(rounded, static_cast<double>(Lo), static_cast<double>(Hi)));
    return {};
  }
};

// A font weight: 100 to 900, then to the nearest whole hundred (a half going up).
struct Weight {
  static Json write(const std::optional<std::uint16_t>& value) { return Json(*value); }
  static json::Status read(json::MapTag tag, const Json& json, std::optional<std::uint16_t>& out) {
    auto status = Rounded<100, 900>::read(tag, json, out);
    if (status) out = static_cast<std::uint16_t>((*out + 50) / 100 * 100);
    return status;
  }
};

struct Color {
  static Json write(const std::optional<StyleColor>& value) { return Json(*value); }
  static json::Status read(json::MapTag, const Json& json, std::optional<StyleColor>& out) {
    auto color = parse_style_color(json);
    if (!color) return not_read();
    out = std::move(color);
    return {};
  }
};

// A value of an enumeration by its exact name (a string only).
struct Named {
  template <NamedEnum E>
  static Json write(const std::optional<E>& value) {
    return Json(enum_name(*value));
  }
  template <NamedEnum E>
  static json::Status read(json::MapTag, const Json& json, std::optional<E>& out) {
    const auto* text = json.if_string();
    auto value = text ? enum_from_name<E>(*text) : std::nullopt;
    if (!value) return not_read();
    out = value;
    return {};
  }
};

struct Flag {
  static Json write(const std::optional<bool>& value) { return Json(*value); }
  static json::Status read(json::MapTag, const Json& json, std::optional<bool>& out) {
    if (!json.is_bool()) return not_read();
    out = json.get_bool();
    return {};
  }
};

struct Elements {
  using Map = std::map<std::string, ElementOverride, std::less<>>;
  static Json write(const Map& elements);
  static json::Status read(json::MapTag, const Json& json, Map& out);
};

}  // namespace

template <>
struct SettingsTable<ElementOverride> {
  using R = ElementOverride;
  static constexpr auto kOmit = Omit::when_default;
  static constexpr auto kKeep = OnBad::keep_default;
  static constexpr std::array fields = {
      field<&R::visible, Flag>("visible", kKeep, kOmit),
      field<&R::size, Rounded<50, 500>>("size", kKeep, kOmit),
      field<&R::x, Rounded<-800, 800>>("x", kKeep, kOmit),
      field<&R::y, Rounded<-800, 800>>("y", kKeep, kOmit),
      field<&R::rotate, Rounded<-20, 20>>("rotate", kKeep, kOmit),
      field<&R::width, Rounded<20, 100>>("width", kKeep, kOmit),
      field<&R::color, Color>("color", kKeep, kOmit),
      field<&R::bg, Color>("bg", kKeep, kOmit),
      field<&R::bg_opacity, Rounded<0, 100>>("bg_opacity", kKeep, kOmit),
      field<&R::font, Named>("font", kKeep, kOmit),
      field<&R::weight, Weight>("weight", kKeep, kOmit),
      field<&R::italic, Flag>("italic", kKeep, kOmit),
      field<&R::uppercase, Flag>("uppercase", kKeep, kOmit),
      field<&R::outline_width, Rounded<0, 12>>("outline_width", kKeep, kOmit),
      field<&R::outline_color, Color>("outline_color", kKeep, kOmit),
      field<&R::shadow, Named>("shadow", kKeep, kOmit),
      field<&R::shadow_color, Color>("shadow_color", kKeep, kOmit),
      field<&R::radius, Rounded<0, 48>>("radius", kKeep, kOmit),
      field<&R::opacity, Rounded<0, 100>>("opacity", kKeep, kOmit),
  };
};

template <>
struct SettingsTable<OverlayStyle> {
  using R = OverlayStyle;
  static constexpr auto kOmit = Omit::when_default;
  static constexpr auto kKeep = OnBad::keep_default;
  static constexpr std::array fields = {
      field<&R::scale, Rounded<50, 200>>("scale", kKeep, kOmit),
      field<&R::title_size, Rounded<50, 500>>("title_size", kKeep, kOmit),
      field<&R::nick_size, Rounded<50, 500>>("nick_size", kKeep, kOmit),
      field<&R::gift_size, Rounded<50, 500>>("gift_size", kKeep, kOmit),
      field<&R::avatar_size, Rounded<50, 500>>("avatar_size", kKeep, kOmit),
      field<&R::number_size, Rounded<50, 500>>("number_size", kKeep, kOmit),
      field<&R::bar_size, Rounded<50, 500>>("bar_size", kKeep, kOmit),
      field<&R::font_title, Named>("font_title", kKeep, kOmit),
      field<&R::font_text, Named>("font_text", kKeep, kOmit),
      field<&R::accent, Color>("accent", kKeep, kOmit),
      field<&R::text, Color>("text", kKeep, kOmit),
      field<&R::secondary, Color>("secondary", kKeep, kOmit),
      field<&R::card, Color>("card", kKeep, kOmit),
      field<&R::card_opacity, Rounded<0, 100>>("card_opacity", kKeep, kOmit),
      field<&R::outline_color, Color>("outline_color", kKeep, kOmit),
      field<&R::outline_width, Rounded<0, 6>>("outline_width", kKeep, kOmit),
      field<&R::density, Named>("density", kKeep, kOmit),
      field<&R::background, Named>("background", kKeep, kOmit),
      field<&R::bg_mode, Named>("bg_mode", kKeep, kOmit),
      field<&R::bg_color2, Color>("bg_color2", kKeep, kOmit),
      field<&R::bg_angle, Rounded<0, 360>>("bg_angle", kKeep, kOmit),
      field<&R::bg_pattern, Named>("bg_pattern", kKeep, kOmit),
      field<&R::border_width, Rounded<0, 12>>("border_width", kKeep, kOmit),
      field<&R::border_color, Color>("border_color", kKeep, kOmit),
      field<&R::radius, Rounded<0, 48>>("radius", kKeep, kOmit),
      field<&R::shadow_mode, Named>("shadow_mode", kKeep, kOmit),
      field<&R::shadow_color, Color>("shadow_color", kKeep, kOmit),
      field<&R::anim_in, Named>("anim_in", kKeep, kOmit),
      field<&R::anim_out, Named>("anim_out", kKeep, kOmit),
      field<&R::anim_speed, Rounded<50, 200>>("anim_speed", kKeep, kOmit),
      field<&R::avatar_shape, Named>("avatar_shape", kKeep, kOmit),
      field<&R::uppercase, Flag>("uppercase", kKeep, kOmit),
      field<&R::letter_spacing, Rounded<-2, 10>>("letter_spacing", kKeep, kOmit),
      field<&R::align, Named>("align", kKeep, kOmit),
      field<&R::elements, Elements>("elements", kKeep, kOmit),
  };
};

namespace {

Json Elements::write(const Map& elements) {
  boost::json::object object;
  object.reserve(elements.size());
  for (const auto& [id, element] : elements) object.emplace(id, write_record(element));
  return object;
}

json::Status Elements::read(json::MapTag, const Json& json, Map& out) {
  const auto* object = json.if_object();
  if (!object) return not_read();
  Map elements;
  for (const auto& member : *object) {
    if (!is_element_id(member.key())) continue;
    if (auto element = parse_element_override(member.value())) {
      elements.insert_or_assign(std::string(member.key()), std::move(*element));
    }
  }
  out = std::move(elements);
  return {};
}

}  // namespace

bool is_element_id(std::string_view id) { return std::ranges::find(kElementIds, id) != kElementIds.end(); }

std::optional<StyleColor> parse_style_color(const Json& value) {
  const auto* text = value.if_string();
  // Exactly seven bytes: white space around the colour is not trimmed away.
  if (!text || text->size() != 7) return std::nullopt;
  return normalize_color(*text);
}

std::optional<ElementOverride> parse_element_override(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ElementOverride element;
  read_record_lenient(value, element);
  if (element == ElementOverride{}) return std::nullopt;
  return element;
}

OverlayStyle parse_overlay_style(const Json& value) {
  OverlayStyle style;
  read_record_lenient(value, style);
  if (!style.shadow_mode) {
    // The older form: a boolean shadow.
    if (const Json* shadow = json::member(value.if_object(), "shadow"); shadow && shadow->is_bool()) {
      style.shadow_mode = shadow->get_bool() ? ShadowMode::soft : ShadowMode::none;
    }
  }
  return style;
}

Json write_overlay_style(const OverlayStyle& style) { return write_record(style); }

}  // namespace trovalen::overlay_store
