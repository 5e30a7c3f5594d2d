#include "overlay_live/text_hashes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen::overlay_live {
namespace {

TEST(ViewerHue, StablePerViewerAndInRange) {
  // FNV-1a then the 32-bit finaliser, modulo 360: fixed values so that colours stay across versions.
  EXPECT_EQ(viewer_hue("a"), viewer_hue("a"));
  for (int i = 0; i < 1000; ++i) EXPECT_LT(viewer_hue(fmt::format("viewer{}", i)), 360);
  std::uint32_t hash = 2166136261u;
  hash = (hash ^ 'a') * 16777619u;
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  EXPECT_EQ(viewer_hue("a"), hash % 360);
}

TEST(ViewerHue, FixedValuesOfTheFinalisedFnvHashModulo360) {
  struct Case {
    std::string_view id;
    std::uint16_t hue;
  };
  for (const auto& c : {Case{"", 203}, Case{"42", 149}, Case{"7000123456789", 354}, Case{"demo-1", 66}}) {
    EXPECT_EQ(viewer_hue(c.id), c.hue) << c.id;
  }
}

TEST(KeyedTextHash, TheKeyChangesWhereTextsLandAndLookUpTakesViews) {
  // Under one key a text always hashes the same; another key moves (nearly) every text, so that
  // ids chosen to collide under one key do not collide under the next.
  const KeyedTextHash first{1};
  const KeyedTextHash second{2};
  int moved = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string id = fmt::format("viewer{}", i);
    EXPECT_EQ(first(id), first(std::string_view(id)));
    if (first(id) != second(id)) ++moved;
  }
  EXPECT_GE(moved, 99);
  std::set<std::size_t> distinct;
  for (int i = 0; i < 1000; ++i) distinct.insert(first(fmt::format("{}", i)));
  EXPECT_EQ(distinct.size(), 1000u);
  std::unordered_map<std::string, int, KeyedTextHash, std::equal_to<>> table(0, KeyedTextHash{7});
  table.emplace("42", 1);
  EXPECT_EQ(table.find(std::string_view("42"))->second, 1);
}

}  // namespace
}  // namespace trovalen::overlay_live
