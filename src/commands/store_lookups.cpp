#include "commands/store_lookups.h"

#include "base/text.h"

#include <algorithm>
#include <tuple>

namespace trovalen::commands {

void sort_gift_list(std::vector<GiftListItem>& items) {
  // The lower-cased names are computed once, not at every comparison.
  std::vector<std::pair<std::string, GiftListItem*>> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) keyed.emplace_back(to_lower_unicode(item.name), &item);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second->diamonds, a.first, a.second->id) < std::tie(b.second->diamonds, b.first, b.second->id);
  });
  std::vector<GiftListItem> sorted;
  sorted.reserve(items.size());
  for (auto& [key, item] : keyed) sorted.push_back(std::move(*item));
  items = std::move(sorted);
}

std::string keyed_address(std::string_view base_url, std::string_view code) {
  std::string_view base = base_url.substr(0, base_url.find("/k/"));
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return {};
  return std::string(base) + "/k/" + std::string(code);
}

}  // namespace trovalen::commands
