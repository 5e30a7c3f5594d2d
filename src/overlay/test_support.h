// Test helpers of the overlay module: a real overlay server on an ephemeral port of 127.0.0.1,
// a plain HTTP client that reads answers and streams byte for byte, and a scripted engine.
#pragma once

#include "async/runtime.h"
#include "base/clock.h"
#include "base/text.h"
#include "overlay/instance_stream.h"
#include "overlay/link_code.h"
#include "overlay/router.h"
#include "overlay/status.h"
#include "overlay/view_reports.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trovalen::overlay::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// An engine whose instances and snapshots the test sets.
class ScriptedEngine final : public OverlayEngine {
 public:
  void put(const std::string& id, std::string snapshot, std::string kind = "alerts") {
    std::lock_guard lock(mutex_);
    instances_[id] = {std::move(kind), std::move(snapshot)};
  }
  void erase(const std::string& id) {
    std::lock_guard lock(mutex_);
    instances_.erase(id);
  }
  void change() { overlay_.notify(); }
  std::size_t runs() const { return runs_.load(); }

  std::optional<InstancePage> find_instance(std::string_view page_id, bool) override {
    std::lock_guard lock(mutex_);
    auto it = instances_.find(std::string(page_id));
    if (it == instances_.end()) return std::nullopt;
    return InstancePage{it->first, it->second.first, 3};
  }
  EngineOutput run(const std::string& id, PreviewMode) override {
    ++runs_;
    std::lock_guard lock(mutex_);
    auto it = instances_.find(id);
    if (it == instances_.end()) return EngineOutput{true, {}, {}};
    return EngineOutput{false, it->second.second, {}};
  }
  async::ChangeSignal overlay_changes() override { return overlay_; }
  async::ChangeSignal stats_changes() override { return stats_; }
  std::uint64_t now_ms() override { return 0; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> instances_;
  async::ChangeSignal overlay_;
  async::ChangeSignal stats_;
  std::atomic<std::size_t> runs_{0};
};

// A running overlay server on 127.0.0.1 and [::1], port chosen by the system.
class TestServer {
 public:
  // A server whose instance pages are drawn by `engine` (none: instance pages are blank).
  explicit TestServer(std::shared_ptr<OverlayEngine> engine = {}, StreamTimings timings = {},
                      ConnectionSettings connections = {})
      : TestServer(routes_with_engine(std::move(engine)), timings, connections) {}
  // A server over the routes that features registered.
  explicit TestServer(std::shared_ptr<RouteRegistry> routes, StreamTimings timings = {},
                      ConnectionSettings connections = {})
      : runtime_(async::RuntimeOptions{2, 2, {}}) {
    routes->freeze();
    context.routes = std::move(routes);
    context.link_code = std::make_shared<LinkCode>();
    context.streams = std::make_shared<StreamHub>(token);
    context.open_pages = std::make_shared<OpenPageRegistry>();
    context.refusals = std::make_shared<RefusalLog>();
    context.views = std::make_shared<ViewReports>();
    context.feeds = std::make_shared<InstanceFeeds>(token);
    context.connections = std::make_shared<ConnectionTable>(connections);
    context.clock = clock;
    context.origins = default_gate_origins();
    context.executor = runtime_.executor();
    context.blocking = runtime_.blocking_pool();
    context.run_id = server_run_id();
    context.timings = timings;
    status = std::make_shared<OverlayStatusSlot>();
    std::promise<std::uint16_t> bound;
    auto on_bound = [&bound](std::uint16_t port) { bound.set_value(port); };
    runtime_.spawn(overlay_server_task(0, context, status, token, {}, on_bound));
    auto ready = bound.get_future();
    if (ready.wait_for(std::chrono::seconds(10)) != std::future_status::ready) throw std::runtime_error("no server");
    port = ready.get();
  }
  ~TestServer() {
    token.cancel();
    runtime_.stop_and_join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  static std::shared_ptr<RouteRegistry> routes_with_engine(std::shared_ptr<OverlayEngine> engine) {
    auto routes = std::make_shared<RouteRegistry>();
    if (engine) routes->set_engine(std::move(engine));
    return routes;
  }

  std::string code() { return context.link_code->load(); }
  std::string host() const { return fmt::format("127.0.0.1:{}", port); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  async::CancellationToken token;
  PageContext context;
  std::shared_ptr<OverlayStatusSlot> status;
  std::uint16_t port = 0;

 private:
  async::Runtime runtime_;
};

struct RawResponse {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;

  // The value of a header (first one, name compared without regard to case).
  std::optional<std::string> header(std::string_view name) const {
    const std::string lower_head = ascii_lower(head);
    const std::string key = "\r\n" + ascii_lower(name) + ":";
    auto at = lower_head.find(key);
    if (at == std::string::npos) return std::nullopt;
    auto start = at + key.size();
    auto end = head.find("\r\n", start);
    std::string value = head.substr(start, end - start);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// An open connection that sent one request and reads its answer piece by piece.
class RawConnection {
 public:
  RawConnection(std::uint16_t port, std::string_view method, std::string_view target, const HeaderList& headers,
                std::string_view address = "127.0.0.1")
      : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address(std::string(address)), port));
    timeval limit{5, 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request = fmt::format("{} {} HTTP/1.1\r\n", method, target);
    for (const auto& [name, value] : headers) request += fmt::format("{}: {}\r\n", name, value);
    request += "\r\n";
    asio::write(socket_, asio::buffer(request));
  }

  // Reads until `text` appears in what was received (false on close or after about 5 s).
  bool read_until(std::string_view text) {
    while (received_.find(text) == std::string::npos) {
      if (!read_some()) return false;
    }
    return true;
  }
  // Reads what arrives next (false on close or after about 5 s without anything).
  bool read_next() { return read_some(); }
  // Reads until the server closes the connection.
  std::string read_all() {
    while (read_some()) {
    }
    return received_;
  }
  const std::string& received() const { return received_; }
  // The socket, for a reader that waits on many pages at once.
  int native_handle() { return socket_.native_handle(); }
  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  // Through the socket itself: the receive limit set on it (5 s) ends a wait for nothing, where
  // asio's own read waits again, without a limit, for a socket that timed out.
  bool read_some() {
    std::array<char, 4096> piece{};
    ssize_t got = 0;
    do {
      got = ::recv(socket_.native_handle(), piece.data(), piece.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    received_.append(piece.data(), static_cast<std::size_t>(got));
    return true;
  }

  asio::io_context io_;
  tcp::socket socket_;
  std::string received_;
};

// One request with "Connection: close", the answer read whole.
inline RawResponse http_request(std::uint16_t port, std::string_view method, std::string_view target,
                                HeaderList headers) {
  headers.emplace_back("Connection", "close");
  RawConnection connection(port, method, target, headers);
  std::string all = connection.read_all();
  RawResponse response;
  auto end = all.find("\r\n\r\n");
  response.head = all.substr(0, end);
  response.body = end == std::string::npos ? std::string() : all.substr(end + 4);
  if (response.head.size() > 12) response.status = std::stoi(response.head.substr(9, 3));
  return response;
}

// A GET with the Host of the server (and more headers).
inline RawResponse http_get(const TestServer& server, std::string_view target, HeaderList headers = {}) {
  headers.insert(headers.begin(), {"Host", server.host()});
  return http_request(server.port, "GET", target, std::move(headers));
}

}  // namespace trovalen::overlay::testing
