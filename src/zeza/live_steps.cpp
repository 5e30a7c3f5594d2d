#include "zeza/live_steps.h"

#include "base/saturating.h"

#include <algorithm>

namespace trovalen::zeza::internal {

std::uint64_t gift_value(const ZezaEventKind::Gift& gift) {
  return mul_saturating(gift.diamonds, std::max<std::uint32_t>(gift.count, 1));
}

Viewer viewer_of(const ZezaUser& user) { return Viewer{user.id, user.nick, user.avatar}; }

}  // namespace trovalen::zeza::internal
