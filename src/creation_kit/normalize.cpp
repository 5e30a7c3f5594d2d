#include "creation_kit/normalize.h"

#include "base/text.h"
#include "creation_kit/image_names.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace trovalen::creations {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A scene or rule id: 1 to 64 of A-Z, a-z, 0-9, "_", ".", ":", "-".
bool is_reference(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ':' || c == '-';
  });
}

// 1 to 40 of a-z, 0-9, "-" (and "_" when allowed).
bool is_slug(std::string_view text, bool underscore) {
  if (text.empty() || text.size() > 40) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || (underscore && c == '_');
  });
}

bool is_colour(std::string_view text) {
  return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex);
}

std::optional<std::string> clean_optional_colour(const std::optional<std::string>& text) {
  if (!text || !is_colour(*text)) return std::nullopt;
  return ascii_lower(*text);
}

std::string cleaned_text(std::string_view text) { return sanitize_text(text, kMaxTextChars); }

template <class T>
T clamp(T value, T low, T high) {
  return std::min(std::max(value, low), high);
}

std::string picture_or_empty(const std::string& name, bool library_allowed) {
  if (is_creation_image_name(name) || (library_allowed && is_library_image_name(name))) return name;
  return {};
}

void clean_gradient(GradientBackground& gradient) {
  std::vector<std::string> colors;
  const std::string first = gradient.colors.empty() ? std::string() : gradient.colors[0];
  colors.push_back(clean_colour(first, "#6a5cff"));
  colors.push_back(clean_colour(gradient.colors.size() > 1 ? gradient.colors[1] : std::string(), "#ff5f9e"));
  for (std::size_t i = 2; i < gradient.colors.size() && colors.size() < 8; ++i) {
    if (!is_colour(gradient.colors[i])) break;
    colors.push_back(ascii_lower(gradient.colors[i]));
  }
  if (gradient.stops.size() == colors.size()) {
    std::uint8_t previous = 0;
    for (std::uint8_t& stop : gradient.stops) {
      stop = std::max(std::min<std::uint8_t>(stop, 100), previous);
      previous = stop;
    }
  } else {
    gradient.stops.clear();
  }
  gradient.colors = std::move(colors);
  gradient.angle = std::min<std::uint16_t>(gradient.angle, 359);
}

void clean_background(Background& background) {
  if (auto* gradient = std::get_if<GradientBackground>(&background.value)) {
    clean_gradient(*gradient);
  } else if (auto* picture = std::get_if<PictureBackground>(&background.value)) {
    picture->file = picture_or_empty(picture->file, false);
    picture->blur = std::min<std::uint8_t>(picture->blur, 40);
    picture->zoom = clamp<std::uint16_t>(picture->zoom, 100, 400);
    picture->x = std::min<std::uint8_t>(picture->x, 100);
    picture->y = std::min<std::uint8_t>(picture->y, 100);
  }
}

void clean_case(CaseKind& box) {
  box.look = clean_case_look(box.look);
  box.text = cleaned_text(box.text);
  clean_background(box.background);
  box.picture = picture_or_empty(box.picture, true);
  if (!is_reference(box.link.scene) || !is_reference(box.link.rule)) box.link = CaseLink{};
  if (!is_slug(box.lib.frame, false)) box.lib.frame.clear();
  box.lib.tint = clean_optional_colour(box.lib.tint);
  if (box.lib.glow) box.lib.glow = std::min<std::uint16_t>(*box.lib.glow, 300);
  if (box.lib.bg_alpha) box.lib.bg_alpha = std::min<std::uint8_t>(*box.lib.bg_alpha, 100);
}

void clean_grid(GridKind& grid) {
  if (!is_reference(grid.scene)) grid.scene.clear();
  grid.per_row = clamp<std::uint8_t>(grid.per_row, 1, 12);
  grid.tile = clamp<std::uint16_t>(grid.tile, 40, 600);
  grid.look = clean_case_look(grid.look);
  std::map<std::string, CaseEdit> kept;
  for (auto& [rule, edit] : grid.cases) {
    if (kept.size() == kMaxCaseEdits) break;
    if (!is_reference(rule)) continue;
    if (edit.text) edit.text = cleaned_text(*edit.text);
    edit.image = picture_or_empty(edit.image, false);
    edit.color = clean_optional_colour(edit.color);
    edit.border = clean_optional_colour(edit.border);
    edit.fill = clean_optional_colour(edit.fill);
    kept.emplace_hint(kept.end(), rule, std::move(edit));
  }
  grid.cases = std::move(kept);
}

void clean_kind(ElementKind& kind) {
  if (auto* image = std::get_if<ImageKind>(&kind.value)) {
    image->file = picture_or_empty(image->file, true);
  } else if (auto* text = std::get_if<TextKind>(&kind.value)) {
    text->text = cleaned_text(text->text);
  } else if (auto* box = std::get_if<CaseKind>(&kind.value)) {
    clean_case(*box);
  } else if (auto* grid = std::get_if<GridKind>(&kind.value)) {
    clean_grid(*grid);
  } else if (auto* win = std::get_if<WinKind>(&kind.value)) {
    const bool valid = win->overlay.size() == 12 && std::all_of(win->overlay.begin(), win->overlay.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    if (!valid) win->overlay.clear();
  }
}

void clean_style(Style& style) {
  const Style defaults = default_text_style();
  style.fill = clean_colour(style.fill, defaults.fill);
  style.border = clean_colour(style.border, defaults.border);
  style.color = clean_colour(style.color, defaults.color);
  style.outline = clean_colour(style.outline, defaults.outline);
  style.react_color = clean_colour(style.react_color, defaults.react_color);
  style.fill_alpha = std::min<std::uint8_t>(style.fill_alpha, 100);
  style.border_px = std::min<std::uint8_t>(style.border_px, 20);
  style.outline_px = std::min<std::uint8_t>(style.outline_px, 20);
  style.radius = std::min<std::uint16_t>(style.radius, 2000);
  style.font_size = clamp<std::uint16_t>(style.font_size, 8, 400);
  if (!style.font.empty()) {
    std::string font = sanitize_text(style.font, kMaxNameChars);
    style.font = trim_white_space(font).empty() ? std::string("Inter") : std::move(font);
  }
}

void clean_element(Element& element, PageSize page, std::set<std::string>& ids, const NewShortId& new_id) {
  if (!is_short_id(element.id) || ids.contains(element.id)) {
    do {
      element.id = new_id();
    } while (ids.contains(element.id));
  }
  ids.insert(element.id);
  element.name = clean_creation_name(element.name, kDefaultElementName);

  element.w = clamp<std::uint32_t>(element.w, 4, 4000);
  element.h = clamp<std::uint32_t>(element.h, 4, 4000);
  const auto w = static_cast<std::int64_t>(element.w);
  const auto h = static_cast<std::int64_t>(element.h);
  element.x = static_cast<std::int32_t>(clamp<std::int64_t>(element.x, 40 - w, page.width - 40));
  element.y = static_cast<std::int32_t>(clamp<std::int64_t>(element.y, 40 - h, page.height - 40));
  element.rotation = clamp<std::int16_t>(element.rotation, -180, 180);
  element.opacity = std::min<std::uint8_t>(element.opacity, 100);

  clean_kind(element.kind);
  clean_style(element.style);

  if (!is_short_id(element.group)) element.group.clear();
  const bool image = std::holds_alternative<ImageKind>(element.kind.value);
  if (image) {
    Crop& crop = element.crop;
    crop.t = std::min<std::uint16_t>(crop.t, 9000);
    crop.l = std::min<std::uint16_t>(crop.l, 9000);
    crop.b = std::min<std::uint16_t>(crop.b, static_cast<std::uint16_t>(9000 - crop.t));
    crop.r = std::min<std::uint16_t>(crop.r, static_cast<std::uint16_t>(9000 - crop.l));
  } else {
    element.crop = Crop{};
  }
  if (!image && !std::holds_alternative<GiftKind>(element.kind.value)) {
    element.flip_x = false;
    element.flip_y = false;
  }
}

}  // namespace

std::string clean_creation_name(std::string_view text, std::string_view fallback) {
  std::string cleaned = sanitize_text(text, kMaxNameChars);
  std::string_view trimmed = trim_white_space(cleaned);
  if (trimmed.empty()) return std::string(fallback);
  return std::string(trimmed);
}

std::string clean_colour(std::string_view text, std::string_view fallback) {
  if (is_colour(text)) return ascii_lower(text);
  return std::string(fallback);
}

CaseLook clean_case_look(const CaseLook& look) {
  CaseLook out = look;
  if (auto* design = std::get_if<DesignLook>(&out.value)) {
    if (!is_slug(design->style, false)) design->style = std::string(kDefaultCaseDesign);
  } else if (auto* frame = std::get_if<FrameLook>(&out.value)) {
    if (!is_creation_image_name(frame->file)) frame->file.clear();
  }
  return out;
}

Creation normalize_creation(Creation creation, const NewShortId& new_id) {
  if (!is_short_id(creation.key)) creation.key = new_id();
  if (!is_short_id(creation.win_of) || creation.win_of == creation.key) creation.win_of.clear();
  if (!is_short_id(creation.tile_of) || creation.tile_of == creation.key || !creation.win_of.empty()) {
    creation.tile_of.clear();
  }
  if (!is_slug(creation.game, true)) creation.game.clear();
  creation.name = clean_creation_name(creation.name, kDefaultCreationName);
  creation.look.bg_blur = std::min<std::uint8_t>(creation.look.bg_blur, 40);
  creation.look.vignette = std::min<std::uint8_t>(creation.look.vignette, 100);
  creation.look.vignette_size = std::min<std::uint8_t>(creation.look.vignette_size, 100);

  if (creation.elements.size() > kMaxElements) creation.elements.resize(kMaxElements);
  const PageSize page = page_size(creation.format);
  std::set<std::string> ids;
  for (Element& element : creation.elements) clean_element(element, page, ids, new_id);

  std::unordered_map<std::string, std::size_t> group_sizes;
  for (const Element& element : creation.elements) {
    if (!element.group.empty()) ++group_sizes[element.group];
  }
  for (Element& element : creation.elements) {
    if (!element.group.empty() && group_sizes[element.group] < 2) element.group.clear();
  }
  return creation;
}

}  // namespace trovalen::creations
