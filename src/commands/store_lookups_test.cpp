#include "commands/store_lookups.h"

#include <gtest/gtest.h>

namespace trovalen::commands {
namespace {

TEST(StoreLookups, GiftListOrder) {
  std::vector<GiftListItem> items = {
      {.id = 9, .name = "Rose", .diamonds = 1},     {.id = 3, .name = "rose", .diamonds = 1},
      {.id = 5, .name = "Lion", .diamonds = 29999}, {.id = 7, .name = "Étoile", .diamonds = 99},
      {.id = 1, .name = "étoile", .diamonds = 99},  {.id = 2, .name = "Ab", .diamonds = 1},
      {.id = 4, .name = "A", .diamonds = 1},
  };
  sort_gift_list(items);
  std::vector<std::int64_t> ids;
  for (auto& i : items) ids.push_back(i.id);
  // Names equal but for case are ordered by id; a prefix comes first; accents lower-case too.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 3, 9, 1, 7, 5}));
  std::vector<GiftListItem> none;
  sort_gift_list(none);
  EXPECT_TRUE(none.empty());
}

TEST(StoreLookups, KeyedAddresses) {
  EXPECT_EQ(keyed_address("http://127.0.0.1:17910", "abc"), "http://127.0.0.1:17910/k/abc");
  EXPECT_EQ(keyed_address("http://127.0.0.1:17910///", "abc"), "http://127.0.0.1:17910/k/abc");
  EXPECT_EQ(keyed_address("http://h:1/k/old/x", "new"), "http://h:1/k/new");
  EXPECT_EQ(keyed_address("", "abc"), "");
  EXPECT_EQ(keyed_address("/k/old", "abc"), "");
}

}  // namespace
}  // namespace trovalen::commands
