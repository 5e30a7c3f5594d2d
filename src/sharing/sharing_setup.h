// The sharing feature at start-up: the share server's client, the shares store loaded from
// partages.json (a leftover temporary folder of an older version swept), the image cache and
// library, the commands and the shared creations' overlay pages.
#pragma once

#include "board_view/board_store.h"
#include "creation_kit/creation_page.h"
#include "creation_kit/shared_images.h"
#include "creations/store.h"
#include "sharing/client.h"
#include "sharing/library.h"
#include "sharing/shared_creations.h"
#include "sharing/shared_pages.h"
#include "sharing/shares_store.h"

#include <chrono>
#include <memory>
#include <string_view>

namespace trovalen {
struct StartupContext;
namespace presets {
class SceneStore;
class SceneTransfer;
}  // namespace presets
}  // namespace trovalen

namespace trovalen::sharing {

// The name of the test override of the shared pages' timings (SharedPagesTestOptions).
inline constexpr std::string_view kSharedPagesService = "sharing.pages";

// What a test puts in place of the shared pages' timings, never set by the shipped program: an
// open "partage-" page asks for its share again every `recheck`, and the share server is reached
// only once the cached copy is `max_age` old, so a test that follows a republish shortens both.
struct SharedPagesTestOptions {
  std::chrono::milliseconds recheck{60'000};
  std::chrono::milliseconds max_age = kSharedCreationMaxAge;
};

// What the sharing feature keeps for the whole run.
struct SharesState {
  std::shared_ptr<ShareServer> server;
  std::shared_ptr<SharesStore> store;
  std::shared_ptr<ImageCache> images;
  std::shared_ptr<SharedCreations> shared = std::make_shared<SharedCreations>();
};

struct SharingLinks {
  std::shared_ptr<creations::CreationsStore> creations;
  std::shared_ptr<creations::SharedImagesSlot> shared_images;  // filled with the share server's pictures
  std::shared_ptr<const presets::SceneTransfer> scenes;        // none: no scene travels by code
  std::shared_ptr<const presets::SceneStore> scene_store;      // none: shared pages' grids show no scene
  creations::GiftPictureLookup gift_image;                     // none: shared pages get no gift pictures
  board_view::BoardLookups board_lookups;                      // what names and prices the grids' cases
};

[[nodiscard]] std::shared_ptr<SharesState> setup_sharing(StartupContext& ctx, SharingLinks links);

// partages.json of a data folder, through the stores' common loading; the notice of a damaged
// file goes to `warn`.
[[nodiscard]] std::shared_ptr<SharesStore> load_shares_store(const std::filesystem::path& data_folder,
                                                             const std::function<void(std::string)>& warn);

}  // namespace trovalen::sharing
