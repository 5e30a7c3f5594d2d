// The start-up of the overlay server's media, gift picture and team badge routes.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}
namespace trovalen::audio {
class MediaLibrary;
}
namespace trovalen::gifts {
class GiftCatalogue;
}

namespace trovalen::overlay_media {

struct OverlayMediaDeps {
  std::shared_ptr<const audio::MediaLibrary> media;   // the media library (none: no media file)
  std::shared_ptr<const gifts::GiftCatalogue> gifts;  // the gift catalogue (none: no gift picture)
};

// Registers the routes on the overlay server (nothing without a route registry).
void setup_overlay_media(StartupContext& ctx, OverlayMediaDeps deps);

}  // namespace trovalen::overlay_media
