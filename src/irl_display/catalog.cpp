#include "irl_display/catalog.h"

#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <limits>
#include <system_error>

namespace trovalen::irl_display {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;

struct Malformed {};

const bj::object& object_of(const bj::value& v) {
  if (!v.is_object()) throw Malformed{};
  return v.as_object();
}

std::string text_of(const bj::object& o, std::string_view key) {
  const bj::value* v = o.if_contains(key);
  if (!v || !v->is_string()) throw Malformed{};
  return std::string(v->as_string());
}

std::optional<std::string> optional_text(const bj::object& o, std::string_view key) {
  const bj::value* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw Malformed{};
  return std::string(v->as_string());
}

std::optional<std::uint32_t> optional_u32(const bj::object& o, std::string_view key) {
  const bj::value* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  std::optional<std::int64_t> n = json::whole_int64(v);
  if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) throw Malformed{};
  return static_cast<std::uint32_t>(*n);
}

const bj::array* optional_array(const bj::object& o, std::string_view key) {
  const bj::value* v = o.if_contains(key);
  if (!v) return nullptr;
  if (!v->is_array()) throw Malformed{};
  return &v->as_array();
}

Catalog read_catalog(const bj::value& root) {
  const bj::object& o = object_of(root);
  Catalog catalog;
  if (const bj::array* categories = optional_array(o, "categories")) {
    for (const bj::value& v : *categories) {
      const bj::object& c = object_of(v);
      catalog.categories.push_back({text_of(c, "id"), text_of(c, "name")});
    }
  }
  if (const bj::array* items = optional_array(o, "items")) {
    for (const bj::value& v : *items) {
      const bj::object& i = object_of(v);
      CatalogItem item{.id = text_of(i, "id"), .name = text_of(i, "name"), .category = text_of(i, "category")};
      item.kind = optional_text(i, "kind");
      item.place = optional_text(i, "place");
      // duration_s: absent gives 0; null is not a number.
      if (const bj::value* d = i.if_contains("duration_s")) {
        if (d->is_null()) throw Malformed{};
        item.duration_s = *optional_u32(i, "duration_s");
      }
      if (const bj::value* h = i.if_contains("hue_random")) {
        if (!h->is_bool()) throw Malformed{};
        item.hue_random = h->as_bool();
      }
      item.size = optional_u32(i, "size");
      catalog.items.push_back(std::move(item));
    }
  }
  return catalog;
}

bool blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace

bool is_catalog_id(std::string_view id) noexcept {
  if (id.empty() || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::expected<fs::path, std::string> irl_catalog_dir(const std::expected<fs::path, std::string>& resource_dir) {
  if (!resource_dir) return std::unexpected("Animations IRL introuvables : " + resource_dir.error() + ".");
  return *resource_dir / "irl";
}

Catalog parse_irl_catalog(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return {};
  Catalog read;
  try {
    read = read_catalog(*parsed);
  } catch (const Malformed&) {
    return {};
  }
  Catalog kept;
  for (Category& c : read.categories) {
    if (is_catalog_id(c.id) && !blank(c.name)) kept.categories.push_back(std::move(c));
  }
  for (CatalogItem& item : read.items) {
    const bool known = std::any_of(kept.categories.begin(), kept.categories.end(),
                                   [&](const Category& c) { return c.id == item.category; });
    if (is_catalog_id(item.id) && !blank(item.name) && known) kept.items.push_back(std::move(item));
  }
  return kept;
}

Catalog load_irl_catalog(const fs::path& folder) {
  auto text = files::read_file(folder / "catalog.json");
  return parse_irl_catalog(text ? std::string_view(*text) : std::string_view());
}

bool irl_anim_available(const fs::path& folder, const CatalogItem& item) {
  if (item.sticker()) return true;
  std::error_code ec;
  return fs::is_regular_file(folder / (item.id + ".webm"), ec);
}

std::pair<screens::DisplayPlace, std::uint32_t> irl_placement(const CatalogItem& item) {
  const std::uint32_t size = item.size ? std::clamp<std::uint32_t>(*item.size, 5, 100) : 15;
  if (item.place == "centre") return {screens::DisplayPlace::centre, size};
  if (item.place == "plein-ecran") return {screens::DisplayPlace::centre, 100};
  return {screens::DisplayPlace::hasard, size};
}

bj::value irl_catalog_answer(const fs::path& folder, std::size_t preview_budget) {
  const Catalog catalog = load_irl_catalog(folder);
  bj::array categories;
  for (const Category& c : catalog.categories) categories.push_back(bj::object{{"id", c.id}, {"name", c.name}});
  bj::array items;
  std::size_t spent = 0;
  bool exhausted = false;
  for (const CatalogItem& item : catalog.items) {
    if (!irl_anim_available(folder, item)) continue;
    std::string preview;
    const fs::path file = folder / (item.id + ".webp");
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(file, ec);
    if (!exhausted && !ec && bytes <= kMaxPreviewBytes) {
      if (auto read = files::read_file(file)) {
        std::string url = "data:image/webp;base64," + encode_base64(*read);
        if (spent + url.size() > preview_budget) {
          exhausted = true;
        } else {
          spent += url.size();
          preview = std::move(url);
        }
      }
    }
    bj::object view;
    view["id"] = item.id;
    view["name"] = item.name;
    view["category"] = item.category;
    view["duration_s"] = item.duration_s;
    view["preview"] = preview;
    items.push_back(std::move(view));
  }
  bj::object answer;
  answer["categories"] = std::move(categories);
  answer["items"] = std::move(items);
  return answer;
}

std::set<std::string> irl_video_names(const Catalog& catalog) {
  std::set<std::string> names;
  for (const CatalogItem& item : catalog.items) {
    if (item.sticker()) continue;
    std::string name(trim_white_space(item.name));
    if (!name.empty()) names.insert(std::move(name));
  }
  return names;
}

}  // namespace trovalen::irl_display
