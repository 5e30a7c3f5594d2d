#include "zeza/bookkeeping.h"

#include "base/text.h"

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

}  // namespace trovalen::zeza
