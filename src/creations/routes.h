// The creations' pages and pictures on the overlay server: the page of a creation at
// "/o/w/creation-<key>", its pictures at "/o/creation-image/:key/:name" and the shared image
// library's pictures at "/o/bib/:name". Pictures that are not on this computer (those of shared
// creations, those of the library) come from the sharing feature through SharedImages
// (creation_kit/shared_images.h).
#pragma once

#include "creation_kit/shared_images.h"
#include "creations/store.h"
#include "overlay/route_registry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::creations {

// "/o/creation-image/:key/:name": a local picture from disk (byte ranges honoured), else the share
// server's picture of that shared creation (an answer the server awaits), else "Introuvable.".
[[nodiscard]] overlay::Response serve_creation_image(const CreationsStore* store,
                                                     std::shared_ptr<const SharedImages> shared, std::string_view key,
                                                     std::string_view name, const overlay::Headers& request_headers);
// "/o/bib/:name": the library picture (an answer the server awaits), else "Introuvable.".
[[nodiscard]] overlay::Response serve_library_image(std::shared_ptr<const SharedImages> shared, std::string_view name);

// Registers the picture routes and the creation page kind: its page and the stream given.
void register_creation_routes(overlay::RouteRegistry& routes, std::shared_ptr<const CreationsStore> store,
                              std::shared_ptr<const SharedImages> shared, overlay::RouteHandler stream = {});

}  // namespace trovalen::creations
