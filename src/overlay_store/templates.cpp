#include "overlay_store/templates.h"

#include "base/json.h"
#include "overlay_store/instance.h"

#include <boost/describe/class.hpp>

#include <algorithm>

namespace trovalen::overlay_store {
namespace {

struct TemplateRepr {
  std::string id;
  std::string name;
  std::string tag;
  std::vector<OverlayKind> kinds;
  std::uint8_t design = 1;
  Json style;
};
BOOST_DESCRIBE_STRUCT(TemplateRepr, (), (id, name, tag, kinds, design, style))

constexpr std::array<std::string_view, 6> kKeys = {"id", "name", "tag", "kinds", "design", "style"};

json::RecordForm json_record_form(json::MapTag, const TemplateRepr*) { return {.required = kKeys}; }

std::optional<TemplateRepr> read_repr(const Json& value) {
  TemplateRepr repr;
  if (const auto* array = value.if_array()) {
    if (array->size() != kKeys.size()) return std::nullopt;
    boost::json::object object;
    for (std::size_t i = 0; i < array->size(); ++i) object.emplace(kKeys[i], (*array)[i]);
    if (!json::read_value(Json(std::move(object)), repr)) return std::nullopt;
    return repr;
  }
  if (!value.is_object() || !json::read_value(value, repr)) return std::nullopt;
  return repr;
}

bool valid_template_id(std::string_view id) {
  if (id.size() < 3 || id.size() > 22 || id.front() == '-' || id.back() == '-') return false;
  if (id.find("--") != std::string_view::npos) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

std::vector<StyleTemplate> read_style_templates(std::string_view text) {
  std::vector<StyleTemplate> templates;
  auto parsed = json::parse_strict(text);
  if (!parsed || !parsed->is_array()) return templates;
  for (const Json& value : parsed->get_array()) {
    auto repr = read_repr(value);
    if (!repr || !valid_template_id(repr->id) || repr->kinds.empty() || repr->design < 1 || repr->design > kMaxDesign) {
      continue;
    }
    if (std::any_of(templates.begin(), templates.end(), [&](const StyleTemplate& t) { return t.id == repr->id; })) {
      continue;
    }
    templates.push_back(StyleTemplate{.id = std::move(repr->id),
                                      .name = std::move(repr->name),
                                      .tag = std::move(repr->tag),
                                      .kinds = std::move(repr->kinds),
                                      .design = repr->design,
                                      .style = parse_overlay_style(repr->style)});
  }
  return templates;
}

Json write_style_template(const StyleTemplate& entry) {
  return json::to_json(TemplateRepr{.id = entry.id,
                                    .name = entry.name,
                                    .tag = entry.tag,
                                    .kinds = entry.kinds,
                                    .design = entry.design,
                                    .style = write_overlay_style(entry.style)});
}

}  // namespace trovalen::overlay_store
