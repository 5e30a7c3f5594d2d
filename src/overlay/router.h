// The overlay server's shared state and its one request handler: the gate, then the fixed table
// of routes under "/o/", matched on the raw path that the gate classified, each served by the
// server itself or by the handler a feature registered for it.
#pragma once

#include "overlay/connections.h"
#include "overlay/gate.h"
#include "overlay/http_types.h"
#include "overlay/route_registry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace trovalen::overlay {

class InstanceFeeds;
class LinkCode;
class ViewReports;

// The server's whole state, shared by every connection; routes registered by features see only
// its services.
struct PageContext : ServerServices {
  std::shared_ptr<LinkCode> link_code;
  std::shared_ptr<RefusalLog> refusals;
  std::shared_ptr<ViewReports> views;
  std::shared_ptr<InstanceFeeds> feeds;          // the instance pages' shared engine runs
  std::shared_ptr<const RouteRegistry> routes;   // none: every feature route answers as unbuilt
  std::shared_ptr<ConnectionTable> connections;  // none: the server makes one with the default cap
  GateOrigins origins;
};

// 16 lowercase hexadecimal digits from a random version-4 identifier, made once per process.
[[nodiscard]] const std::string& server_run_id();

// What the handler made of one request.
struct Routed {
  Response response;
  bool websocket_twin = false;  // a "/ws" route: carry an event stream over the WebSocket
  bool head = false;            // send the head only
  std::string host_lower;       // a file still to open: the Host its answer is hardened for
};

// Gate, route and harden one request (target exactly as received) on the server bound to `port`.
// An answer with a file to open (`Response::file_request`) or still to wait for
// (`Response::later`) is hardened by `settle_file` once the server has it.
[[nodiscard]] Routed handle_request(const Request& request, std::uint16_t port, PageContext& context);

// Puts the answer for the routed file request in place, hardened as every answer the gate let
// through.
void settle_file(Routed& routed, Response opened);

}  // namespace trovalen::overlay
