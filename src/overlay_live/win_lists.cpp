#include "overlay_live/win_lists.h"

#include "overlay_live/gift_scoring.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace trovalen::overlay_live {
namespace {

using overlay_store::WinSide;

std::string win_gift_name(const WinGiftLookups& lookups, std::uint64_t gift_id, std::string fallback) {
  if (auto facts = win_gift_facts(lookups, gift_id)) return std::move(facts->name);
  return fallback;
}

WinListEntry* find_entry(std::vector<WinListEntry>& entries, std::uint64_t gift_id, WinSide side) {
  const auto found = std::ranges::find_if(
      entries, [&](const WinListEntry& entry) { return entry.gift_id == gift_id && entry.side == side; });
  return found == entries.end() ? nullptr : &*found;
}

void add_rule_entries(std::vector<WinListEntry>& entries, WinSide side,
                      const std::optional<overlay_store::WinAction>& action, const std::vector<SceneGiftRule>& rules,
                      const WinGiftLookups& lookups) {
  if (!action) return;
  for (const SceneGiftRule& rule : rules) {
    for (const ActionRef& ref : rule.actions) {
      if (ref.game != action->game || ref.action_id != action->action_id) continue;
      const std::uint64_t quantity = action_quantity(ref, action->param);
      if (WinListEntry* entry = find_entry(entries, rule.gift_id, side)) {
        entry->value = std::min(entry->value + quantity, kMaxWinGiftPoints);
      } else {
        entries.push_back({win_gift_name(lookups, rule.gift_id, rule.gift_name), rule.gift_id, quantity, side});
      }
    }
  }
}

std::vector<WinListEntry> side_list(const std::vector<WinListEntry>& entries, WinSide side,
                                    overlay_store::WinSort sort) {
  std::vector<WinListEntry> list;
  std::ranges::copy_if(entries, std::back_inserter(list),
                       [&](const WinListEntry& entry) { return entry.side == side; });
  std::ranges::stable_sort(list, [&](const WinListEntry& a, const WinListEntry& b) {
    if (a.value != b.value) return sort == overlay_store::WinSort::grand ? a.value > b.value : a.value < b.value;
    return a.name < b.name;
  });
  if (list.size() > kWinListMax) list.resize(kWinListMax);
  return list;
}

}  // namespace

std::optional<GiftFacts> win_gift_facts(const WinGiftLookups& lookups, std::uint64_t gift_id) {
  if (lookups.facts) {
    if (auto facts = lookups.facts(gift_id)) return facts;
  }
  const auto listed = std::ranges::find(lookups.gifts, gift_id, &GiftFacts::id);
  if (listed != lookups.gifts.end()) return *listed;
  return std::nullopt;
}

WinLists win_gift_lists(const overlay_store::WinSettings& settings, const std::vector<SceneGiftRule>& rules,
                        const WinGiftLookups& lookups) {
  std::vector<WinListEntry> entries;
  add_rule_entries(entries, WinSide::plus, settings.plus_action, rules, lookups);
  add_rule_entries(entries, WinSide::moins, settings.minus_action, rules, lookups);
  for (const overlay_store::WinGift& manual : settings.manual) {
    if (WinListEntry* entry = find_entry(entries, manual.gift_id, manual.side)) {
      entry->value = manual.value;
    } else {
      entries.push_back({win_gift_name(lookups, manual.gift_id, "Cadeau " + std::to_string(manual.gift_id)),
                         manual.gift_id, manual.value, manual.side});
    }
  }
  const std::unordered_set<std::uint64_t> hidden(settings.hidden.begin(), settings.hidden.end());
  std::erase_if(entries, [&](const WinListEntry& entry) { return hidden.contains(entry.gift_id); });
  return {side_list(entries, WinSide::plus, settings.sort), side_list(entries, WinSide::moins, settings.sort)};
}

std::vector<WinListEntry> win_demo_entries(std::span<const std::uint64_t> values, std::span<const GiftFacts> gifts,
                                           std::uint64_t seed, WinSide side) {
  std::vector<WinListEntry> entries;
  if (gifts.empty()) return entries;
  const auto count = static_cast<std::int64_t>(gifts.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    const auto step = static_cast<std::int64_t>((seed + k) % 4);
    std::int64_t index = count - (count * step / 5 + 1);
    if (index < 0 || index >= count) index = 0;
    const GiftFacts& gift = gifts[static_cast<std::size_t>(index)];
    entries.push_back({gift.name, gift.id, values[k], side});
  }
  return entries;
}

}  // namespace trovalen::overlay_live
