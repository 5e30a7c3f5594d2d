// The "partage-" overlay pages: a shared creation fetched from the share server and kept in the
// shared-creation cache, its page and its event stream ("creation", "picture", "hit", "gone").
#pragma once

#include "board_view/board_store.h"
#include "creation_kit/creation_page.h"
#include "creation_kit/records.h"
#include "creation_kit/shared_images.h"
#include "creations/store.h"
#include "overlay/route_registry.h"
#include "sharing/client.h"
#include "sharing/library.h"
#include "sharing/shared_creations.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::presets {
class SceneStore;
}

namespace trovalen::sharing {

// How long a page may show a cached shared creation before it asks the share server again.
inline constexpr std::chrono::seconds kSharedCreationMaxAge{300};

struct SharedFetchDeps {
  std::shared_ptr<ShareServer> server;
  std::shared_ptr<SharedCreations> shared;
  std::shared_ptr<ImageCache> images;  // none: no pictures to drop on a change
};

enum class SharedFetchOutcome : std::uint8_t { creation, absent, unavailable };

struct SharedFetch {
  SharedFetchOutcome outcome = SharedFetchOutcome::unavailable;
  std::optional<creations::Creation> creation;  // with `creation` only
};

// The shared creation `id` from the cache while younger than `max_age`, else from the share
// server (a 404 is absent, any other failure falls back to what the cache holds and refreshes
// its age). A change moves the cache's counter and drops the share's cached pictures.
// A moderator's preview, perhaps of a hidden version, is served to `preview` pages only: any
// other page reads the public version and leaves the preview in place.
boost::asio::awaitable<SharedFetch> fetch_shared_creation(const SharedFetchDeps& deps, std::string id,
                                                          std::chrono::milliseconds max_age, bool preview);

struct SharedPageSources {
  SharedFetchDeps fetch;
  std::shared_ptr<const presets::SceneStore> scenes;       // none: grids show no scene, no rule lights up
  std::shared_ptr<const creations::CreationsStore> live;   // its live-event feed; none: no hits
  creations::GiftPictureLookup gift_image;                 // none: gift pictures are never sent
  std::shared_ptr<const creations::SharedImages> library;  // none: library pictures are never sent
  board_view::BoardLookups board_lookups;                  // what names and prices the grids' cases
  std::chrono::milliseconds recheck{60'000};               // the share is asked again this often
  std::chrono::milliseconds retry{15'000};                 // while the share server cannot be reached
  // A cached copy this young stands for the share server's answer.
  std::chrono::milliseconds max_age{kSharedCreationMaxAge};
};

// The stream handler of the "partage-" page kind: 503 at the open-stream limit, else the stream.
// `apercu=1&fige=1` gets one "creation" and ends.
[[nodiscard]] overlay::RouteHandler shared_creation_stream_handler(SharedPageSources sources);

// The "partage-" page and its stream.
void register_shared_pages(overlay::RouteRegistry& routes, SharedPageSources sources);

}  // namespace trovalen::sharing
