#include "overlay_live/catalog_link.h"

#include "overlay_live/overlays_state.h"

#include <utility>

namespace trovalen::overlay_live {

void link_action_labels(OverlaysState& overlays, std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                        std::shared_ptr<const catalog::CatalogStore> store) {
  overlays.action_labels_hook.set(
      [builtin = std::move(builtin), store = std::move(store)](std::string_view game, std::string_view action) {
        catalog::ActionLabels labels = catalog::catalog_action_labels(*builtin, *store, game, action);
        return std::pair{std::move(labels.action), std::move(labels.game)};
      });
}

}  // namespace trovalen::overlay_live
