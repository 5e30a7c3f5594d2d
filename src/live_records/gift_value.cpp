#include "live_records/gift_value.h"

#include "base/saturating.h"

namespace trovalen {

std::uint64_t gifts_worth(std::uint64_t diamonds, std::uint64_t count) noexcept {
  return mul_saturating(diamonds, count);
}

std::uint64_t gift_value(const ZezaEventKind::Gift& gift) noexcept {
  return gifts_worth(gift.diamonds, gift_count(gift));
}

}  // namespace trovalen
