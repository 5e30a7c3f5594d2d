#include "overlay/streams.h"

#include "fakes/wait_until.h"
#include "overlay/link_code.h"
#include "overlay/test_support.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay {
namespace {

using testing::RawConnection;
using testing::ScriptedEngine;
using testing::TestServer;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

testing::HeaderList page_headers(const TestServer& server) { return {{"Host", server.host()}}; }

TEST(EventStreams, EncodesEachEventOnceForBothForms) {
  EXPECT_EQ(encode_sse({"snapshot", R"({"a":1})", true}), "event: snapshot\ndata: {\"a\":1}\nretry:2000\n\n");
  EXPECT_EQ(encode_sse({"hb", "1"}), "event: hb\ndata: 1\n\n");
  EXPECT_EQ(encode_sse({"m", "a\nb"}), "event: m\ndata: a\ndata: b\n\n");
  EXPECT_EQ(socket_event_text("snapshot", R"({"a":1})"), R"({"data":"{\"a\":1}","event":"snapshot"})");
  EXPECT_EQ(socket_event_text("hb", "1"), R"({"data":"1","event":"hb"})");
  EXPECT_EQ(zeza_open_event(false).data, R"({"open":false})");
}

TEST(EventStreams, QueueDropsTheOldestWhenAPageFallsBehind) {
  EventQueue queue(3);
  for (int i = 0; i < 10; ++i) queue.push({"snapshot", std::to_string(i)});
  EXPECT_EQ(queue.dropped(), 7u);
  async::Runtime runtime;
  auto first = runtime.run_blocking(queue.next(std::chrono::milliseconds(10)));
  EXPECT_EQ(first.event->data, "7");
  queue.close();
  EXPECT_EQ(runtime.run_blocking(queue.next(std::chrono::milliseconds(10))).event->data, "8");
  EXPECT_EQ(runtime.run_blocking(queue.next(std::chrono::milliseconds(10))).event->data, "9");
  EXPECT_EQ(runtime.run_blocking(queue.next(std::chrono::milliseconds(10))).kind, EventQueue::Next::Kind::end);
  EventQueue idle(3);
  EXPECT_EQ(runtime.run_blocking(idle.next(std::chrono::milliseconds(10))).kind, EventQueue::Next::Kind::keep_alive);
  // A keep-alive joins only an empty queue: it never pushes out a waiting event.
  EventQueue busy(1);
  busy.push({"snapshot", "1"});
  busy.push_if_empty(encoded_keep_alive());
  EXPECT_EQ(runtime.run_blocking(busy.next()).event->name, "snapshot");
  busy.push_if_empty(encoded_keep_alive());
  EXPECT_EQ(runtime.run_blocking(busy.next()).event->name, "hb");
}

// An event pushed while the page's writer waits with nothing queued goes straight onto the
// connection; what the connection did not take, and anything pushed while the writer is busy or
// no direct writer is attached, waits in the queue in order and wakes the writer.
TEST(EventStreams, EventsGoStraightToAWaitingPageAndTheRestWaitsInOrder) {
  struct Case {
    const char* name;
    std::size_t takes;                // bytes the connection takes per write
    bool reader_waits;                // the page's writer waits in `next` when the events come
    bool detached;                    // the direct writer was let go before
    std::string written;              // what went straight onto the connection
    std::vector<std::string> queued;  // what the page's writer then gets, in order
  };
  const std::string first = encode_sse({"snapshot", "1"});
  const std::string second = encode_sse({"snapshot", "2"});
  const std::vector<Case> cases{
      {"all taken", std::string::npos, true, false, first + second, {}},
      {"part taken", 5, true, false, first.substr(0, 5), {first.substr(5), second}},
      {"none taken", 0, true, false, "", {first, second}},
      {"writer busy", std::string::npos, false, false, "", {first, second}},
      {"detached", std::string::npos, true, true, "", {first, second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventQueue queue(8);
    std::string written;
    queue.attach_direct_writer([&](std::string_view bytes) {
      const std::size_t taken = std::min(c.takes, bytes.size());
      written.append(bytes.substr(0, taken));
      return taken;
    });
    if (c.detached) queue.detach_direct_writer();
    boost::asio::io_context io;
    std::optional<EventQueue::Next> got;
    if (c.reader_waits) {
      boost::asio::co_spawn(io, queue.next(),
                            [&](std::exception_ptr, EventQueue::Next next) { got = std::move(next); });
      io.poll();  // the writer found nothing and waits
      ASSERT_FALSE(got);
    }
    const auto before = queue.direct_written_at();
    queue.push({"snapshot", "1"});
    queue.push({"snapshot", "2"});
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(queue.direct_written_at() > before, !c.written.empty());
    std::vector<std::string> queued;
    if (c.reader_waits) {
      io.poll();
      if (got) queued.push_back(got->event->sse);
    } else if (auto next = queue.try_next()) {
      queued.push_back(next->sse);
    }
    while (auto next = queue.try_next()) queued.push_back(next->sse);
    EXPECT_EQ(queued, c.queued);
    queue.close();
    io.poll();
  }
  // A full queue drops its oldest whole event, never the rest of one partly sent: the page would
  // read a torn event.
  for (const std::size_t capacity : {1u, 3u}) {
    SCOPED_TRACE(capacity);
    EventQueue queue(capacity);
    std::string written;
    queue.attach_direct_writer([&](std::string_view bytes) {
      written.append(bytes.substr(0, 5));
      return std::min<std::size_t>(5, bytes.size());
    });
    boost::asio::io_context io;
    std::optional<EventQueue::Next> got;
    boost::asio::co_spawn(io, queue.next(), [&](std::exception_ptr, EventQueue::Next next) { got = std::move(next); });
    io.poll();
    for (int i = 1; i <= 6; ++i) queue.push({"snapshot", std::to_string(i)});
    std::vector<std::string> queued;
    io.poll();
    ASSERT_TRUE(got);
    queued.push_back(written + got->event->sse);
    while (auto next = queue.try_next()) queued.push_back(next->sse);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.front(), first);
    EXPECT_EQ(queued.back(), encode_sse({"snapshot", "6"}));
    EXPECT_EQ(queued.size(), std::max<std::size_t>(2, capacity));
    queue.close();
    io.poll();
  }
}

TEST(EventStreams, SendsTheSnapshotThenHeartbeatsThenChanges) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  StreamTimings timings;
  timings.keep_alive = std::chrono::milliseconds(200);
  timings.pacing = std::chrono::milliseconds(20);
  TestServer server(engine, timings);
  RawConnection stream(server.port, "GET", "/k/" + server.code() + "/o/w/alerte-1/events", page_headers(server));
  ASSERT_TRUE(stream.read_until("event: hb\ndata: 1\n\n"));
  const std::string& text = stream.received();
  EXPECT_NE(text.find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(text.find("\r\n\r\nevent: snapshot\ndata: {\"n\":1}\nretry:2000\n\n"), std::string::npos);
  EXPECT_EQ(server.context.streams->open_streams(), 1u);

  engine->put("alerte-1", R"({"n":2})");
  engine->change();
  ASSERT_TRUE(stream.read_until("event: snapshot\ndata: {\"n\":2}\n\n"));  // no retry line after the first
  // An unchanged snapshot is not sent again.
  engine->change();
  engine->erase("alerte-1");
  engine->change();
  ASSERT_TRUE(stream.read_until("event: gone\ndata: {}\n\n"));
  stream.read_all();  // the stream ends after "gone"
  EXPECT_EQ(stream.received().find("{\"n\":2}", stream.received().find("{\"n\":2}") + 1), std::string::npos);
  for (int i = 0; i < 100 && server.context.streams->open_streams() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.context.streams->open_streams(), 0u);
}

TEST(EventStreams, PagesShowingOneInstanceShareEachEngineRun) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  StreamTimings timings;
  timings.pacing = std::chrono::milliseconds(5);
  TestServer server(engine, timings);
  std::string target = "/k/" + server.code() + "/o/w/alerte-1/events";
  std::vector<std::unique_ptr<RawConnection>> pages;
  for (std::string_view query : {"", "", "", "?apercu=1"}) {
    pages.push_back(
        std::make_unique<RawConnection>(server.port, "GET", target + std::string(query), page_headers(server)));
    // Every page's first event carries the reconnection delay, whoever ran the engine for it.
    ASSERT_TRUE(pages.back()->read_until("data: {\"n\":1}\nretry:2000\n\n"));
  }
  EXPECT_EQ(engine->runs(), 2u);  // one for the pages on air, one for the preview
  EXPECT_EQ(server.context.feeds->running_for_testing(), 2u);

  engine->put("alerte-1", R"({"n":2})");
  engine->change();
  for (auto& page : pages) ASSERT_TRUE(page->read_until("event: snapshot\ndata: {\"n\":2}\n\n"));
  EXPECT_EQ(engine->runs(), 4u);
  // A page that comes later gets the last snapshot at once, without an engine run.
  RawConnection late(server.port, "GET", target, page_headers(server));
  ASSERT_TRUE(late.read_until("data: {\"n\":2}\nretry:2000\n\n"));
  EXPECT_EQ(engine->runs(), 4u);

  // Once every page went away, the next change ends the feeds without running the engine.
  late.close();
  for (auto& page : pages) page->close();
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return server.context.streams->open_streams() == 0; }));
  engine->change();
  EXPECT_TRUE(trovalen::testing::wait_until([&] { return server.context.feeds->running_for_testing() == 0; }));
  EXPECT_EQ(engine->runs(), 4u);
}

TEST(EventStreams, AFrozenPreviewOrAnUnknownIdGetsOneEvent) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  TestServer server(engine);
  std::string link = "/k/" + server.code();
  RawConnection frozen(server.port, "GET", link + "/o/w/alerte-1/events?apercu=1&fige=1", page_headers(server));
  std::string body = frozen.read_all();
  EXPECT_NE(body.find("event: snapshot"), std::string::npos);
  EXPECT_EQ(body.find("event:", body.find("event: snapshot") + 1), std::string::npos);
  for (const std::string& id : std::vector<std::string>{"inconnu", "Majuscule", std::string(41, 'a')}) {
    RawConnection gone(server.port, "GET", link + "/o/w/" + id + "/events", page_headers(server));
    EXPECT_NE(gone.read_all().find("event: gone\ndata: {}\nretry:2000\n\n"), std::string::npos) << id;
  }
  // Pages whose stores the server does not hold answer "Introuvable." and take no slot.
  auto screen = testing::http_get(server, link + "/o/w/ecran-0a1b2c3d/events");
  EXPECT_EQ(screen.status, 404);
  EXPECT_EQ(screen.body, "Introuvable.");
}

TEST(EventStreams, RefusesTheStreamBeyondTheLimitUntilOneCloses) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  TestServer server(engine);
  std::string target = "/k/" + server.code() + "/o/w/alerte-1/events";
  std::vector<std::unique_ptr<RawConnection>> open;
  for (std::size_t i = 0; i < StreamHub::kMaxOpenStreams; ++i) {
    open.push_back(std::make_unique<RawConnection>(server.port, "GET", target, page_headers(server)));
    ASSERT_TRUE(open.back()->read_until("event: snapshot")) << i;
  }
  EXPECT_EQ(server.context.streams->open_streams(), 128u);
  auto refused = testing::http_get(server, target);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "Trop de sources overlay ouvertes.");
  open.front()->close();
  open.erase(open.begin());
  bool accepted = false;
  for (int i = 0; i < 100 && !accepted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    accepted = server.context.streams->open_streams() < 128;
  }
  ASSERT_TRUE(accepted);
  RawConnection again(server.port, "GET", target, page_headers(server));
  EXPECT_TRUE(again.read_until("event: snapshot"));
}

// A page that stays connected but stops reading held its stream for good (keep-alives never fill
// the send buffer, so no write ever waits), and 128 of them refused every new page. Such a stream
// now ends once its page has read none of the data waiting for it for the stall time; a page that
// reads keeps its stream.
TEST(EventStreams, APageThatStopsReadingLosesItsStreamAndItsSlot) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  StreamTimings timings;
  timings.keep_alive = std::chrono::milliseconds(50);
  timings.stall = std::chrono::milliseconds(1000);
  TestServer server(engine, timings);
  std::string target = "/k/" + server.code() + "/o/w/alerte-1/events";
  std::vector<std::unique_ptr<RawConnection>> frozen;
  for (std::size_t i = 0; i + 1 < StreamHub::kMaxOpenStreams; ++i) {
    frozen.push_back(std::make_unique<RawConnection>(server.port, "GET", target, page_headers(server)));
  }
  RawConnection reading(server.port, "GET", target, page_headers(server));
  ASSERT_TRUE(reading.read_until("event: snapshot"));
  ASSERT_TRUE(trovalen::testing::wait_until(
      [&] { return reading.read_next() && server.context.streams->open_streams() == 1; }, std::chrono::seconds(30)))
      << server.context.streams->open_streams() << " streams open";
  // The frozen pages' connections are closed; the reading page still gets its keep-alives, and a
  // new page gets a stream.
  EXPECT_NE(frozen.front()->read_all().find("event: snapshot"), std::string::npos);
  std::size_t before = reading.received().size();
  ASSERT_TRUE(reading.read_until("event: hb"));
  while (reading.received().size() == before) ASSERT_TRUE(reading.read_next());
  RawConnection next(server.port, "GET", target, page_headers(server));
  EXPECT_TRUE(next.read_until("event: snapshot"));
}

// Events written straight onto the connections by the fan-out, and their rests left to each
// page's writer when a socket's buffer is full: every page, whether it reads at once or only
// after all the changes, gets whole events, in order, up to the last.
TEST(EventStreams, PagesReadingAtOnceOrLateGetWholeEventsInOrder) {
  auto engine = std::make_shared<ScriptedEngine>();
  const auto picture = [](int n) {
    return fmt::format(R"({{"n":{},"pad":"{}"}})", n, std::string(1'000'000, 'a' + n % 26));
  };
  engine->put("alerte-1", picture(0));
  StreamTimings timings;
  timings.pacing = std::chrono::milliseconds(0);
  timings.stall = std::chrono::seconds(60);
  TestServer server(engine, timings);
  const std::string target = "/k/" + server.code() + "/o/w/alerte-1/events";
  RawConnection prompt(server.port, "GET", target, page_headers(server));
  RawConnection late(server.port, "GET", target, page_headers(server));
  ASSERT_TRUE(prompt.read_until(picture(0)));
  constexpr int kChanges = 12;
  for (int n = 1; n <= kChanges; ++n) {
    engine->put("alerte-1", picture(n));
    engine->change();
    ASSERT_TRUE(prompt.read_until(picture(n)));
  }
  ASSERT_TRUE(late.read_until(picture(kChanges)));
  for (RawConnection* page : {&prompt, &late}) {
    const std::string& text = page->received();
    std::size_t at = text.find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos);
    at += 4;
    int last = -1;
    while (at < text.size()) {
      const std::string_view rest = std::string_view(text).substr(at);
      if (rest.starts_with("event: hb\n")) {
        at += encode_sse({"hb", "1"}).size();
        continue;
      }
      ASSERT_TRUE(rest.starts_with("event: snapshot\ndata: ")) << rest.substr(0, 80);
      const std::size_t end = rest.find("\n\n");
      ASSERT_NE(end, std::string_view::npos);
      std::string_view data = rest.substr(22, end - 22);
      if (data.ends_with("\nretry:2000")) data.remove_suffix(11);
      const int n = std::stoi(std::string(data.substr(5, data.find(',') - 5)));
      EXPECT_GT(n, last);
      EXPECT_EQ(data, picture(n));
      last = n;
      at += end + 2;
    }
    EXPECT_EQ(last, kChanges);
  }
}

// A page's WebSocket to `path`, through the link code and with the page's Origin.
void open_page_socket(websocket::stream<beast::tcp_stream>& socket, TestServer& server, const std::string& path) {
  beast::get_lowest_layer(socket).connect(
      boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.port));
  socket.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& request) { request.set(beast::http::field::origin, "http://" + server.host()); }));
  socket.handshake(server.host(), "/k/" + server.code() + path);
}

TEST(EventStreams, CarriesTheSameEventsOverTheWebSocketTwin) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"a":1})");
  StreamTimings timings;
  timings.keep_alive = std::chrono::milliseconds(200);
  TestServer server(engine, timings);
  boost::asio::io_context io;
  websocket::stream<beast::tcp_stream> socket(io);
  open_page_socket(socket, server, "/o/w/alerte-1/ws");
  beast::flat_buffer buffer;
  socket.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"data":"{\"a\":1}","event":"snapshot"})");
  buffer.clear();
  socket.write(boost::asio::buffer(std::string("ignored")));  // pages have nothing to say
  socket.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"data":"1","event":"hb"})");
  buffer.clear();
  engine->erase("alerte-1");
  engine->change();
  socket.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"data":"{}","event":"gone"})");
  buffer.clear();
  beast::error_code ec;
  socket.read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
}

// A WebSocket stream outlives the connection's wait for a request: that deadline, set while the
// request was read, cut every page's stream a minute after it opened, and each page came back
// two seconds later to draw itself whole again from a new snapshot.
TEST(EventStreams, AWebSocketStreamOutlivesTheWaitForARequest) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"a":1})");
  StreamTimings timings;
  timings.idle_connection = std::chrono::milliseconds(200);
  timings.keep_alive = std::chrono::milliseconds(100);
  TestServer server(engine, timings);
  boost::asio::io_context io;
  websocket::stream<beast::tcp_stream> socket(io);
  open_page_socket(socket, server, "/o/w/alerte-1/ws");
  beast::flat_buffer buffer;
  socket.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"data":"{\"a\":1}","event":"snapshot"})");
  // Five times the wait for a request, the page silent all along: heartbeats on the same stream.
  const auto until = std::chrono::steady_clock::now() + 5 * timings.idle_connection;
  while (std::chrono::steady_clock::now() < until) {
    buffer.clear();
    beast::error_code ec;
    socket.read(buffer, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"data":"1","event":"hb"})");
  }
  EXPECT_EQ(server.context.streams->open_streams(), 1u);
  // A connection that sends nothing is still closed after that wait.
  boost::asio::ip::tcp::socket idle(io);
  idle.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.port));
  timeval limit{5, 0};
  ::setsockopt(idle.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::array<char, 16> byte{};
  beast::error_code ec;
  idle.read_some(boost::asio::buffer(byte), ec);
  EXPECT_EQ(ec, boost::asio::error::eof) << ec.message();
}

TEST(EventStreams, ANewLinkCodeEndsTheStreamsOpenedWithTheOldOne) {
  auto engine = std::make_shared<ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  TestServer server(engine);
  std::string old_code = server.code();
  RawConnection stream(server.port, "GET", "/k/" + old_code + "/o/w/alerte-1/events", page_headers(server));
  ASSERT_TRUE(stream.read_until("event: snapshot"));
  ASSERT_TRUE(server.context.link_code->renew());
  server.context.streams->end_all();
  stream.read_all();  // ends instead of waiting for heartbeats
  auto refused = testing::http_get(server, "/k/" + old_code + "/o/w/alerte-1/events");
  EXPECT_EQ(refused.status, 404);
}

}  // namespace
}  // namespace trovalen::overlay
