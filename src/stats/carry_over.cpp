#include "stats/carry_over.h"

#include "base/text.h"

namespace trovalen::stats {

std::string normalize_owner_name(std::string_view account) {
  std::string_view name = trim_white_space(account);
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  return to_lower_unicode(name);
}

bool continues_previous_zeza(const std::optional<std::string>& owner, std::optional<std::uint64_t> last_activity_ms,
                             std::string_view account, std::uint64_t now_ms) {
  if (!last_activity_ms || !owner) return false;
  const std::string name = normalize_owner_name(account);
  if (name.empty()) return false;
  if (normalize_owner_name(*owner) != name) return false;
  const std::uint64_t elapsed = now_ms > *last_activity_ms ? now_ms - *last_activity_ms : 0;
  return elapsed < kCarryOverWindowMs;
}

}  // namespace trovalen::stats
