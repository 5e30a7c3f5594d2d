#pragma once

// The look-ups every view of the scenes is built with, over the gift catalogue and the game
// catalogues: the scene boards and the creations' grid cases show the same names, prices,
// pictures and action labels.

#include "board_view/board_store.h"

#include <memory>
#include <vector>

namespace trovalen::gifts {
class GiftCatalogue;
}
namespace trovalen::catalog {
struct GameCatalog;
class CatalogStore;
}  // namespace trovalen::catalog

namespace trovalen::board_view {

// A gift's catalogue name and price, and the overlay server's address of its picture when the
// catalogue holds one; empty without a catalogue.
[[nodiscard]] GiftLookup catalogue_gift_lookup(std::shared_ptr<const gifts::GiftCatalogue> catalogue);

// A game's action as its catalogue describes it: the built-in catalogues first, then the added
// ones; empty without either.
[[nodiscard]] ActionLookup catalogue_action_lookup(std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                                                   std::shared_ptr<const catalog::CatalogStore> store);

[[nodiscard]] BoardLookups catalogue_board_lookups(std::shared_ptr<const gifts::GiftCatalogue> catalogue,
                                                   std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                                                   std::shared_ptr<const catalog::CatalogStore> store);

}  // namespace trovalen::board_view
