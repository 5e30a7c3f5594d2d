// The overlay server's routes that features serve. A feature registers its page, stream and
// socket handlers by route id from its own setup, and the kinds of page it draws at "/o/w/:id";
// the overlay engine registers the same way. The table is filled at start-up and read-only once
// the server runs; the server answers an id nobody registered as it does for a feature that is
// not built (a blank page or "Introuvable.").
#pragma once

#include "async/change_channel.h"
#include "overlay/http_types.h"
#include "overlay/streams.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen {
class Clock;
}

namespace trovalen::overlay {

class OverlayEngine;

// The routes of the server's table that a feature may serve. The server keeps the others
// (the ping, the embedded assets, view reports, the top-board and "/o/w/:id" pages with their
// streams) to itself.
enum class RouteId : std::uint8_t {
  top_events,      // "/o/top/:board/events"
  top_ws,          // "/o/top/:board/ws"
  looks,           // "/o/w/:id/looks"
  agent,           // "/o/agent/:file"
  media,           // "/o/media/:name"
  gift,            // "/o/gift/:id"
  team_badge,      // "/o/team-badge/:tier"
  fx_page,         // "/o/fx"
  fx_events,       // "/o/fx/events"
  fx_ws,           // "/o/fx/ws"
  fx_video,        // "/o/fx/v/:name"
  fx_diag,         // "/o/fx/diag"
  fx_sound,        // "/o/fx/son/:name"
  fx_gift,         // "/o/fx/gift/:id"
  screen_file,     // "/o/screen/:screen/:name"
  scene_image,     // "/o/scene-image/:key/:name"
  creation_image,  // "/o/creation-image/:key/:name"
  library_image,   // "/o/bib/:name"
  dock_page,       // "/o/dock"
  dock_events,     // "/o/dock/events"
  dock_ws,         // "/o/dock/ws"
  dock_viewer,     // "/o/dock/viewer/:uid"
  kb_page,         // "/o/kb"
  kb_events,       // "/o/kb/events"
  kb_ws,           // "/o/kb/ws"
  kb_dock_page,    // "/o/kb/dock"
  kb_dock_events,  // "/o/kb/dock/events"
  kb_dock_ws,      // "/o/kb/dock/ws"
};

// The kinds of page at "/o/w/:id" other than overlay instances, recognised by the prefix of
// their page id (an instance's id is anything else).
enum class PageKind : std::uint8_t {
  gift_animations,  // exactly "animations-cadeaux" (a page, no stream of its own)
  screen,           // "ecran-<key>"
  scene,            // "scene-<key>"
  creation,         // "creation-<key>"
  share,            // "partage-<key>"
  gift_board,       // "classement-cadeau-<key>"
  livefest,         // "livefest-<key>"
  legend,           // "legende-<key>"
};

struct StreamTimings {
  std::chrono::milliseconds idle_connection{60'000};  // a connection that sends no request for this long is closed
  std::chrono::milliseconds keep_alive{10'000};       // "hb" after this long without an event
  std::chrono::milliseconds stall{30'000};  // a page that read none of its waiting data for this long is closed
  std::chrono::milliseconds pacing{100};    // at most one engine run per instance this often
  std::size_t queue_capacity = 32;          // events waiting per page before the oldest go
};

// How many real pages are open per page key ("ecran-<id>", "fx", "fx@<id>"). Thread-safe.
class OpenPageRegistry {
 public:
  void add(const std::string& key);
  void remove(const std::string& key);
  [[nodiscard]] std::size_t count(const std::string& key) const;
  // Every (key, count), sorted by key.
  [[nodiscard]] std::vector<std::pair<std::string, std::size_t>> snapshot() const;
  // Moves after every add and remove (outside the lock).
  [[nodiscard]] const async::ChangeSignal& changed() const { return changed_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
  async::ChangeSignal changed_;
};

// The server's own services that every handler may use; each handle is shared, copying never
// copies a store.
struct ServerServices {
  std::shared_ptr<StreamHub> streams;
  std::shared_ptr<OpenPageRegistry> open_pages;
  std::shared_ptr<const Clock> clock;
  boost::asio::any_io_executor executor;  // runs the streams' producers
  boost::asio::any_io_executor blocking;  // engine runs and files
  std::string run_id;                     // this run's id, made when the server starts
  StreamTimings timings;

  // A new stream holding one unit of the open-stream limit; none at the limit.
  [[nodiscard]] std::shared_ptr<ActiveStream> open_stream() const;
};

// What a registered handler receives.
struct RouteCall {
  const Request& request;  // as the gate let it through
  const QueryMap& query;
  std::span<const std::string> captures;  // the path's captures, percent-decoded, in pattern order
  std::string_view page_key;              // for a page kind: the id after its prefix; else empty
  const ServerServices& server;
};

// A handler answers its request whole: a page, a file, an event stream (a socket route carries
// the stream over its WebSocket, with the response's channel for what the page sends).
using RouteHandler = std::function<Response(const RouteCall& call)>;

// A page kind's handlers: its page at "/o/w/:id" and its stream at "/o/w/:id/events" (and the
// WebSocket twin). Either may be left empty: the server then answers as for an unbuilt kind.
struct PageKindHandlers {
  RouteHandler page;
  RouteHandler stream;
};

class RouteRegistry {
 public:
  // Registers the handler of a route. Throws std::logic_error when the id is taken or the
  // table is frozen: both are mistakes of the start-up, never of a request.
  void add(RouteId id, RouteHandler handler);
  // Registers the handlers of a page kind; throws as `add` does.
  void add_page_kind(PageKind kind, PageKindHandlers handlers);
  // The overlay engine behind instance pages; throws as `add` does.
  void set_engine(std::shared_ptr<OverlayEngine> engine);
  // No more registrations: the server reads the table without a lock from now on.
  void freeze();

  [[nodiscard]] const RouteHandler* find(RouteId id) const;
  [[nodiscard]] const PageKindHandlers* find_page_kind(PageKind kind) const;
  [[nodiscard]] const std::shared_ptr<OverlayEngine>& engine() const { return engine_; }

 private:
  void check_open(std::string_view what) const;

  std::map<RouteId, RouteHandler> routes_;
  std::map<PageKind, PageKindHandlers> page_kinds_;
  std::shared_ptr<OverlayEngine> engine_;
  bool frozen_ = false;
};

}  // namespace trovalen::overlay
