#include "overlay_engine/valorant_pictures.h"

namespace trovalen::overlay_engine {

std::string agent_icon_route(std::string_view uuid) {
  std::string route = "/o/agent/";
  route.append(uuid).append(".png");
  return route;
}

std::string agent_media_url(std::string_view uuid, std::string_view file) {
  std::string url(kValorantMediaBase);
  url.append("/agents/").append(uuid).append("/").append(file);
  return url;
}

std::string tier_icon_url(std::uint32_t tier, bool large) {
  std::string url(kValorantMediaBase);
  url.append("/competitivetiers/03621f52-342b-cf4e-4f86-9350a49c6d04/")
      .append(std::to_string(tier))
      .append(large ? "/largeicon.png" : "/smallicon.png");
  return url;
}

}  // namespace trovalen::overlay_engine
