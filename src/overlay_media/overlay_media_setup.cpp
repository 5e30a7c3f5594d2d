#include "overlay_media/overlay_media_setup.h"

#include "gifts/catalogue.h"
#include "overlay/route_registry.h"
#include "overlay_media/media_routes.h"
#include "startup/startup_context.h"

namespace trovalen::overlay_media {

void setup_overlay_media(StartupContext& ctx, OverlayMediaDeps deps) {
  if (!ctx.overlay_routes) return;
  MediaRouteSources sources;
  sources.media = std::move(deps.media);
  if (deps.gifts) {
    sources.gift_image = [gifts = std::move(deps.gifts)](std::uint64_t id) {
      return gifts::gift_image_data_url(*gifts, id);
    };
  }
  register_media_routes(*ctx.overlay_routes, std::move(sources));
}

}  // namespace trovalen::overlay_media
