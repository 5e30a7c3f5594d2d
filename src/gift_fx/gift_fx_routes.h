// The overlay route that hands installed gift-animation videos to the pages: "/o/fx/v/<id>.mp4".
// The name is checked against its fixed form before anything reaches the disk, so no address
// names a file outside the effect cache folder; a video is served only while its record is good.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::gift_fx {

// The effect id of a video name: 1 to 20 ASCII digits, then ".mp4", a value from 1 below 2^64.
[[nodiscard]] std::optional<std::uint64_t> effect_video_id(std::string_view name);

void register_gift_fx_routes(overlay::RouteRegistry& routes, std::filesystem::path fx_dir);

}  // namespace trovalen::gift_fx
