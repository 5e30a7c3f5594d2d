#include "zeza/live_steps.h"

#include "base/saturating.h"
#include "base/text.h"

#include <algorithm>

namespace trovalen::zeza::internal {

std::uint64_t gift_value(const ZezaEventKind::Gift& gift) {
  return mul_saturating(gift.diamonds, std::max<std::uint32_t>(gift.count, 1));
}

Viewer viewer_of(const ZezaUser& user, const gifts::CdnImageUrlCache& images) {
  std::optional<std::string> avatar;
  if (user.avatar) avatar = images.check(*user.avatar);
  return Viewer{user.id, sanitize_text(user.nick, kNickMaxChars), std::move(avatar)};
}

}  // namespace trovalen::zeza::internal
