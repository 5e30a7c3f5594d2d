#include "overlay/router.h"

#include "base/clock.h"
#include "base/version.h"
#include "overlay/assets.h"
#include "overlay/instance_stream.h"
#include "overlay/link_code.h"
#include "overlay/pages.h"
#include "overlay/view_reports.h"
#include "platform/random.h"

#include <fmt/format.h>

#include <array>
#include <chrono>

namespace trovalen::overlay {
namespace {

std::uint64_t now_seconds(const PageContext& context) { return context.clock ? context.clock->now_ms() / 1000 : 0; }

// The time that paces the refusal lines: the server's clock, or the steady clock without one.
std::uint64_t now_ms_for_log(const PageContext& context) {
  if (context.clock) return context.clock->now_ms();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The path split at "/" after its leading "/": "/o/w/x" gives {"o", "w", "x"}.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.starts_with('/')) return out;
  path.remove_prefix(1);
  for (;;) {
    auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Who answers a route: the server itself, or the feature that registered its id.
enum class Served : std::uint8_t { feature, ping, top_page, page, page_events, assets, view };

// What a feature route answers while no feature registered it: what its feature will serve,
// left blank or not found.
enum class Unregistered : std::uint8_t { not_found, blank_page, blank_effects_page };

struct RoutePattern {
  std::string_view pattern;
  Served served;
  RouteId id = RouteId::top_events;  // the registered id, for a feature route
  bool socket = false;               // a "/ws" route: a WebSocket upgrade is required
  Unregistered unregistered = Unregistered::not_found;
};

constexpr RoutePattern own(std::string_view pattern, Served served, bool socket = false) {
  return {pattern, served, RouteId::top_events, socket, Unregistered::not_found};
}
constexpr RoutePattern feature(std::string_view pattern, RouteId id,
                               Unregistered unregistered = Unregistered::not_found) {
  return {pattern, Served::feature, id, false, unregistered};
}
constexpr RoutePattern feature_socket(std::string_view pattern, RouteId id) {
  return {pattern, Served::feature, id, true, Unregistered::not_found};
}

// The route table, in registration order.
constexpr std::array<RoutePattern, 35> kRoutes = {{
    own("/o/ping", Served::ping),
    own("/o/top/:board", Served::top_page),
    feature("/o/top/:board/events", RouteId::top_events),
    own("/o/w/:id", Served::page),
    own("/o/w/:id/events", Served::page_events),
    feature("/o/w/:id/looks", RouteId::looks, Unregistered::blank_page),
    feature("/o/agent/:file", RouteId::agent),
    own("/o/assets/*path", Served::assets),
    feature("/o/media/:name", RouteId::media),
    feature("/o/gift/:id", RouteId::gift),
    feature("/o/team-badge/:tier", RouteId::team_badge),
    feature("/o/fx", RouteId::fx_page, Unregistered::blank_effects_page),
    feature("/o/fx/events", RouteId::fx_events),
    feature("/o/fx/v/:name", RouteId::fx_video),
    feature("/o/screen/:screen/:name", RouteId::screen_file),
    feature("/o/scene-image/:key/:name", RouteId::scene_image),
    feature("/o/creation-image/:key/:name", RouteId::creation_image),
    feature("/o/bib/:name", RouteId::library_image),
    feature("/o/fx/diag", RouteId::fx_diag),
    own("/o/view", Served::view),
    feature("/o/fx/son/:name", RouteId::fx_sound),
    feature("/o/fx/gift/:id", RouteId::fx_gift),
    feature("/o/dock", RouteId::dock_page, Unregistered::blank_page),
    feature("/o/dock/events", RouteId::dock_events),
    feature("/o/dock/viewer/:uid", RouteId::dock_viewer),
    feature_socket("/o/top/:board/ws", RouteId::top_ws),
    own("/o/w/:id/ws", Served::page_events, true),
    feature_socket("/o/fx/ws", RouteId::fx_ws),
    feature_socket("/o/dock/ws", RouteId::dock_ws),
    feature("/o/kb", RouteId::kb_page),
    feature("/o/kb/events", RouteId::kb_events),
    feature_socket("/o/kb/ws", RouteId::kb_ws),
    feature("/o/kb/dock", RouteId::kb_dock_page),
    feature("/o/kb/dock/events", RouteId::kb_dock_events),
    feature_socket("/o/kb/dock/ws", RouteId::kb_dock_ws),
}};

struct Match {
  const RoutePattern* route;
  std::vector<std::string_view> captures;  // in pattern order; "*path" takes the whole rest
};

std::optional<Match> match_route(std::string_view path) {
  auto given = segments_of(path);
  for (const auto& route : kRoutes) {
    auto wanted = segments_of(route.pattern);
    Match match{&route, {}};
    bool ok = true;
    for (std::size_t i = 0; i < wanted.size() && ok; ++i) {
      if (wanted[i].starts_with('*')) {
        // The rest of the path, slashes included.
        if (i >= given.size()) {
          ok = false;
          break;
        }
        std::size_t offset = static_cast<std::size_t>(given[i].data() - path.data());
        match.captures.push_back(path.substr(offset));
        wanted.resize(i + 1);
        given.resize(i + 1);
        break;
      }
      if (i >= given.size()) {
        ok = false;
      } else if (wanted[i].starts_with(':')) {
        ok = !given[i].empty();
        match.captures.push_back(given[i]);
      } else {
        ok = wanted[i] == given[i];
      }
    }
    if (ok && wanted.size() == given.size()) return match;
  }
  return std::nullopt;
}

Response ping_response(const PageContext& context) {
  return text_response(200, "application/json",
                       fmt::format(R"({{"boot":"{}","ok":true,"version":"{}"}})", context.run_id, kAppVersion));
}

// A segment as the framework hands it to handlers: percent-decoded text.
std::optional<std::string> decoded(std::string_view segment) { return percent_decode_path(segment); }

const std::shared_ptr<OverlayEngine>& engine_of(const PageContext& context) {
  static const std::shared_ptr<OverlayEngine> none;
  return context.routes ? context.routes->engine() : none;
}

Response instance_page(const std::string& id, const QueryMap& query, PageContext& context) {
  PreviewFlags flags = preview_flags(query);
  PagePolicy policy = half_page_mode(query) ? PagePolicy::b : PagePolicy::a;
  const auto& engine = engine_of(context);
  if (!is_instance_id(id) || !engine) return blank_page_response(policy);
  auto instance = engine->find_instance(id, flags.apercu);
  auto page = page_template("widget.html");
  if (!instance || !page) return blank_page_response(policy);
  return html_response(render_widget_page(*page, id, instance->kind, instance->design, flags.apercu),
                       page_policy(policy));
}

// The kind of a page id other than an instance's, with its key.
struct KindOfPage {
  PageKind kind;
  std::string_view key;
};

std::optional<KindOfPage> page_kind_of(std::string_view id) {
  if (id == "animations-cadeaux") return KindOfPage{PageKind::gift_animations, {}};
  if (auto key = parse_screen_page_id(id)) return KindOfPage{PageKind::screen, *key};
  if (auto key = parse_scene_page_id(id)) return KindOfPage{PageKind::scene, *key};
  if (auto key = parse_creation_page_id(id)) return KindOfPage{PageKind::creation, *key};
  if (auto key = parse_share_page_id(id)) return KindOfPage{PageKind::share, *key};
  if (auto key = parse_gift_board_page_id(id)) return KindOfPage{PageKind::gift_board, *key};
  if (auto key = parse_livefest_page_id(id)) return KindOfPage{PageKind::livefest, *key};
  if (auto key = parse_legend_page_id(id)) return KindOfPage{PageKind::legend, *key};
  return std::nullopt;
}

const PageKindHandlers* page_kind_handlers(const PageContext& context, PageKind kind) {
  return context.routes ? context.routes->find_page_kind(kind) : nullptr;
}

// The page of a kind whose feature is not built: the server's own renderers over no store (a
// preview still draws), or the blank page with the policy the page would have.
Response unbuilt_kind_page(const KindOfPage& page, const QueryMap& query) {
  switch (page.kind) {
    case PageKind::gift_animations: return blank_page_response(PagePolicy::d);
    case PageKind::screen: return blank_page_response(PagePolicy::c);
    case PageKind::scene: return render_scene_page(SceneKind::scene, page.key, query, {});
    case PageKind::creation: return render_creation_page(page.key, query, {});
    case PageKind::share: return render_shared_creation_page(page.key, query, false);
    case PageKind::gift_board: return render_gift_board_page({}, page.key, query);
    case PageKind::livefest: return blank_page_response(PagePolicy::a);
    case PageKind::legend: return render_scene_page(SceneKind::legend, page.key, query, {});
  }
  return blank_page_response(PagePolicy::a);
}

Response page_handler(const Request& request, const std::string& id, const QueryMap& query, PageContext& context) {
  auto kind = page_kind_of(id);
  if (!kind) return instance_page(id, query, context);
  const PageKindHandlers* handlers = page_kind_handlers(context, kind->kind);
  if (!handlers || !handlers->page) return unbuilt_kind_page(*kind, query);
  std::array<std::string, 1> captures{id};
  RouteCall call{request, query, captures, kind->key, context};
  return handlers->page(call);
}

Response open_instance_stream(const std::string& id, const QueryMap& query, PageContext& context) {
  auto stream = context.open_stream();
  if (!stream) return too_many_streams_response();
  PreviewFlags flags = preview_flags(query);
  InstanceStreamSetup setup{.engine = engine_of(context),
                            .page_id = id,
                            .apercu = flags.apercu,
                            .fige = flags.fige,
                            .executor = context.executor,
                            .blocking = context.blocking,
                            .pacing = context.timings.pacing};
  context.feeds->open(setup, stream->queue());
  return event_stream_response(std::move(stream));
}

Response page_event_stream(const Request& request, const std::string& id, const QueryMap& query, PageContext& context) {
  auto kind = page_kind_of(id);
  // The gift-animation page has no stream of its own: its id is looked up as an instance's.
  if (!kind || kind->kind == PageKind::gift_animations) return open_instance_stream(id, query, context);
  const PageKindHandlers* handlers = page_kind_handlers(context, kind->kind);
  if (!handlers || !handlers->stream) return not_found_text("Introuvable.");
  std::array<std::string, 1> captures{id};
  RouteCall call{request, query, captures, kind->key, context};
  return handlers->stream(call);
}

Response top_page_handler(std::string_view board_word, const QueryMap& query) {
  auto board = top_board_of(board_word);
  if (!board) return not_found_text("Overlay inconnu.");
  auto page = page_template("top.html");
  if (!page) return not_found_text("Introuvable.");
  return html_response(render_top_page(*page, *board, top_page_query(query)), page_policy(PagePolicy::e));
}

Response unregistered_response(Unregistered unregistered) {
  switch (unregistered) {
    case Unregistered::blank_page: return blank_page_response(PagePolicy::a);
    case Unregistered::blank_effects_page: return blank_page_response(PagePolicy::d);
    case Unregistered::not_found: break;
  }
  // Files, pictures and streams of stores that the server does not hold.
  return not_found_text("Introuvable.");
}

Response feature_route(const Request& request, const Match& match, const QueryMap& query, PageContext& context) {
  const RouteHandler* handler = context.routes ? context.routes->find(match.route->id) : nullptr;
  if (!handler) return unregistered_response(match.route->unregistered);
  std::vector<std::string> captures;
  captures.reserve(match.captures.size());
  for (std::string_view raw : match.captures) {
    auto text = decoded(raw);
    if (!text) return empty_response(400);
    captures.push_back(std::move(*text));
  }
  RouteCall call{request, query, captures, {}, context};
  return (*handler)(call);
}

Response route(const Request& request, PageContext& context, bool& websocket_twin) {
  auto [path, raw_query] = split_target(request.target);
  auto match = match_route(path);
  if (!match) return empty_response(404);
  QueryMap query = parse_query(raw_query);
  if (match->route->socket) {
    websocket_twin = true;
    if (!request.websocket_upgrade) return empty_response(426);
  }
  auto capture = [&](std::size_t i) { return decoded(match->captures.at(i)); };
  switch (match->route->served) {
    case Served::ping: return ping_response(context);
    case Served::assets: return serve_overlay_asset(match->captures.at(0));
    case Served::view: return report_view(query, request.headers, *context.views, now_seconds(context));
    case Served::top_page: {
      auto board = capture(0);
      if (!board) return empty_response(400);
      return top_page_handler(*board, query);
    }
    case Served::page: {
      auto id = capture(0);
      if (!id) return empty_response(400);
      return page_handler(request, *id, query, context);
    }
    case Served::page_events: {
      auto id = capture(0);
      if (!id) return empty_response(400);
      return page_event_stream(request, *id, query, context);
    }
    case Served::feature: return feature_route(request, *match, query, context);
  }
  return empty_response(404);
}

}  // namespace

const std::string& server_run_id() {
  static const std::string id = [] {
    std::array<std::byte, 16> bytes{};
    if (!platform::fill_random_bytes(bytes)) throw std::runtime_error("source aléatoire du système indisponible");
    bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
    bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
    std::string hex;
    for (std::byte b : bytes) hex += fmt::format("{:02x}", static_cast<unsigned>(b));
    return hex.substr(0, 16);
  }();
  return id;
}

Routed handle_request(const Request& request, std::uint16_t port, PageContext& context) {
  Routed routed;
  routed.head = request.method == "HEAD";
  // Two Host fields name two servers: which one the request meant cannot be told, so it is
  // answered as malformed before anything reads either.
  if (request.headers.count("Host") > 1) {
    routed.response = empty_response(400);
    return routed;
  }
  GateVerdict verdict = evaluate_gate(request, port, *context.link_code, context.origins);
  if (!verdict.pass) {
    RefusalRecord record = make_refusal(request, verdict, now_seconds(context));
    // One client can send thousands of refused requests a second: the log gets one line per
    // reason per second, the diagnostics every record.
    if (auto folded = context.refusals->admit_line(record.reason, now_ms_for_log(context))) {
      log_refusal(request, verdict, *folded);
    }
    if (!verdict.from_app) context.refusals->record(std::move(record));
    routed.response = refusal_response(verdict);
    return routed;
  }
  if (verdict.bad_target) {
    routed.response = not_found_text("Introuvable.");
    return routed;
  }
  Request forwarded = request;
  forwarded.target = std::move(verdict.target);
  routed.response = route(forwarded, context, routed.websocket_twin);
  if (routed.response.file_request || routed.response.later) {
    routed.host_lower = std::move(verdict.host_lower);
    return routed;
  }
  harden_response(routed.response, verdict.host_lower);
  return routed;
}

void settle_file(Routed& routed, Response opened) {
  routed.response = std::move(opened);
  harden_response(routed.response, routed.host_lower);
}

}  // namespace trovalen::overlay
