// The one seam between the TIK360 import and the gift catalogue, owned by the import: the gift
// ids the catalogue knows, which the gift history import reads besides those TIK360 knows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trovalen::gifts {
class GiftCatalogue;
}

namespace trovalen::tik360 {

// The catalogue's gift ids at each call (none without a catalogue).
[[nodiscard]] std::function<std::vector<std::uint64_t>()> catalogue_gift_ids(
    std::shared_ptr<const gifts::GiftCatalogue> catalogue);

}  // namespace trovalen::tik360
