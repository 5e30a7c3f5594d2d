// The one seam between the overlays and the game catalogues, owned by the overlays: the labels the
// action feed shows a game action with.
#pragma once

#include "catalog/catalog_store.h"

#include <memory>
#include <vector>

namespace trovalen::overlay_live {

struct OverlaysState;

// Fills the overlays' action labels from the built-in catalogues and the store of games added
// later (catalog_action_labels).
void link_action_labels(OverlaysState& overlays, std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                        std::shared_ptr<const catalog::CatalogStore> store);

}  // namespace trovalen::overlay_live
