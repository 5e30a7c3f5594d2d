#include "overlay/route_registry.h"

#include "overlay/pages.h"
#include "overlay/test_support.h"

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovalen::overlay {
namespace {

using testing::RawConnection;
using testing::TestServer;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// What the handlers of a made-up feature were handed, one line per call.
struct Calls {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

std::string describe(std::string_view route, const RouteCall& call) {
  std::string line(route);
  for (const std::string& capture : call.captures) line += fmt::format(" [{}]", capture);
  if (!call.page_key.empty()) line += fmt::format(" key={}", call.page_key);
  if (const std::string* x = query_value(call.query, "x")) line += fmt::format(" x={}", *x);
  return line;
}

// A feature that serves a file route, a socket route and the screen pages with their stream.
std::shared_ptr<RouteRegistry> feature_routes(const std::shared_ptr<Calls>& calls) {
  auto routes = std::make_shared<RouteRegistry>();
  routes->add(RouteId::screen_file, [calls](const RouteCall& call) {
    calls->add(describe("file", call));
    return text_response(200, "text/plain", "fichier");
  });
  routes->add(RouteId::fx_ws, [calls](const RouteCall& call) {
    calls->add(describe("socket", call));
    return not_found_text("Introuvable.");
  });
  PageKindHandlers screen;
  screen.page = [calls](const RouteCall& call) {
    calls->add(describe("page", call));
    return html_response("<p>écran</p>", page_policy(PagePolicy::c));
  };
  screen.stream = [calls](const RouteCall& call) {
    calls->add(describe("stream", call));
    auto stream = call.server.open_stream();
    if (!stream) return too_many_streams_response();
    stream->queue()->push(StreamEvent{"settings", std::string(call.page_key), true});
    return event_stream_response(std::move(stream));
  };
  routes->add_page_kind(PageKind::screen, std::move(screen));
  return routes;
}

TEST(RouteRegistry, RegisteredHandlersGetTheirDecodedCapturesKeyAndQuery) {
  auto calls = std::make_shared<Calls>();
  TestServer server(feature_routes(calls));
  const std::string link = "/k/" + server.code();
  struct Case {
    std::string path;
    int status;
    std::string body;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"/o/screen/0a1b2c3d/un%20clip.mp4?x=1", 200, "fichier", {"file [0a1b2c3d] [un clip.mp4] x=1"}},
      // A segment that does not decode to text never reaches the handler.
      {"/o/screen/0a1b2c3d/%FF.mp4", 400, "", {}},
      {"/o/w/ecran-0a1b2c3d?x=2", 200, "<p>écran</p>", {"page [ecran-0a1b2c3d] key=0a1b2c3d x=2"}},
      // Ids that are no screen page stay with the server: a blank page, and no call.
      {"/o/w/ecran-0A1B2C3D", 200, std::string(blank_page()), {}},
      // Routes nobody registered answer as before any feature was built.
      {"/o/media/a.mp3", 404, "Introuvable.", {}},
      {"/o/fx", 200, std::string(blank_page()), {}},
  };
  for (const Case& c : cases) {
    auto answer = testing::http_get(server, link + c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.body, c.body) << c.path;
    EXPECT_EQ(calls->taken(), c.calls) << c.path;
  }
  // The feature's own policy goes out (hardened with the server's address).
  auto screen_policy = testing::http_get(server, link + "/o/w/ecran-0a1b2c3d").header("Content-Security-Policy");
  EXPECT_NE(screen_policy.value_or("").find("media-src 'self' blob:; frame-src 'self'"), std::string::npos);
  calls->taken();
  // A socket route without the upgrade is refused before its handler runs.
  auto plain = testing::http_get(server, link + "/o/fx/ws", {{"Origin", "http://" + server.host()}});
  EXPECT_EQ(plain.status, 426);
  EXPECT_TRUE(calls->taken().empty());
}

TEST(RouteRegistry, APageKindsStreamIsServedAsEventsAndOverItsWebSocketTwin) {
  auto calls = std::make_shared<Calls>();
  TestServer server(feature_routes(calls));
  const std::string link = "/k/" + server.code();
  RawConnection events(server.port, "GET", link + "/o/w/ecran-0a1b2c3d/events", {{"Host", server.host()}});
  ASSERT_TRUE(events.read_until("event: settings\ndata: 0a1b2c3d\nretry:2000\n\n"));
  EXPECT_EQ(server.context.streams->open_streams(), 1u) << "the feature's stream holds a slot";
  EXPECT_EQ(calls->taken(), std::vector<std::string>{"stream [ecran-0a1b2c3d] key=0a1b2c3d"});
  // Kinds nobody registered have no stream; every other id is an instance's.
  auto scene = testing::http_get(server, link + "/o/w/scene-0a1b2c3d/events");
  EXPECT_EQ(scene.status, 404);
  EXPECT_EQ(scene.body, "Introuvable.");
  RawConnection instance(server.port, "GET", link + "/o/w/alerte-1/events", {{"Host", server.host()}});
  EXPECT_TRUE(instance.read_until("event: gone\n"));
  EXPECT_TRUE(calls->taken().empty());

  boost::asio::io_context io;
  websocket::stream<beast::tcp_stream> socket(io);
  beast::get_lowest_layer(socket).connect(
      boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.port));
  socket.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& request) { request.set(beast::http::field::origin, "http://" + server.host()); }));
  socket.handshake(server.host(), link + "/o/w/ecran-0a1b2c3d/ws");
  beast::flat_buffer buffer;
  socket.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"data":"0a1b2c3d","event":"settings"})");
  EXPECT_EQ(calls->taken(), std::vector<std::string>{"stream [ecran-0a1b2c3d] key=0a1b2c3d"});
}

TEST(RouteRegistry, IsFilledOnceAtStartUp) {
  RouteRegistry routes;
  auto answer = [](const RouteCall&) { return empty_response(204); };
  routes.add(RouteId::kb_page, answer);
  EXPECT_THROW(routes.add(RouteId::kb_page, answer), std::logic_error);
  EXPECT_THROW(routes.add(RouteId::kb_events, RouteHandler{}), std::logic_error);
  routes.add_page_kind(PageKind::scene, {answer, {}});
  EXPECT_THROW(routes.add_page_kind(PageKind::scene, {answer, answer}), std::logic_error);
  routes.set_engine(std::make_shared<testing::ScriptedEngine>());
  EXPECT_THROW(routes.set_engine(std::make_shared<testing::ScriptedEngine>()), std::logic_error);
  routes.freeze();
  EXPECT_THROW(routes.add(RouteId::kb_events, answer), std::logic_error);
  EXPECT_THROW(routes.add_page_kind(PageKind::screen, {answer, answer}), std::logic_error);
  EXPECT_NE(routes.find(RouteId::kb_page), nullptr);
  EXPECT_EQ(routes.find(RouteId::kb_events), nullptr);
  ASSERT_NE(routes.find_page_kind(PageKind::scene), nullptr);
  EXPECT_FALSE(routes.find_page_kind(PageKind::scene)->stream);
}

}  // namespace
}  // namespace trovalen::overlay
