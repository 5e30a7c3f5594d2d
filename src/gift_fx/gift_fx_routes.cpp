#include "gift_fx/gift_fx_routes.h"

#include "base/clock.h"
#include "gift_fx/effect_store.h"
#include "gift_fx/fx_stream.h"
#include "gift_fx/render_report.h"
#include "overlay/assets.h"
#include "overlay/file_responder.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

namespace trovalen::gift_fx {

std::optional<std::uint64_t> address_id(std::string_view digits) {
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

std::optional<std::uint64_t> effect_video_id(std::string_view name) {
  if (!name.ends_with(".mp4")) return std::nullopt;
  return address_id(name.substr(0, name.size() - 4));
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

void register_gift_fx_routes(overlay::RouteRegistry& routes, FxRouteParts parts) {
  routes.add(overlay::RouteId::fx_page, [](const overlay::RouteCall& call) { return fx_page(call.query); });
  // The page's own link "/o/w/animations-cadeaux" answers the same page.
  routes.add_page_kind(overlay::PageKind::gift_animations,
                       {.page = [](const overlay::RouteCall& call) { return fx_page(call.query); }, .stream = {}});
  overlay::RouteHandler stream = gift_effects_stream_handler(parts.stream);
  for (const overlay::RouteId id : {overlay::RouteId::fx_events, overlay::RouteId::fx_ws}) routes.add(id, stream);
  // A refused report changes nothing; one kept or dropped by the once-a-second limit is the same
  // empty answer to the page.
  routes.add(overlay::RouteId::fx_diag, [diag = parts.diag](const overlay::RouteCall& call) {
    if (!diag) return overlay::not_found_text("Introuvable.");
    const std::uint64_t now_ms = call.server.clock ? call.server.clock->now_ms() : SystemClock().now_ms();
    auto report = read_fx_diag(call.query, now_ms);
    if (!report) return overlay::empty_response(400);
    diag->record(std::move(*report));
    return overlay::empty_response(204);
  });
  routes.add(overlay::RouteId::fx_gift, [info = parts.gift_animation](const overlay::RouteCall& call) {
    const auto id = address_id(call.captures[0]);
    if (!info || !id) return overlay::not_found_text("Introuvable.");
    auto answer = info(*id);
    if (!answer) return overlay::not_found_text("Introuvable.");
    return overlay::text_response(200, "application/json", boost::json::serialize(*answer));
  });
  // Only the one sound chosen for silent animations is served, and only once its name has
  // matched that choice and the library's naming rule.
  routes.add(overlay::RouteId::fx_sound, [sound = parts.silent_sound](const overlay::RouteCall& call) {
    auto found = sound ? sound(call.captures[0]) : std::nullopt;
    if (!found) return overlay::not_found_text("Introuvable.");
    return overlay::file_response(std::move(found->first), found->second, call.request.headers);
  });
  routes.add(overlay::RouteId::fx_video, [fx_dir = std::move(parts.fx_dir)](const overlay::RouteCall& call) {
    const auto id = effect_video_id(call.captures[0]);
    if (!id || !gift_animation_asset(fx_dir, *id)) return overlay::not_found_text("Introuvable.");
    mark_effect_used(fx_dir, *id);
    return overlay::file_response(fx_dir / fmt::format("{}.mp4", *id), "video/mp4", call.request.headers);
  });
}

}  // namespace trovalen::gift_fx
