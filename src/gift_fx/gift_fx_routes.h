// The gift animation page's routes: the page "/o/fx", its stream "/o/fx/events" (and "/o/fx/ws"),
// and the installed videos "/o/fx/v/<id>.mp4". The video name is checked against its fixed form before anything reaches
// the disk, so no address names a file outside the effect cache folder; a video is served only while its record is
// good.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::gift_fx {

struct FxStreamSource;

// The effect id of a video name: 1 to 20 ASCII digits, then ".mp4", a value from 1 below 2^64.
[[nodiscard]] std::optional<std::uint64_t> effect_video_id(std::string_view name);

void register_gift_fx_routes(overlay::RouteRegistry& routes, std::filesystem::path fx_dir,
                             std::shared_ptr<const FxStreamSource> stream);

}  // namespace trovalen::gift_fx
