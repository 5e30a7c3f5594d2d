#include "creation_kit/creation_page.h"

#include "base/base64.h"
#include "base/json.h"
#include "creation_kit/grid_cases.h"
#include "creation_kit/image_names.h"
#include "engine/rules_engine.h"
#include "live_records/gift_value.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <set>
#include <variant>

namespace trovalen::creations {
namespace {

namespace bj = boost::json;
using overlay::StreamEvent;

constexpr std::string_view kGiftPrefix = "gift:";

void collect_references(const bj::value& value, std::vector<std::string>& out, std::set<std::string>& seen) {
  auto add = [&](std::string reference) {
    if (seen.insert(reference).second) out.push_back(std::move(reference));
  };
  if (const bj::string* text = value.if_string()) {
    if (is_creation_image_name(*text) || is_library_image_name(*text)) add(std::string(*text));
    return;
  }
  if (const bj::array* array = value.if_array()) {
    for (const bj::value& item : *array) collect_references(item, out, seen);
    return;
  }
  const bj::object* object = value.if_object();
  if (!object) return;
  std::vector<const bj::key_value_pair*> members;
  members.reserve(object->size());
  for (const bj::key_value_pair& member : *object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
  for (const bj::key_value_pair* member : members) {
    if (member->key() == "gift_id") {
      const bj::value& id = member->value();
      if (id.is_uint64() && id.get_uint64() > 0) add(fmt::format("{}{}", kGiftPrefix, id.get_uint64()));
      if (id.is_int64() && id.get_int64() > 0) add(fmt::format("{}{}", kGiftPrefix, id.get_int64()));
      continue;
    }
    collect_references(member->value(), out, seen);
  }
}

const presets::Preset* scene_of(const presets::PresetsFile* scenes, std::string_view id) {
  if (!scenes || id.empty()) return nullptr;
  for (const presets::Preset& preset : scenes->presets) {
    if (preset.id == id) return &preset;
  }
  return nullptr;
}

bool rule_fires(const presets::Rule& rule, const ZezaEvent& event) {
  return rule.enabled && !rule.unread && engine::trigger_matches(rule.trigger, event);
}

std::string picture_json(std::string_view content_type, std::string_view bytes, std::string_view url) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("data").string(fmt::format("data:{};base64,{}", content_type, encode_base64(bytes)));
  out.field("url", url);
  out.end_object();
  return text;
}

// The gift id of "gift:<decimal>" (one leading "+" allowed); none for any other text.
std::optional<std::uint64_t> gift_reference_id(std::string_view reference) {
  if (!reference.starts_with(kGiftPrefix)) return std::nullopt;
  std::string_view digits = reference.substr(kGiftPrefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (id > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

// A gift picture from the catalogue is sent only as a bounded data URL of a raster picture.
bool usable_gift_data_url(std::string_view url) {
  if (url.size() > kMaxStreamPictureBytes) return false;
  for (std::string_view head :
       {"data:image/png;base64,", "data:image/webp;base64,", "data:image/jpeg;base64,", "data:image/gif;base64,"}) {
    if (url.starts_with(head)) {
      const std::string_view payload = url.substr(head.size());
      return !payload.empty() && decode_base64(payload).has_value();
    }
  }
  return false;
}

}  // namespace

StreamEvent picture_address_event(std::string_view url) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.field("url", url);
  out.end_object();
  return StreamEvent{"picture", std::move(text)};
}

std::optional<StreamEvent> picture_event(std::string_view content_type, std::string_view bytes, std::string_view url) {
  if (!content_type.starts_with("image/") || bytes.empty()) return std::nullopt;
  if (bytes.size() > kMaxStreamPictureBytes) return picture_address_event(url);
  return StreamEvent{"picture", picture_json(content_type, bytes, url)};
}

std::string creation_stream_page_json(const Creation& creation, const presets::PresetsFile* scenes,
                                      const board_view::BoardLookups& lookups) {
  std::set<std::string_view> grid_scenes;
  for (const Element& element : creation.elements) {
    const auto* grid = std::get_if<GridKind>(&element.kind.value);
    if (grid && !grid->scene.empty()) grid_scenes.insert(grid->scene);
  }
  // Each scene's rows once, however many grids show it; the members in scene id order.
  boost::json::object grids;
  for (std::string_view scene : grid_scenes) {
    std::optional<std::vector<GridCaseRow>> rows;
    if (scenes) rows = grid_case_rows(*scenes, scene, lookups);
    grids[scene] = rows ? grid_case_rows_json(*rows) : boost::json::value(nullptr);
  }
  std::string text = write_creation_compact(creation);
  text.pop_back();  // the record's closing brace
  text += R"(,"grids":)";
  text += boost::json::serialize(grids);
  text += '}';
  return text;
}

std::vector<std::string> picture_references(std::string_view page_json) {
  std::vector<std::string> out;
  auto parsed = json::parse_strict(page_json);
  if (!parsed) return out;
  std::set<std::string> seen;
  collect_references(*parsed, out, seen);
  return out;
}

std::vector<HitTarget> creation_hits(const Creation& creation, const ZezaEvent& event,
                                     const presets::PresetsFile* scenes) {
  std::vector<HitTarget> targets;
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  for (const Element& element : creation.elements) {
    if (!element.visible) continue;
    if (const auto* kind = std::get_if<GiftKind>(&element.kind.value)) {
      if (kind->react && gift && gift->gift_id == kind->gift_id) targets.push_back({element.id, std::nullopt});
    } else if (const auto* kind = std::get_if<CaseKind>(&element.kind.value)) {
      if (!kind->react) continue;
      // A case's gift lights it; another gift may still fire its linked rule.
      if (kind->gift_id && gift && gift->gift_id == *kind->gift_id) {
        targets.push_back({element.id, std::nullopt});
        continue;
      }
      if (kind->link.scene.empty() && kind->link.rule.empty()) continue;
      const presets::Preset* scene = scene_of(scenes, kind->link.scene);
      if (!scene) continue;
      const bool fires = std::any_of(scene->rules.begin(), scene->rules.end(), [&](const presets::Rule& rule) {
        return rule.id == kind->link.rule && rule_fires(rule, event);
      });
      if (fires) targets.push_back({element.id, std::nullopt});
    } else if (const auto* kind = std::get_if<GridKind>(&element.kind.value)) {
      if (!kind->react || kind->scene.empty()) continue;
      const presets::Preset* scene = scene_of(scenes, kind->scene);
      if (!scene) continue;
      for (const presets::Rule& rule : scene->rules) {
        if (rule_fires(rule, event)) targets.push_back({element.id, rule.id});
      }
    }
  }
  return targets;
}

std::string creation_hit_json(const std::vector<HitTarget>& targets, const ZezaEvent& event) {
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("targets").begin_array();
  for (const HitTarget& target : targets) {
    out.begin_object();
    out.field("el", target.el);
    out.omitted_unless("rule", target.rule);
    out.end_object();
  }
  out.end_array();
  out.field("going", gift != nullptr && mid_streak(*gift));
  out.end_object();
  return text;
}

std::optional<StreamEvent> resolve_outside_picture(const PicturePlaces& places, std::string_view key,
                                                   std::string_view reference) {
  if (std::optional<std::uint64_t> id = gift_reference_id(reference)) {
    if (!places.gift_image) return std::nullopt;
    std::optional<std::string> data_url = places.gift_image(*id);
    if (!data_url || !usable_gift_data_url(*data_url)) return std::nullopt;
    std::string text;
    json::Writer out(text, json::Writer::Form::compact);
    out.begin_object();
    out.field("data", *data_url);
    out.field("url", fmt::format("/o/gift/{}", *id));
    out.end_object();
    return StreamEvent{"picture", std::move(text)};
  }
  if (is_library_image_name(reference)) {
    if (!places.shared) return std::nullopt;
    std::optional<PictureBytes> picture = places.shared->library_image(reference);
    if (!picture) return std::nullopt;
    return picture_event(picture->content_type, picture->bytes, fmt::format("/o/bib/{}", reference));
  }
  if (!is_creation_image_name(reference) || !places.shared) return std::nullopt;
  std::optional<PictureBytes> picture = places.shared->shared_creation_image(key, reference);
  if (!picture) return std::nullopt;
  return picture_event(picture->content_type, picture->bytes, creation_picture_url(key, reference));
}

std::string creation_picture_url(std::string_view key, std::string_view reference) {
  return fmt::format("/o/creation-image/{}/{}", key, reference);
}

}  // namespace trovalen::creations
