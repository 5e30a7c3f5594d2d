#include "gift_fx/gift_fx_routes.h"

#include "gift_fx/effect_store.h"
#include "gift_fx/fx_stream.h"
#include "overlay/assets.h"
#include "overlay/file_responder.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"

#include <fmt/format.h>

namespace trovalen::gift_fx {

std::optional<std::uint64_t> effect_video_id(std::string_view name) {
  if (!name.ends_with(".mp4")) return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - 4);
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  if (id == 0) return std::nullopt;
  return id;
}

namespace {

// "/o/fx": the page, its checked parameters written into its attributes.
overlay::Response fx_page(const overlay::QueryMap& query) {
  auto page = overlay::page_template("fx.html");
  if (!page) return overlay::blank_page_response(overlay::PagePolicy::d);
  const overlay::PageParams params = overlay::parse_page_params(query);
  std::string text(*page);
  overlay::replace_all(text, "{{APERCU}}", params.apercu ? "1" : "0");
  overlay::replace_all(text, "{{EFFET}}", params.effet ? std::to_string(*params.effet) : "");
  overlay::replace_all(text, "{{ECRAN}}", params.ecran.value_or(""));
  return overlay::html_response(std::move(text), overlay::page_policy(overlay::PagePolicy::d));
}

}  // namespace

void register_gift_fx_routes(overlay::RouteRegistry& routes, std::filesystem::path fx_dir,
                             std::shared_ptr<const FxStreamSource> stream) {
  routes.add(overlay::RouteId::fx_page, [](const overlay::RouteCall& call) { return fx_page(call.query); });
  for (const overlay::RouteId id : {overlay::RouteId::fx_events, overlay::RouteId::fx_ws}) {
    routes.add(id, [stream](const overlay::RouteCall& call) { return gift_effects_stream(stream, call); });
  }
  routes.add(overlay::RouteId::fx_video, [fx_dir = std::move(fx_dir)](const overlay::RouteCall& call) {
    const auto id = effect_video_id(call.captures[0]);
    if (!id || !gift_animation_asset(fx_dir, *id)) return overlay::not_found_text("Introuvable.");
    mark_effect_used(fx_dir, *id);
    return overlay::file_response(fx_dir / fmt::format("{}.mp4", *id), "video/mp4", call.request.headers);
  });
}

}  // namespace trovalen::gift_fx
