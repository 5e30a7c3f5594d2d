// The look galleries at "/o/w/:id/looks": the page that shows the designs of one category for an
// instance's kind, framed by the instance's settings dialog. The server fills the page's template;
// the page's script follows the instance's preview stream and draws the tiles itself.
#pragma once

#include "overlay/http_types.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace trovalen::overlay {
class OverlayEngine;
class RouteRegistry;
}  // namespace trovalen::overlay

namespace trovalen::overlay_engine {

struct Gallery {
  std::string_view name;                         // the gallery the page's script draws (its table in gallery-model.js)
  std::span<const std::string_view> categories;  // in tab order; the first is the default
};

// The gallery of a kind (its snake_case name); a leaderboard's depends on `g`. None for a kind
// without one.
[[nodiscard]] std::optional<Gallery> gallery_for(std::string_view kind, const overlay::QueryMap& query);

// The gallery page of the instance behind `id` (a stored instance, else a preview or
// demonstration one): always a page, the blank one when there is nothing to show.
[[nodiscard]] overlay::Response looks_page(overlay::OverlayEngine& engine, std::string_view id,
                                           const overlay::QueryMap& query);

void register_looks_route(overlay::RouteRegistry& routes, std::shared_ptr<overlay::OverlayEngine> engine);

}  // namespace trovalen::overlay_engine
