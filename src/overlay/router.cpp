#include "overlay/router.h"

#include "base/clock.h"
#include "base/version.h"
#include "overlay/assets.h"
#include "overlay/instance_stream.h"
#include "overlay/keyboard_routes.h"
#include "overlay/link_code.h"
#include "overlay/pages.h"
#include "overlay/view_reports.h"
#include "platform/random.h"

#include <fmt/format.h>

#include <array>

namespace trovalen::overlay {
namespace {

std::uint64_t now_seconds(const PageContext& context) { return context.clock ? context.clock->now_ms() / 1000 : 0; }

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

enum class RouteId {
  ping,
  top_page,
  top_events,
  page,
  page_events,
  looks,
  agent,
  assets,
  media,
  gift,
  team_badge,
  fx_page,
  fx_events,
  fx_video,
  screen_file,
  scene_image,
  creation_image,
  library_image,
  fx_diag,
  view,
  fx_sound,
  fx_gift,
  dock_page,
  dock_events,
  dock_viewer,
  top_ws,
  page_ws,
  fx_ws,
  dock_ws,
  kb_page,
  kb_events,
  kb_ws,
  kb_dock_page,
  kb_dock_events,
  kb_dock_ws,
};

struct RoutePattern {
  std::string_view pattern;
  RouteId id;
};

// The route table, in registration order.
constexpr std::array<RoutePattern, 35> kRoutes = {{
    {"/o/ping", RouteId::ping},
    {"/o/top/:board", RouteId::top_page},
    {"/o/top/:board/events", RouteId::top_events},
    {"/o/w/:id", RouteId::page},
    {"/o/w/:id/events", RouteId::page_events},
    {"/o/w/:id/looks", RouteId::looks},
    {"/o/agent/:file", RouteId::agent},
    {"/o/assets/*path", RouteId::assets},
    {"/o/media/:name", RouteId::media},
    {"/o/gift/:id", RouteId::gift},
    {"/o/team-badge/:tier", RouteId::team_badge},
    {"/o/fx", RouteId::fx_page},
    {"/o/fx/events", RouteId::fx_events},
    {"/o/fx/v/:name", RouteId::fx_video},
    {"/o/screen/:screen/:name", RouteId::screen_file},
    {"/o/scene-image/:key/:name", RouteId::scene_image},
    {"/o/creation-image/:key/:name", RouteId::creation_image},
    {"/o/bib/:name", RouteId::library_image},
    {"/o/fx/diag", RouteId::fx_diag},
    {"/o/view", RouteId::view},
    {"/o/fx/son/:name", RouteId::fx_sound},
    {"/o/fx/gift/:id", RouteId::fx_gift},
    {"/o/dock", RouteId::dock_page},
    {"/o/dock/events", RouteId::dock_events},
    {"/o/dock/viewer/:uid", RouteId::dock_viewer},
    {"/o/top/:board/ws", RouteId::top_ws},
    {"/o/w/:id/ws", RouteId::page_ws},
    {"/o/fx/ws", RouteId::fx_ws},
    {"/o/dock/ws", RouteId::dock_ws},
    {"/o/kb", RouteId::kb_page},
    {"/o/kb/events", RouteId::kb_events},
    {"/o/kb/ws", RouteId::kb_ws},
    {"/o/kb/dock", RouteId::kb_dock_page},
    {"/o/kb/dock/events", RouteId::kb_dock_events},
    {"/o/kb/dock/ws", RouteId::kb_dock_ws},
}};

struct Match {
  RouteId id;
  std::vector<std::string_view> captures;  // in pattern order; "*path" takes the whole rest
};

std::optional<Match> match_route(std::string_view path) {
  auto given = segments_of(path);
  for (const auto& route : kRoutes) {
    auto wanted = segments_of(route.pattern);
    Match match{route.id, {}};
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

Response instance_page(const std::string& id, const QueryMap& query, PageContext& context) {
  PreviewFlags flags = preview_flags(query);
  PagePolicy policy = half_page_mode(query) ? PagePolicy::b : PagePolicy::a;
  if (!is_instance_id(id) || !context.engine) return blank_page_response(policy);
  auto instance = context.engine->find_instance(id, flags.apercu);
  auto page = page_template("widget.html");
  if (!instance || !page) return blank_page_response(policy);
  return html_response(render_widget_page(*page, id, instance->kind, instance->design, flags.apercu),
                       page_policy(policy));
}

Response page_handler(const std::string& id, const QueryMap& query, PageContext& context) {
  if (auto key = parse_scene_page_id(id)) return render_scene_page(SceneKind::scene, *key, query, {});
  if (auto key = parse_legend_page_id(id)) return render_scene_page(SceneKind::legend, *key, query, {});
  if (auto key = parse_creation_page_id(id)) return render_creation_page(*key, query, {});
  if (auto key = parse_share_page_id(id)) return render_shared_creation_page(*key, query, false);
  if (auto key = parse_gift_board_page_id(id)) return render_gift_board_page({}, *key, query);
  // Screens, the live fest and the gift animations have no store in the server yet: their pages
  // stay blank, with the policy each page would have.
  if (parse_screen_page_id(id)) return blank_page_response(PagePolicy::c);
  if (parse_livefest_page_id(id)) return blank_page_response(PagePolicy::a);
  if (id == "animations-cadeaux") return blank_page_response(PagePolicy::d);
  return instance_page(id, query, context);
}

Response open_instance_stream(const std::string& id, const QueryMap& query, PageContext& context) {
  auto slot = context.streams->take_slot();
  if (!slot) return too_many_streams_response();
  auto stream =
      std::make_shared<ActiveStream>(std::move(*slot), context.streams->stream_token(), context.timings.queue_capacity);
  PreviewFlags flags = preview_flags(query);
  InstanceStreamSetup setup{.engine = context.engine,
                            .page_id = id,
                            .apercu = flags.apercu,
                            .fige = flags.fige,
                            .executor = context.executor,
                            .blocking = context.blocking,
                            .pacing = context.timings.pacing};
  context.feeds->open(setup, stream->queue());
  return event_stream_response(std::move(stream));
}

Response page_event_stream(const std::string& id, const QueryMap& query, PageContext& context) {
  // Screens, scene boards, creations, shares, gift boards, the live fest and legends stream from
  // their stores, which the server does not hold yet.
  if (parse_screen_page_id(id) || parse_scene_page_id(id) || parse_creation_page_id(id) || parse_share_page_id(id) ||
      parse_gift_board_page_id(id) || parse_livefest_page_id(id) || parse_legend_page_id(id)) {
    return not_found_text("Introuvable.");
  }
  return open_instance_stream(id, query, context);
}

Response top_page_handler(std::string_view board_word, const QueryMap& query) {
  auto board = top_board_of(board_word);
  if (!board) return not_found_text("Overlay inconnu.");
  auto page = page_template("top.html");
  if (!page) return not_found_text("Introuvable.");
  return html_response(render_top_page(*page, *board, top_page_query(query)), page_policy(PagePolicy::e));
}

Response route(const Request& request, PageContext& context, bool& websocket_twin) {
  auto [path, raw_query] = split_target(request.target);
  auto match = match_route(path);
  if (!match) return empty_response(404);
  QueryMap query = parse_query(raw_query);
  auto capture = [&](std::size_t i) { return decoded(match->captures.at(i)); };
  switch (match->id) {
    case RouteId::ping: return ping_response(context);
    case RouteId::assets: return serve_overlay_asset(match->captures.at(0));
    case RouteId::view: return report_view(query, request.headers, *context.views, now_seconds(context));
    case RouteId::top_page: {
      auto board = capture(0);
      if (!board) return empty_response(400);
      return top_page_handler(*board, query);
    }
    case RouteId::page: {
      auto id = capture(0);
      if (!id) return empty_response(400);
      return page_handler(*id, query, context);
    }
    case RouteId::page_ws: websocket_twin = true; [[fallthrough]];
    case RouteId::page_events: {
      if (websocket_twin && !request.websocket_upgrade) return empty_response(426);
      auto id = capture(0);
      if (!id) return empty_response(400);
      return page_event_stream(*id, query, context);
    }
    case RouteId::kb_page: return keyboard_overlay_page(query);
    case RouteId::kb_dock_page: return keyboard_dock_page();
    case RouteId::kb_events: return keyboard_stream_response(context, KeyboardRoute::overlay_events, query);
    case RouteId::kb_dock_events: return keyboard_stream_response(context, KeyboardRoute::dock_events, query);
    case RouteId::kb_ws:
    case RouteId::kb_dock_ws: {
      websocket_twin = true;
      if (!request.websocket_upgrade) return empty_response(426);
      auto which = match->id == RouteId::kb_ws ? KeyboardRoute::overlay_events : KeyboardRoute::dock_socket;
      return keyboard_stream_response(context, which, query);
    }
    // Pages whose handlers come with their features: blank until then.
    case RouteId::looks:
    case RouteId::dock_page: return blank_page_response(PagePolicy::a);
    case RouteId::fx_page: return blank_page_response(PagePolicy::d);
    case RouteId::top_ws:
    case RouteId::fx_ws:
    case RouteId::dock_ws:
      websocket_twin = true;
      if (!request.websocket_upgrade) return empty_response(426);
      return not_found_text("Introuvable.");
    default:
      // Files, pictures and streams of stores that the server does not hold yet.
      return not_found_text("Introuvable.");
  }
}

}  // namespace

void OpenPageRegistry::add(const std::string& key) {
  std::lock_guard lock(mutex_);
  ++counts_[key];
}

void OpenPageRegistry::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  if (it == counts_.end()) return;
  if (--it->second == 0) counts_.erase(it);
}

std::size_t OpenPageRegistry::count(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::pair<std::string, std::size_t>> OpenPageRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return {counts_.begin(), counts_.end()};
}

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
  GateVerdict verdict = evaluate_gate(request, port, *context.link_code, context.origins);
  if (!verdict.pass) {
    log_refusal(request, verdict);
    context.refusals->record(make_refusal(request, verdict, now_seconds(context)));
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
  harden_response(routed.response, verdict.host_lower);
  return routed;
}

}  // namespace trovalen::overlay
