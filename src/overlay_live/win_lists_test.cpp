#include "overlay_live/win_lists.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::WinAction;
using overlay_store::WinGift;
using overlay_store::WinSettings;
using overlay_store::WinSide;
using overlay_store::WinSort;

SceneGiftRule win_list_rule(std::uint64_t gift_id, std::string name, std::string action,
                            std::string_view params = "{}") {
  return {gift_id, std::move(name), {ActionRef{"mc", std::move(action), boost::json::parse(params)}}};
}

WinSettings win_list_settings() {
  WinSettings settings;
  settings.plus_action = WinAction{"mc", "up", "n"};
  settings.minus_action = WinAction{"mc", "down", "n"};
  return settings;
}

// The catalogue knows gift 1; the overlays' gift list knows 1 (under another name) and 2.
const std::vector<GiftFacts> kWinListGifts = {{"Liste rose", 1, 9}, {"Lion", 2, 500}};
WinGiftLookups win_list_lookups() {
  return {[](std::uint64_t id) -> std::optional<GiftFacts> {
            if (id == 1) return GiftFacts{"Rose", 1, 1};
            return std::nullopt;
          },
          kWinListGifts};
}

TEST(WinGiftLists, RulesManualEntriesAndHiddenGiftsMakeTheTwoLists) {
  WinSettings settings = win_list_settings();
  settings.manual = {{2, WinSide::plus, 1},     // replaces the rules' 7, though smaller
                     {99, WinSide::moins, 40},  // known to nobody
                     {3, WinSide::plus, 5},     // hidden even when entered by hand
                     {1, WinSide::moins, 2}};   // the same gift on the other side is its own entry
  settings.hidden = {3};
  const std::vector<SceneGiftRule> rules = {
      win_list_rule(1, "Rule rose", "up", R"({"n":2.5})"),
      win_list_rule(2, "Rule lion", "up", R"({"n":7})"),
      win_list_rule(4, "Rule only", "down"),
      win_list_rule(1, "", "up", R"({"n":999999})"),  // adds up, capped
      win_list_rule(3, "Hidden", "up"),
      win_list_rule(5, "Other action", "sideways"),
  };
  const WinLists lists = win_gift_lists(settings, rules, win_list_lookups());
  EXPECT_EQ(lists.plus,
            (std::vector<WinListEntry>{{"Rose", 1, 1'000'000, WinSide::plus}, {"Lion", 2, 1, WinSide::plus}}));
  EXPECT_EQ(lists.moins, (std::vector<WinListEntry>{{"Cadeau 99", 99, 40, WinSide::moins},
                                                    {"Rose", 1, 2, WinSide::moins},
                                                    {"Rule only", 4, 1, WinSide::moins}}));
}

TEST(WinGiftLists, ASideWithoutActionHasOnlyItsManualEntries) {
  WinSettings settings;
  settings.manual = {{2, WinSide::plus, 3}};
  const WinLists lists = win_gift_lists(settings, {win_list_rule(1, "Rose", "up")}, win_list_lookups());
  EXPECT_EQ(lists.plus, (std::vector<WinListEntry>{{"Lion", 2, 3, WinSide::plus}}));
  EXPECT_TRUE(lists.moins.empty());
}

TEST(WinGiftLists, EachListIsSortedByItsOrderThenByNameAndKeepsTwelve) {
  std::vector<SceneGiftRule> rules;
  for (std::uint64_t id = 10; id < 25; ++id) {
    rules.push_back(win_list_rule(id, "g" + std::to_string(id), "up", R"({"n":)" + std::to_string(id % 13 + 1) + "}"));
  }
  WinSettings settings = win_list_settings();
  const auto values = [&](WinSort sort) {
    settings.sort = sort;
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const WinListEntry& entry : win_gift_lists(settings, rules, {}).plus)
      out.emplace_back(entry.value, entry.name);
    return out;
  };
  using Row = std::vector<std::pair<std::uint64_t, std::string>>;
  EXPECT_EQ(values(WinSort::grand), (Row{{13, "g12"},
                                         {12, "g11"},
                                         {12, "g24"},
                                         {11, "g10"},
                                         {11, "g23"},
                                         {10, "g22"},
                                         {9, "g21"},
                                         {8, "g20"},
                                         {7, "g19"},
                                         {6, "g18"},
                                         {5, "g17"},
                                         {4, "g16"}}));
  EXPECT_EQ(values(WinSort::petit), (Row{{1, "g13"},
                                         {2, "g14"},
                                         {3, "g15"},
                                         {4, "g16"},
                                         {5, "g17"},
                                         {6, "g18"},
                                         {7, "g19"},
                                         {8, "g20"},
                                         {9, "g21"},
                                         {10, "g22"},
                                         {11, "g10"},
                                         {11, "g23"}}));
}

TEST(WinDemoEntries, DearGiftsComeFirstFromTheSeed) {
  std::vector<GiftFacts> gifts;
  for (std::uint64_t id = 1; id <= 10; ++id) gifts.push_back({"G" + std::to_string(id), id, 0});
  const std::uint64_t values[] = {75, 30, 5, 1};
  const auto ids = [&](std::span<const GiftFacts> list, std::uint64_t seed) {
    std::vector<std::uint64_t> out;
    for (const WinListEntry& entry : win_demo_entries(values, list, seed, WinSide::plus)) out.push_back(entry.gift_id);
    return out;
  };
  // Index 10 − (10 × ((seed + k) mod 4) ÷ 5 + 1): 9, 7, 5, 3 from seed 0.
  EXPECT_EQ(ids(gifts, 0), (std::vector<std::uint64_t>{10, 8, 6, 4}));
  EXPECT_EQ(ids(gifts, 1), (std::vector<std::uint64_t>{8, 6, 4, 10}));
  // One gift: every index is 0.
  EXPECT_EQ(ids(std::span(gifts).first(1), 2), (std::vector<std::uint64_t>{1, 1, 1, 1}));
  EXPECT_TRUE(ids({}, 0).empty());
  EXPECT_EQ(win_demo_entries(values, gifts, 0, WinSide::moins).front(), (WinListEntry{"G10", 10, 75, WinSide::moins}));
}

}  // namespace
}  // namespace trovalen::overlay_live
