#include "desktop_kit/link_base.h"

namespace trovalen::desktop_kit {

std::string overlay_link_base(std::string_view base, const std::function<std::string()>& link_code) {
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty()) return {};
  if (base.find("/k/") != std::string_view::npos) return std::string(base);
  return std::string(base) + "/k/" + (link_code ? link_code() : std::string());
}

}  // namespace trovalen::desktop_kit
