#include "board_view/catalogue_lookups.h"

#include "catalog/catalog_store.h"
#include "gifts/catalogue.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::board_view {

namespace {

std::optional<ActionInfo> action_info_of(const catalog::GameCatalog& game, std::string_view action_id) {
  auto action = std::ranges::find(game.actions, action_id, &catalog::ActionDef::id);
  if (action == game.actions.end()) return std::nullopt;
  return ActionInfo{.label = action->label, .params = action->params, .category = action->category};
}

}  // namespace

GiftLookup catalogue_gift_lookup(std::shared_ptr<const gifts::GiftCatalogue> catalogue) {
  if (!catalogue) return {};
  return [catalogue](std::uint64_t id) -> std::optional<GiftInfo> {
    return catalogue->entries.with([&](const gifts::GiftEntries& entries) -> std::optional<GiftInfo> {
      auto found = entries.find(id);
      if (found == entries.end()) return std::nullopt;
      GiftInfo info{.name = found->second.name, .diamonds = found->second.diamonds};
      // The overlay server serves the catalogue's own picture of the gift.
      if (found->second.image) info.image = fmt::format("/o/gift/{}", id);
      return info;
    });
  };
}

ActionLookup catalogue_action_lookup(std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                                     std::shared_ptr<const catalog::CatalogStore> store) {
  if (!builtin && !store) return {};
  return [builtin, store](std::string_view game, std::string_view action_id) -> std::optional<ActionInfo> {
    if (builtin) {
      auto entry = std::ranges::find(*builtin, game, &catalog::GameCatalog::game);
      if (entry != builtin->end()) return action_info_of(*entry, action_id);
    }
    if (!store) return std::nullopt;
    std::optional<catalog::GameCatalog> entry = store->catalog_game_entry(game);
    return entry ? action_info_of(*entry, action_id) : std::nullopt;
  };
}

BoardLookups catalogue_board_lookups(std::shared_ptr<const gifts::GiftCatalogue> catalogue,
                                     std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin,
                                     std::shared_ptr<const catalog::CatalogStore> store) {
  return {.gifts = catalogue_gift_lookup(std::move(catalogue)),
          .actions = catalogue_action_lookup(std::move(builtin), std::move(store))};
}

}  // namespace trovalen::board_view
