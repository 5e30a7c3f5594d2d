#include "overlay/diag.h"

#include "async/runtime.h"
#include "fakes/loopback_port.h"
#include "fakes/wait_until.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::overlay {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A server on 127.0.0.1 that accepts every connection, answers each request with the head of an
// event stream and then says nothing more, holding the connections open until it ends.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // What its peers sent it, and how many connected (counted once what one sent first is read).
  [[nodiscard]] std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  [[nodiscard]] int connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      held_.push_back(fd);
      char request[2048];
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, 1000) > 0) {
        const ssize_t got = ::recv(fd, request, sizeof request, 0);
        std::lock_guard lock(mutex_);
        if (got > 0) received_.append(request, static_cast<std::size_t>(got));
      }
      ++connections_;
      static constexpr char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
      (void)::send(fd, kHead, sizeof kHead - 1, MSG_NOSIGNAL);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

TEST(OverlayDiagnostics, APeerThatAnswersThenFallsSilentIsReportedAsATimeOut) {
  SilentServer server;
  async::Runtime runtime;
  DiagInputs inputs;
  inputs.status.addr = "127.0.0.1:" + std::to_string(server.port());
  inputs.status.base_url = "http://" + inputs.status.addr + "/k/code";
  inputs.resolve = [](std::string, std::uint16_t) -> asio::awaitable<std::optional<std::vector<std::string>>> {
    co_return std::nullopt;
  };
  inputs.timings = {.connect = 1000ms, .request = 1000ms, .stream = 1000ms, .resolve = 1000ms};
  OverlayDiagReport report = runtime.run_blocking(run_overlay_diag(std::move(inputs)));
  EXPECT_TRUE(report.port_open.ok);
  EXPECT_FALSE(report.ping.ok);
  EXPECT_EQ(report.ping.detail, "délai dépassé");
  EXPECT_EQ(report.page.detail, "délai dépassé");
  EXPECT_FALSE(report.stream.ok);
  EXPECT_EQ(report.stream.detail, "aucun snapshot en 1 s");
  EXPECT_GE(report.stream.ms, 1000u);
}

// Nobody listens on the port: the checks said so in the system's own English words
// (« Connection refused ») in the French diagnostic. Stopped (the port's check alone) or said to
// serve (every check): French words.
TEST(OverlayDiagnostics, ANobodyOnThePortIsSaidInFrench) {
  async::Runtime runtime;
  const std::uint16_t port = trovalen::testing::unused_loopback_port();
  for (const bool stopped : {true, false}) {
    DiagInputs inputs;
    inputs.status.addr = "127.0.0.1:" + std::to_string(port);
    inputs.status.base_url = "http://" + inputs.status.addr + "/k/" + std::string(40, 'c');
    if (stopped) inputs.status.error = "Serveur d'overlays arrêté";
    inputs.resolve = [](std::string, std::uint16_t) -> asio::awaitable<std::optional<std::vector<std::string>>> {
      co_return std::nullopt;
    };
    inputs.timings = {.connect = 1000ms, .request = 1000ms, .stream = 1000ms, .resolve = 1000ms};
    OverlayDiagReport report = runtime.run_blocking(run_overlay_diag(std::move(inputs)));
    EXPECT_FALSE(report.port_open.ok);
    EXPECT_EQ(report.port_open.detail, "connexion refusée : rien n'écoute sur ce port") << stopped;
    if (stopped) continue;
    for (const DiagProbe* probe : {&report.ping, &report.page, &report.stream}) {
      EXPECT_FALSE(probe->ok);
      EXPECT_EQ(probe->detail, "connexion refusée : rien n'écoute sur ce port");
    }
  }
}

// Another program holds the port, and the status says so: the diagnostic reports the port open
// (someone listens there) and asks that program nothing, so that the link code never reaches it.
TEST(OverlayDiagnostics, APortHeldByAnotherProgramIsAskedNothingWithTheLinkCode) {
  SilentServer holder;
  async::Runtime runtime;
  DiagInputs inputs;
  inputs.status.addr = "127.0.0.1:" + std::to_string(holder.port());
  inputs.status.base_url = "http://" + inputs.status.addr + "/k/" + std::string(40, 'c');
  inputs.status.error = "Port occupé";
  inputs.resolve = [](std::string, std::uint16_t) -> asio::awaitable<std::optional<std::vector<std::string>>> {
    co_return std::vector<std::string>{"127.0.0.1"};
  };
  inputs.timings = {.connect = 1000ms, .request = 1000ms, .stream = 1000ms, .resolve = 1000ms};
  OverlayDiagReport report = runtime.run_blocking(run_overlay_diag(std::move(inputs)));
  EXPECT_TRUE(report.port_open.ok);
  for (const DiagProbe* probe : {&report.ping, &report.page, &report.stream}) {
    EXPECT_FALSE(probe->ok);
    EXPECT_EQ(probe->detail, "non testé : le serveur d'overlays ne sert pas");
  }
  ASSERT_FALSE(report.links.empty());
  for (const auto& link : report.links) {
    ASSERT_TRUE(link.ping) << link.host;
    EXPECT_FALSE(link.ping->ok) << link.host;
  }
  // The port's check connects and closes at once: once that end is read, all it sent is known.
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return holder.connections() >= 1; }));
  EXPECT_EQ(holder.connections(), 1) << "the port's check only";
  EXPECT_EQ(holder.received(), "");
}

}  // namespace
}  // namespace trovalen::overlay
