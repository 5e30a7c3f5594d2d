#include "overlay_engine/looks_page.h"

#include "overlay/assets.h"
#include "overlay/engine_link.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"

#include <array>
#include <string>

namespace trovalen::overlay_engine {
namespace {

constexpr std::array<std::string_view, 10> kTenCategories = {"premium", "cartoon", "comics",  "manga",   "cyber",
                                                             "epure",   "gaming",  "fantasy", "saisons", "retro"};
constexpr std::array<std::string_view, 8> kTopGiftCategories = {"premium", "cartoon", "comics", "manga",
                                                                "cyber",   "epure",   "gaming", "fantasy"};
constexpr std::array<std::string_view, 6> kIdCardCategories = {"cartoon", "comics", "premium",
                                                               "epure",   "manga",  "cyber"};
constexpr std::array<std::string_view, 6> kGoalCategories = {"cartoon", "premium", "epure",
                                                             "neon",    "autres",  "classiques"};
constexpr std::array<std::string_view, 6> kTimerCategories = {"cartoon",  "premium", "epure",
                                                              "tactique", "autres",  "classiques"};

struct GalleryRow {
  std::string_view kind;
  Gallery gallery;
};

constexpr std::array<GalleryRow, 6> kGalleries = {{
    {"alerts", {"alert", kTenCategories}},
    {"chat", {"chat", kTenCategories}},
    {"events", {"events", kTenCategories}},
    {"id_card", {"idcard", kIdCardCategories}},
    {"goal_bar", {"goal", kGoalCategories}},
    {"timer", {"timer", kTimerCategories}},
}};

// The design number a gallery page starts from: one of the style tab's designs, else the first.
std::string design_text(std::uint8_t design) {
  return design >= 1 && design <= 78 ? std::to_string(design) : std::string("1");
}

overlay::Response blank() { return overlay::blank_page_response(overlay::PagePolicy::a); }

}  // namespace

std::optional<Gallery> gallery_for(std::string_view kind, const overlay::QueryMap& query) {
  if (kind == "leaderboard") {
    const std::string* g = overlay::query_value(query, "g");
    if (g && *g == "lb") return Gallery{"lb", kTenCategories};
    return Gallery{"topgift", kTopGiftCategories};
  }
  for (const auto& row : kGalleries) {
    if (row.kind == kind) return row.gallery;
  }
  return std::nullopt;
}

overlay::Response looks_page(overlay::OverlayEngine& engine, std::string_view id, const overlay::QueryMap& query) {
  if (!overlay::is_instance_id(id)) return blank();
  // A gallery always falls back on the preview and demonstration instances.
  auto instance = engine.find_instance(id, true);
  if (!instance) return blank();
  auto gallery = gallery_for(instance->kind, query);
  if (!gallery) return blank();
  std::string_view category = gallery->categories.front();
  if (const std::string* cat = overlay::query_value(query, "cat")) {
    for (std::string_view offered : gallery->categories) {
      if (offered == *cat) category = offered;
    }
  }
  // One page for every gallery: its script reads which one from the body.
  auto page = overlay::page_template("looks.html");
  if (!page) return blank();
  std::string text(*page);
  overlay::replace_all(text, "{{GALLERY}}", gallery->name);
  overlay::replace_all(text, "{{ID}}", instance->id);
  overlay::replace_all(text, "{{DESIGN}}", design_text(instance->design));
  overlay::replace_all(text, "{{CAT}}", category);
  return overlay::html_response(std::move(text), overlay::page_policy(overlay::PagePolicy::a));
}

void register_looks_route(overlay::RouteRegistry& routes, std::shared_ptr<overlay::OverlayEngine> engine) {
  routes.add(overlay::RouteId::looks, [engine = std::move(engine)](const overlay::RouteCall& call) {
    return looks_page(*engine, call.captures[0], call.query);
  });
}

}  // namespace trovalen::overlay_engine
