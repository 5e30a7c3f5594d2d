#include "zeza/bookkeeping.h"

namespace trovalen::zeza {

std::optional<std::string> handle_mapping(const ZezaUser& user) {
  if (!user.handle) return std::nullopt;
  const std::string_view id = trim_white_space(user.id);
  if (id.empty() || id.size() > 24) return std::nullopt;
  bool all_zero = true;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    if (c != '0') all_zero = false;
  }
  if (all_zero) return std::nullopt;
  return normalize_handle(*user.handle);
}

std::uint64_t visit_credit_ms(std::uint64_t start_ms, std::uint64_t last_seen_ms, std::uint64_t now_ms) {
  const std::uint64_t end = std::min(add_saturating(last_seen_ms, kPresenceLapseMs), now_ms);
  return std::min<std::uint64_t>(end > start_ms ? end - start_ms : 0, kMaxVisitCreditMs);
}

}  // namespace trovalen::zeza
