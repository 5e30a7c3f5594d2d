// The stream of a creation's overlay page at "/o/w/creation-<key>/events" (and its WebSocket
// twin), drawn as creation_kit/creation_page.h says: the whole page ("creation") when it changes,
// "gone" once the creation no longer exists, "hit" when a live event concerns some of its
// elements, and "picture", once per stream for each picture the page shows: as a data URL, or
// only its address for one too large to carry. Each stream reads the store's shared list in place
// (a live event copies nothing) and the scenes through one copy per scene revision shared by
// every stream.
#pragma once

#include "board_view/board_store.h"
#include "creation_kit/creation_page.h"
#include "creations/store.h"
#include "overlay/route_registry.h"
#include "overlay/streams.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::presets {
class SceneStore;
}

namespace trovalen::creations {

// What the streams read.
struct CreationStreamSources {
  std::shared_ptr<const CreationsStore> store;
  std::shared_ptr<const presets::SceneStore> scenes;  // none: case links and grids never light up
  GiftPictureLookup gift_image;                       // none: gift pictures are never sent
  std::shared_ptr<const SharedImages> shared;         // none: library pictures are never sent
  board_view::BoardLookups board_lookups;             // what names and prices the grids' cases
  std::chrono::milliseconds refresh{20'000};          // the page is rebuilt this often without a change
};

// The "picture" event of one reference of the creation `key`, or none when it cannot be sent (not
// readable, not an image, empty; a gift's data URL larger than kMaxStreamPictureBytes). A
// creation's picture larger than that goes by its address alone. Without a store, `key` is a
// shared creation's and its pictures come from `shared`. Blocking: reads files, may wait on the
// share server.
[[nodiscard]] std::optional<overlay::StreamEvent> resolve_picture(const CreationStreamSources& sources,
                                                                  std::string_view key, std::string_view reference);

// The stream handler of the creation page kind: 404 "Introuvable." without a store, 503 at the
// open-stream limit, else the stream. `apercu=1&fige=1` is a still preview: no hits, no pictures.
[[nodiscard]] overlay::RouteHandler creation_stream_handler(CreationStreamSources sources);

}  // namespace trovalen::creations
