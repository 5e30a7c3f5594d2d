#include "scene_board/creation_section.h"

#include "creation_kit/image_names.h"
#include "scene_board/bundles.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <variant>

namespace trovalen::scene_board {

namespace bj = boost::json;

namespace {

constexpr std::string_view kSceneMarker = "@scene";
constexpr creations::PageLook kDefaultLook{};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A grid element's kind object when the element is a grid bound to `scene`.
bj::object* grid_bound_to(bj::value& element, std::string_view scene) {
  bj::object* object = element.if_object();
  if (!object) return nullptr;
  bj::value* kind = object->if_contains("kind");
  bj::object* fields = kind ? kind->if_object() : nullptr;
  if (!fields) return nullptr;
  const bj::value* type = fields->if_contains("type");
  const bj::value* bound = fields->if_contains("scene");
  if (!type || !type->is_string() || type->get_string() != "grid") return nullptr;
  if (!bound || !bound->is_string() || bound->get_string() != scene) return nullptr;
  return fields;
}

// A picture name a page of this installation may hold: one of its uploads or a library picture.
// Anything else (a path, a name of another form) would only name a file that is not there.
void keep_picture_name(std::string& name) {
  if (!name.empty() && !creations::is_creation_image_name(name) && !creations::is_library_image_name(name)) {
    name.clear();
  }
}

void keep_picture_names(creations::CaseLook& look) {
  if (auto* frame = std::get_if<creations::FrameLook>(&look.value)) keep_picture_name(frame->file);
}

void keep_picture_names(creations::Element& element) {
  std::visit(
      [](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, creations::ImageKind>) {
          keep_picture_name(kind.file);
        } else if constexpr (std::is_same_v<Kind, creations::CaseKind>) {
          keep_picture_names(kind.look);
          keep_picture_name(kind.picture);
          if (auto* picture = std::get_if<creations::PictureBackground>(&kind.background.value))
            keep_picture_name(picture->file);
        } else if constexpr (std::is_same_v<Kind, creations::GridKind>) {
          keep_picture_names(kind.look);
          for (auto& [rule, edit] : kind.cases) keep_picture_name(edit.image);
        }
      },
      element.kind.value);
}

}  // namespace

RulePositions rule_positions(const std::vector<presets::Rule>& rules) {
  RulePositions positions;
  for (std::size_t i = 0; i < rules.size(); ++i) positions[rules[i].id] = i;
  return positions;
}

bool is_imported_picture_name(std::string_view text) {
  if (!text.starts_with("f-") || text.size() < 2 + 16 + 1) return false;
  const std::string_view digits = text.substr(2, 16);
  if (!std::ranges::all_of(digits, is_hex_digit) || text[18] != '.') return false;
  const std::string_view extension = text.substr(19);
  constexpr std::array<std::string_view, 4> kExtensions = {"webp", "png", "jpg", "gif"};
  return std::ranges::find(kExtensions, extension) != kExtensions.end();
}

std::size_t clear_imported_picture_names(Json& value) {
  if (bj::object* object = value.if_object()) {
    std::size_t count = 0;
    for (auto& member : *object) count += clear_imported_picture_names(member.value());
    return count;
  }
  if (bj::array* array = value.if_array()) {
    std::size_t count = 0;
    for (bj::value& item : *array) count += clear_imported_picture_names(item);
    return count;
  }
  if (bj::string* text = value.if_string(); text && is_imported_picture_name(*text)) {
    text->clear();
    return 1;
  }
  return 0;
}

Json serialize_bundle_creation_elements(const std::vector<creations::Element>& elements, std::string_view scene_id,
                                        const RulePositions& positions, std::size_t& emptied) {
  Json written = json::to_json(elements);
  for (bj::value& element : written.as_array()) {
    bj::object* kind = grid_bound_to(element, scene_id);
    if (!kind) continue;
    (*kind)["scene"] = kSceneMarker;
    bj::value cases = kind->contains("cases") ? std::move(kind->at("cases")) : bj::value();
    kind->erase("cases");
    if (!cases.is_object()) continue;
    std::vector<std::pair<std::string, bj::value>> sorted;
    for (auto& member : cases.get_object()) sorted.emplace_back(std::string(member.key()), std::move(member.value()));
    std::ranges::sort(sorted, {}, &std::pair<std::string, bj::value>::first);
    bj::object referenced;
    for (auto& [rule, edit] : sorted) {
      auto position = positions.find(rule);
      if (position != positions.end()) referenced[fmt::format("r{}", position->second)] = std::move(edit);
    }
    (*kind)["cases"] = std::move(referenced);
  }
  // After the rewriting: the pictures of dropped cases are not counted.
  emptied += clear_imported_picture_names(written);
  return written;
}

Json bundle_creation_section(const creations::Creation& main, const creations::Creation* win, std::string_view scene_id,
                             const std::vector<presets::Rule>& rules, std::size_t& emptied) {
  const RulePositions positions = rule_positions(rules);
  bj::object section;
  section["name"] = main.name;
  section["format"] = json::to_json(main.format);
  section["elements"] = serialize_bundle_creation_elements(main.elements, scene_id, positions, emptied);
  if (main.look != kDefaultLook) section["look"] = json::to_json(main.look);
  if (win) {
    section["win"] = serialize_bundle_creation_elements(win->elements, scene_id, positions, emptied);
    if (win->look != kDefaultLook) section["win_look"] = json::to_json(win->look);
  }
  return section;
}

std::expected<std::vector<creations::Element>, std::string> parse_bundle_creation_elements(const Json& value) {
  return creations::read_elements(value);
}

std::optional<std::vector<creations::Element>> read_bundle_elements(const Json& value, std::string_view scene_id,
                                                                    const std::vector<presets::Rule>& rules) {
  if (!value.is_array()) return std::nullopt;
  Json copy = value;
  for (bj::value& element : copy.as_array()) {
    bj::object* kind = grid_bound_to(element, kSceneMarker);
    if (!kind) continue;
    (*kind)["scene"] = scene_id;
    bj::value* cases = kind->if_contains("cases");
    if (!cases) continue;
    if (!cases->is_object()) {
      kind->erase("cases");
      continue;
    }
    std::vector<std::pair<std::string, bj::value>> sorted;
    for (auto& member : cases->get_object()) sorted.emplace_back(std::string(member.key()), std::move(member.value()));
    std::ranges::sort(sorted, {}, &std::pair<std::string, bj::value>::first);
    bj::object relinked;
    for (auto& [reference, edit] : sorted) {
      if (std::optional<std::string> rule = resolve_rule_reference(reference, rules)) relinked[*rule] = std::move(edit);
    }
    *cases = std::move(relinked);
  }
  auto elements = parse_bundle_creation_elements(copy);
  if (!elements) return std::nullopt;
  for (creations::Element& element : *elements) keep_picture_names(element);
  return std::move(*elements);
}

creations::PageLook read_bundle_page_look(const bj::object& section, std::string_view member) {
  const bj::value* look = section.if_contains(member);
  if (!look) return kDefaultLook;
  auto read = json::from_json<creations::PageLook>(*look);
  return read ? *read : kDefaultLook;
}

}  // namespace trovalen::scene_board
