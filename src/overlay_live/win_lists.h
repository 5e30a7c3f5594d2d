// The two gift lists a win counter shows beside its value: the gifts that add wins and those that
// take wins away, each with what one is worth, read from the gift rules of the linked scene and
// the gifts entered by hand; and the made-up lists of its previews.
#pragma once

#include "overlay_live/gift_facts.h"
#include "overlay_live/scene_gift_rules.h"
#include "overlay_store/settings_feeds.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trovalen::overlay_live {

// The most entries each list keeps.
inline constexpr std::size_t kWinListMax = 12;

struct WinListEntry {
  std::string name;
  std::uint64_t gift_id = 0;
  std::uint64_t value = 0;
  overlay_store::WinSide side = overlay_store::WinSide::plus;
  friend bool operator==(const WinListEntry&, const WinListEntry&) = default;
};

struct WinLists {
  std::vector<WinListEntry> plus;
  std::vector<WinListEntry> moins;
  friend bool operator==(const WinLists&, const WinLists&) = default;
};

// How a list names and prices a gift: the catalogue's facts of one gift (none when it does not
// know it), then the gift list the overlays hold.
struct WinGiftLookups {
  std::function<std::optional<GiftFacts>(std::uint64_t)> facts;
  std::span<const GiftFacts> gifts;
};

// The gift's facts from the catalogue, else from the gift list; none when neither knows it.
[[nodiscard]] std::optional<GiftFacts> win_gift_facts(const WinGiftLookups& lookups, std::uint64_t gift_id);

// The rules' gifts of each side (their quantities added, at most 1,000,000), the manual entries
// replacing or adding values, hidden gifts left out; each list sorted by the settings' order
// (equal values by name) and cut to its first 12.
[[nodiscard]] WinLists win_gift_lists(const overlay_store::WinSettings& settings,
                                      const std::vector<SceneGiftRule>& rules, const WinGiftLookups& lookups);

// Made-up entries of a preview: value k takes the gift at L − (L × ((seed + k) mod 4) ÷ 5 + 1) of
// a list of L gifts (dear ones first when the list goes from the cheapest).
[[nodiscard]] std::vector<WinListEntry> win_demo_entries(std::span<const std::uint64_t> values,
                                                         std::span<const GiftFacts> gifts, std::uint64_t seed,
                                                         overlay_store::WinSide side);

}  // namespace trovalen::overlay_live
