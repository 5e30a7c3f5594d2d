// Where a Valorant overlay's pictures are: the agents' display icons through the overlay
// server's agent route (kept on the streamer's PC after their first download), the other pictures
// on the media host of the public Valorant assets service, which the pages load themselves (the
// pages' content policy allows that host for pictures).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovalen::overlay_engine {

inline constexpr std::string_view kValorantMediaHost = "media.valorant-api.com";
inline constexpr std::string_view kValorantMediaBase = "https://media.valorant-api.com";

// "/o/agent/<uuid>.png": the agent's display icon on the overlay server (the uuid as given).
[[nodiscard]] std::string agent_icon_route(std::string_view uuid);

// An agent's picture on the media host: "<base>/agents/<uuid>/<file>" ("displayicon.png",
// "minimapportrait.png", "fullportrait.png").
[[nodiscard]] std::string agent_media_url(std::string_view uuid, std::string_view file);

// A competitive tier's small or large icon on the media host.
[[nodiscard]] std::string tier_icon_url(std::uint32_t tier, bool large);

}  // namespace trovalen::overlay_engine
