#include "livefest/fest_stream.h"

#include "livefest/fest_store.h"
#include "overlay/assets.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"

#include <algorithm>

namespace trovalen::livefest {

overlay::PageFeedSpec livefest_feed(std::shared_ptr<const ZezaFest> fest, std::chrono::milliseconds recompute) {
  overlay::PageFeedSpec feed;
  feed.event = "fest";
  feed.signals = [fest](const overlay::FeedKey&) { return std::vector<async::ChangeSignal>{fest->changed}; };
  feed.snapshot = [fest](const overlay::FeedKey& key) -> std::optional<overlay::FeedPicture> {
    auto picture = fest->page_picture(key.key, key.mode != overlay::PreviewMode::none);
    if (!picture) return std::nullopt;
    return overlay::FeedPicture{std::move(*picture), std::nullopt};
  };
  // A victory and the record announcement end with the time alone.
  feed.pacing.recompute = recompute;
  feed.gone_delay = overlay::GoneDelay::never;
  return feed;
}

overlay::Response render_livefest_page(const ZezaFest& fest, std::string_view key, const overlay::QueryMap& query) {
  const overlay::PreviewFlags flags = overlay::preview_flags(query);
  const bool stored = fest.with_data([&](const FestData& d) {
    return std::ranges::any_of(d.overlays, [&](const FestOverlay& o) { return o.key == key; });
  });
  const bool shown = stored || (flags.apercu && livefest_demo_overlay(key));
  auto page = overlay::page_template("livefest.html");
  if (!shown || !page) return overlay::blank_page_response(overlay::PagePolicy::a);
  std::string text(*page);
  overlay::replace_all(text, "{{KEY}}", key);
  overlay::replace_all(text, "{{APERCU}}", flags.apercu ? "1" : "0");
  return overlay::html_response(std::move(text), overlay::page_policy(overlay::PagePolicy::a));
}

void register_livefest_routes(overlay::RouteRegistry& routes, std::shared_ptr<const ZezaFest> fest) {
  auto page = [fest](const overlay::RouteCall& call) { return render_livefest_page(*fest, call.page_key, call.query); };
  routes.add_page_kind(overlay::PageKind::livefest,
                       {.page = page, .stream = overlay::page_feed_stream(livefest_feed(fest))});
}

}  // namespace trovalen::livefest
