#include "board_view/catalogue_lookups.h"

#include "catalog/records.h"
#include "gifts/catalogue.h"

#include <gtest/gtest.h>

namespace trovalen::board_view {
namespace {

TEST(CatalogueLookups, GiftsAreNamedPricedAndPicturedFromTheCatalogueOnly) {
  auto catalogue = std::make_shared<gifts::GiftCatalogue>();
  catalogue->entries.with([](gifts::GiftEntries& entries) {
    entries[5655] = gifts::GiftEntry{.name = "Rose", .id = 5655, .diamonds = 1, .image = "data:image/png;base64,AA=="};
    entries[7] = gifts::GiftEntry{.name = "Sans image", .id = 7, .diamonds = 30};
  });
  const BoardLookups lookups = catalogue_board_lookups(catalogue, nullptr, nullptr);
  ASSERT_TRUE(lookups.gifts);
  auto rose = lookups.gifts(5655);
  ASSERT_TRUE(rose);
  EXPECT_EQ(rose->name, "Rose");
  EXPECT_EQ(rose->diamonds, 1u);
  EXPECT_EQ(rose->image, "/o/gift/5655");
  auto plain = lookups.gifts(7);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->image, std::nullopt);
  EXPECT_EQ(lookups.gifts(8), std::nullopt);
  EXPECT_FALSE(lookups.actions) << "no catalogue of games: no action label";
  EXPECT_FALSE(catalogue_board_lookups(nullptr, nullptr, nullptr).gifts);
}

TEST(CatalogueLookups, ActionsComeFromTheBuiltInCatalogueOfTheirGame) {
  auto builtin = std::make_shared<std::vector<catalog::GameCatalog>>();
  builtin->push_back(catalog::GameCatalog{.game = "minecraft"});
  builtin->back().actions.push_back(
      catalog::ActionDef{.id = "zombie", .label = "Spawn zombie", .category = "Pas aider"});
  const ActionLookup actions = catalogue_action_lookup(builtin, nullptr);
  ASSERT_TRUE(actions);
  struct Case {
    std::string_view game;
    std::string_view action;
    std::optional<std::string> label;
  };
  for (const Case& c : {Case{"minecraft", "zombie", "Spawn zombie"}, Case{"minecraft", "creeper", std::nullopt},
                        Case{"autre", "zombie", std::nullopt}}) {
    auto info = actions(c.game, c.action);
    EXPECT_EQ(info ? std::optional<std::string>(info->label) : std::nullopt, c.label) << c.game << "/" << c.action;
  }
  EXPECT_EQ(actions("minecraft", "zombie")->category, "Pas aider");
}

}  // namespace
}  // namespace trovalen::board_view
