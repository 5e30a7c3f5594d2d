// The stream of a creation's overlay page at "/o/w/creation-<key>/events" (and its WebSocket
// twin): the whole page ("creation") when it changes, "gone" once the creation no longer exists,
// "hit" when a live event concerns some of its elements, and "picture", once per stream for each
// picture the page shows: as a data URL, or only its address for one too large to carry. Each
// stream reads the store's shared list in place (a live event copies nothing) and the scenes
// through one copy per scene revision shared by every stream.
#pragma once

#include "board_view/board_store.h"
#include "creations/records.h"
#include "creations/routes.h"
#include "creations/store.h"
#include "live_records/zeza_event.h"
#include "overlay/route_registry.h"
#include "overlay/streams.h"
#include "presets/records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::presets {
class SceneStore;
}

namespace trovalen::creations {

// The gift catalogue's picture of a gift as a data URL; nothing when it holds none.
using GiftPictureLookup = std::function<std::optional<std::string>(std::uint64_t gift_id)>;

// What the streams read.
struct CreationStreamSources {
  std::shared_ptr<const CreationsStore> store;
  std::shared_ptr<const presets::SceneStore> scenes;  // none: case links and grids never light up
  GiftPictureLookup gift_image;                       // none: gift pictures are never sent
  std::shared_ptr<const SharedImages> shared;         // none: library pictures are never sent
  board_view::BoardLookups board_lookups;             // what names and prices the grids' cases
  std::chrono::milliseconds refresh{20'000};          // the page is rebuilt this often without a change
};

// The largest picture a stream carries as bytes. A larger one (a creation's picture may have up to
// 20 MiB) is sent by its address alone, {"url":...}, and the page loads it from its route.
inline constexpr std::size_t kMaxStreamPictureBytes = 4 * 1024 * 1024;

// The page JSON of a creation: its compact record, then "grids", the rows of each distinct scene
// that its grid elements show, by scene id (null for a scene that `scenes` does not hold, every
// one without scenes).
[[nodiscard]] std::string creation_stream_page_json(const Creation& creation,
                                                    const presets::PresetsFile* scenes = nullptr,
                                                    const board_view::BoardLookups& lookups = {});

// The pictures that a page JSON names, in visiting order (array items in order, object members in
// the byte order of their names), each once: creation and library image names, and "gift:<id>"
// for every positive "gift_id".
[[nodiscard]] std::vector<std::string> picture_references(std::string_view page_json);

// One element that a live event lights up; `rule` for a grid's case.
struct HitTarget {
  std::string el;
  std::optional<std::string> rule;
  friend bool operator==(const HitTarget&, const HitTarget&) = default;
};

// The visible elements that react to `event`, in element order: gifts and cases with its gift id,
// cases whose linked scene rule fires (a case's other gift still fires its rule), and a grid once
// per firing rule of its scene. `scenes`
// none: only gift ids light up.
[[nodiscard]] std::vector<HitTarget> creation_hits(const Creation& creation, const ZezaEvent& event,
                                                   const presets::PresetsFile* scenes);

// {"targets":[{"el":...,"rule":...}],"going":...}; `going` while a streakable gift's streak runs.
[[nodiscard]] std::string creation_hit_json(const std::vector<HitTarget>& targets, const ZezaEvent& event);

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
