#include "overlay_media/media_routes.h"

#include "audio/media_library.h"
#include "base/base64.h"
#include "overlay/assets.h"
#include "overlay/file_responder.h"
#include "overlay/route_registry.h"

#include <array>
#include <utility>

namespace trovalen::overlay_media {
namespace {

using overlay::Response;

Response not_found() { return overlay::not_found_text("Introuvable."); }

std::string_view media_content_type(audio::MediaFormat format) {
  switch (format) {
    case audio::MediaFormat::png: return "image/png";
    case audio::MediaFormat::jpg: return "image/jpeg";
    case audio::MediaFormat::webp: return "image/webp";
    case audio::MediaFormat::gif: return "image/gif";
    case audio::MediaFormat::mp4: return "video/mp4";
    case audio::MediaFormat::webm: return "video/webm";
  }
  return "application/octet-stream";
}

// A whole picture the route builds itself: the type, then how long the browser keeps it.
Response picture_response(std::string_view content_type, std::string_view cache_control) {
  Response response;
  response.headers.add("Content-Type", std::string(content_type));
  response.headers.add("Cache-Control", std::string(cache_control));
  return response;
}

}  // namespace

std::optional<DecodedImage> decode_image_data_url(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPrefixes = {{
      {"data:image/png;base64,", "image/png"},
      {"data:image/webp;base64,", "image/webp"},
      {"data:image/jpeg;base64,", "image/jpeg"},
      {"data:image/gif;base64,", "image/gif"},
  }};
  if (text.size() <= 21) return std::nullopt;
  for (const auto& [prefix, content_type] : kPrefixes) {
    if (!text.starts_with(prefix)) continue;
    auto bytes = decode_base64(text.substr(prefix.size()));
    if (!bytes) return std::nullopt;
    return DecodedImage{content_type, std::move(*bytes)};
  }
  return std::nullopt;
}

Response serve_library_media(const audio::MediaLibrary* library, std::string_view name,
                             const overlay::Headers& request_headers) {
  // The name holds no separator and no dot but the extension's: joined to the folder, it stays
  // in it. The index decides which of those names exist.
  auto format = audio::is_library_media_name(name);
  if (!format || !library || !library->find(name)) return not_found();
  return overlay::file_response(library->folder() / name, media_content_type(*format), request_headers);
}

Response serve_gift_image(const GiftImageLookup& gift_image, std::string_view id) {
  auto gift_id = overlay::parse_decimal(id, UINT64_MAX);
  if (!gift_id || !gift_image) return not_found();
  auto data_url = gift_image(*gift_id);
  if (!data_url) return not_found();
  auto image = decode_image_data_url(*data_url);
  if (!image) return not_found();
  Response response = picture_response(image->content_type, "private, max-age=600");
  response.body = std::move(image->bytes);
  return response;
}

Response serve_team_badge(std::string_view tier) {
  if (tier.empty() || tier.size() > 2 || tier.front() == '0') return not_found();
  auto level = overlay::parse_decimal(tier, 50);
  if (!level || *level == 0) return not_found();
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kKinds = {{
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
  }};
  for (const auto& [extension, content_type] : kKinds) {
    std::string path = "team-badges/lv";
    path.append(tier).append(".").append(extension);
    auto bytes = overlay::find_overlay_file(path);
    if (!bytes) continue;
    Response response = picture_response(content_type, "private, max-age=86400");
    response.static_body = *bytes;
    response.use_static_body = true;
    return response;
  }
  return not_found();
}

void register_media_routes(overlay::RouteRegistry& routes, MediaRouteSources sources) {
  using overlay::RouteCall;
  using overlay::RouteId;
  routes.add(RouteId::media, [media = std::move(sources.media)](const RouteCall& call) {
    return serve_library_media(media.get(), call.captures[0], call.request.headers);
  });
  routes.add(RouteId::gift, [gift_image = std::move(sources.gift_image)](const RouteCall& call) {
    return serve_gift_image(gift_image, call.captures[0]);
  });
  routes.add(RouteId::team_badge, [](const RouteCall& call) { return serve_team_badge(call.captures[0]); });
}

}  // namespace trovalen::overlay_media
