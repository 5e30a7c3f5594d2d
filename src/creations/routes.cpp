#include "creations/routes.h"

#include "creation_kit/image_names.h"
#include "creations/images.h"
#include "overlay/assets.h"
#include "overlay/file_responder.h"
#include "overlay/later_answer.h"
#include "overlay/pages.h"

namespace trovalen::creations {
namespace {

using overlay::Response;

Response not_found() { return overlay::not_found_text("Introuvable."); }

Response picture_from_memory(PictureBytes picture, std::string_view cache_control) {
  Response response;
  response.headers.add("Content-Type", std::move(picture.content_type));
  response.headers.add("Cache-Control", std::string(cache_control));
  response.headers.add("X-Content-Type-Options", "nosniff");
  response.body = std::move(picture.bytes);
  return response;
}

}  // namespace

Response serve_creation_image(const CreationsStore* store, std::shared_ptr<const SharedImages> shared,
                              std::string_view key, std::string_view name, const overlay::Headers& request_headers) {
  if (store) {
    if (auto image = read_creation_image(*store, key, name)) {
      return overlay::file_response(std::move(image->path), image->content_type, request_headers);
    }
  }
  if (!shared || !is_short_id(key) || !is_creation_image_name(name)) return not_found();
  // The picture may have to be downloaded first: waited for off the network threads.
  return overlay::later_response([shared = std::move(shared), key = std::string(key),
                                  name = std::string(name)]() -> boost::asio::awaitable<Response> {
    auto picture = co_await shared->fetch_shared_creation_image(key, name);
    if (!picture) co_return not_found();
    co_return picture_from_memory(std::move(*picture), "no-store");
  });
}

Response serve_library_image(std::shared_ptr<const SharedImages> shared, std::string_view name) {
  if (!shared || !is_library_image_name(name)) return not_found();
  return overlay::later_response(
      [shared = std::move(shared), name = std::string(name)]() -> boost::asio::awaitable<Response> {
        auto picture = co_await shared->fetch_library_image(name);
        if (!picture) co_return not_found();
        co_return picture_from_memory(std::move(*picture), "private, max-age=86400");
      });
}

void register_creation_routes(overlay::RouteRegistry& routes, std::shared_ptr<const CreationsStore> store,
                              std::shared_ptr<const SharedImages> shared, overlay::RouteHandler stream) {
  using overlay::RouteCall;
  using overlay::RouteId;
  routes.add(RouteId::creation_image, [store, shared](const RouteCall& call) {
    return serve_creation_image(store.get(), shared, call.captures[0], call.captures[1], call.request.headers);
  });
  routes.add(RouteId::library_image,
             [shared](const RouteCall& call) { return serve_library_image(shared, call.captures[0]); });
  auto page = [store](const RouteCall& call) {
    return overlay::render_creation_page(call.page_key, call.query,
                                         [&store](std::string_view key) { return store->contains(key); });
  };
  routes.add_page_kind(overlay::PageKind::creation, {.page = std::move(page), .stream = std::move(stream)});
}

}  // namespace trovalen::creations
