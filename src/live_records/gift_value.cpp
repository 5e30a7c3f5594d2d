#include "live_records/gift_value.h"

#include "base/saturating.h"

#include <algorithm>

namespace trovalen {

std::uint64_t gift_value(const ZezaEventKind::Gift& gift) noexcept {
  return mul_saturating(gift.diamonds, std::max<std::uint32_t>(gift.count, 1));
}

}  // namespace trovalen
