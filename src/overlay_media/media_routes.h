// The overlay routes that hand single pictures and media files to the pages: "/o/media/<file>"
// (the media library), "/o/gift/<gift id>" (the gift catalogue's pictures) and
// "/o/team-badge/<level>" (the team badges embedded with the pages). Each checks its parameter
// against a fixed pattern before anything reaches the disk or a store, so no address names a file
// outside the place its route serves.
#pragma once

#include "overlay/http_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::audio {
class MediaLibrary;
}
namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::overlay_media {

// A picture decoded from a data URL.
struct DecodedImage {
  std::string_view content_type;  // "image/png", "image/webp", "image/jpeg" or "image/gif"
  std::string bytes;
};

// The picture of a "data:image/<png, webp, jpeg or gif>;base64," address; nothing for another
// address or a payload that is not canonical Base64.
[[nodiscard]] std::optional<DecodedImage> decode_image_data_url(std::string_view text);

// The gift catalogue's picture of a gift, as a data URL; nothing when it holds none.
using GiftImageLookup = std::function<std::optional<std::string>(std::uint64_t gift_id)>;

// "/o/media/:name": a file of the library when `name` is a library file name that its index
// holds, streamed by the server (ranges honoured); "Introuvable." otherwise.
[[nodiscard]] overlay::Response serve_library_media(const audio::MediaLibrary* library, std::string_view name,
                                                    const overlay::Headers& request_headers);

// "/o/gift/:id": the catalogue's picture of the gift, kept by the browser for ten minutes.
[[nodiscard]] overlay::Response serve_gift_image(const GiftImageLookup& gift_image, std::string_view id);

// "/o/team-badge/:tier": the badge of a team level from 1 to 50, from the embedded pages.
[[nodiscard]] overlay::Response serve_team_badge(std::string_view tier);

struct MediaRouteSources {
  std::shared_ptr<const audio::MediaLibrary> media;  // none: no media file is found
  GiftImageLookup gift_image;                        // none: no gift picture is found
};

// Registers the three routes.
void register_media_routes(overlay::RouteRegistry& routes, MediaRouteSources sources);

}  // namespace trovalen::overlay_media
