#include "tik360/gifts_link.h"

#include "gifts/catalogue.h"

#include <utility>

namespace trovalen::tik360 {

std::function<std::vector<std::uint64_t>()> catalogue_gift_ids(std::shared_ptr<const gifts::GiftCatalogue> catalogue) {
  return [catalogue = std::move(catalogue)] {
    std::vector<std::uint64_t> ids;
    if (catalogue) {
      catalogue->entries.with([&](const gifts::GiftEntries& entries) {
        for (const auto& [id, entry] : entries) ids.push_back(id);
      });
    }
    return ids;
  };
}

}  // namespace trovalen::tik360
