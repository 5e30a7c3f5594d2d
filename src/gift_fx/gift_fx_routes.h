// The gift animation page's routes: the page "/o/fx", its stream "/o/fx/events" (and "/o/fx/ws"),
// its render reports "/o/fx/diag", a gift's animation "/o/fx/gift/<id>", the sound chosen for
// silent animations "/o/fx/son/<name>", and the installed videos "/o/fx/v/<id>.mp4". The video name is checked against
// its fixed form before anything reaches the disk, so no address names a file outside the effect cache folder; a video
// is served only while its record is good.
#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::gift_fx {

struct FxStreamSource;
class FxDiagSlot;

// What the routes read.
struct FxRouteParts {
  std::filesystem::path fx_dir;
  std::shared_ptr<const FxStreamSource> stream;
  std::shared_ptr<FxDiagSlot> diag;
  // The installed animation of a gift as its JSON answer; nothing when unknown, without an
  // animation or not installed (then a download may start in the background).
  std::function<std::optional<boost::json::object>(std::uint64_t gift_id)> gift_animation;
  // The path and content type of the chosen silent sound when `name` is exactly it and it is a
  // library sound on disk.
  std::function<std::optional<std::pair<std::filesystem::path, std::string>>(std::string_view name)> silent_sound;
};

// A gift id of an address: 1 to 20 ASCII digits, a value from 1 below 2^64.
[[nodiscard]] std::optional<std::uint64_t> address_id(std::string_view text);

// The effect id of a video name: 1 to 20 ASCII digits, then ".mp4", a value from 1 below 2^64.
[[nodiscard]] std::optional<std::uint64_t> effect_video_id(std::string_view name);

void register_gift_fx_routes(overlay::RouteRegistry& routes, FxRouteParts parts);

}  // namespace trovalen::gift_fx
