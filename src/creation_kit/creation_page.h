// How the page of a creation is drawn on its stream, the same for the creations' own pages and the
// shared ones: the page JSON (the creation with the rows of the scenes its grids show), the
// pictures that JSON names, the elements a live event lights up, and the "picture" events of the
// pictures that are not the creations store's (gifts, the library, shared creations).
#pragma once

#include "board_view/board_store.h"
#include "creation_kit/records.h"
#include "creation_kit/shared_images.h"
#include "live_records/zeza_event.h"
#include "overlay/streams.h"
#include "presets/records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::creations {

// The gift catalogue's picture of a gift as a data URL; nothing when it holds none.
using GiftPictureLookup = std::function<std::optional<std::string>(std::uint64_t gift_id)>;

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

// A picture's "picture" event: a data URL under its address `url`, or for one larger than
// kMaxStreamPictureBytes its address alone; none for what is not an image, or empty.
[[nodiscard]] std::optional<overlay::StreamEvent> picture_event(std::string_view content_type, std::string_view bytes,
                                                                std::string_view url);
// The event of a picture too large to carry, {"url":...}: the page loads it from `url`. Pages that
// know only data URLs ignore it, as they ignored the picture before.
[[nodiscard]] overlay::StreamEvent picture_address_event(std::string_view url);

// The address of a creation's picture on the overlay server.
[[nodiscard]] std::string creation_picture_url(std::string_view key, std::string_view reference);

// Where the pictures that are not the creations store's come from.
struct PicturePlaces {
  GiftPictureLookup gift_image;                // none: gift pictures are never sent
  std::shared_ptr<const SharedImages> shared;  // none: library and shared pictures are never sent
};

// The "picture" event of a gift ("gift:<id>"), of a library picture, or of a picture of the shared
// creation `key`; none when it cannot be sent (not an image, empty, missing, a gift's data URL
// that is not a bounded raster one). Blocking: may wait on the share server.
[[nodiscard]] std::optional<overlay::StreamEvent> resolve_outside_picture(const PicturePlaces& places,
                                                                          std::string_view key,
                                                                          std::string_view reference);

}  // namespace trovalen::creations
