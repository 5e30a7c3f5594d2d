// The overlay server's connections against real loopback sockets: a local program that holds
// thousands of idle connections, or that uses up the process's descriptors, must not stop the
// pages from loading nor make the accept loop spin.
#include "overlay/server.h"

#include "fakes/wait_until.h"
#include "overlay/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::overlay {
namespace {

using testing::TestServer;
using trovalen::testing::wait_until;

// A plain descriptor, closed with its holder.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A connection to the server that sends nothing: one descriptor, no event loop of its own. None
// when the process has no descriptor left.
std::unique_ptr<Descriptor> idle_connection(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto held = std::make_unique<Descriptor>(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return nullptr;
  return held;
}

// What arrives on the connection until the server closes it (at most about 5 s).
std::string read_to_end(int fd) {
  std::string received;
  char piece[4096];
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 5000) <= 0) break;
    auto got = ::recv(fd, piece, sizeof piece, 0);
    if (got <= 0) break;
    received.append(piece, static_cast<std::size_t>(got));
  }
  return received;
}

// Whether the server closed the connection (waits up to about 5 s for it).
bool closed_by_server(int fd) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, 5000) <= 0) return false;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

bool still_open(int fd) {
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The process's descriptor limit lowered for the test, put back afterwards.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// About 8,100 idle loopback connections used every descriptor and no page loaded any more: past
// the cap, the connections idle longest make room, and pages go on loading.
TEST(OverlayConnections, IdleConnectionsPastTheCapLeavePagesLoading) {
  TestServer server(std::shared_ptr<OverlayEngine>{}, StreamTimings{}, ConnectionSettings{.max_open = 16});
  const auto& table = *server.context.connections;
  std::vector<std::unique_ptr<Descriptor>> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(idle_connection(server.port));
    ASSERT_TRUE(held.back()) << i;
  }
  ASSERT_TRUE(wait_until([&] { return table.counts().admitted == 100 && table.counts().open <= 16; }));
  EXPECT_EQ(table.counts().evicted, 84u);
  EXPECT_TRUE(closed_by_server(held.front()->get())) << "the oldest went first";
  EXPECT_TRUE(still_open(held.back()->get())) << "the newest stays";

  auto ping = testing::http_get(server, "/o/ping");
  EXPECT_EQ(ping.status, 200);
  auto page = testing::http_get(server, "/k/" + server.code() + "/o/top/gifteur");
  EXPECT_EQ(page.status, 200);
  EXPECT_LE(table.counts().open, 16u);
  EXPECT_EQ(table.counts().accept_pauses, 0u) << "the cap keeps the process clear of running out";
}

// A connection being answered is never the one closed to make room: at the cap with every
// connection busy, the new one is turned away instead.
TEST(OverlayConnections, BusyConnectionsAreKeptAndTheNewOneTurnedAway) {
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  TestServer server(engine, {}, ConnectionSettings{.max_open = 2});
  std::string stream = "/k/" + server.code() + "/o/w/alerte-1/events";
  testing::HeaderList host{{"Host", server.host()}};
  testing::RawConnection first(server.port, "GET", stream, host);
  testing::RawConnection second(server.port, "GET", stream, host);
  ASSERT_TRUE(first.read_until("event: snapshot"));
  ASSERT_TRUE(second.read_until("event: snapshot"));
  auto refused = idle_connection(server.port);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(closed_by_server(refused->get()));
  EXPECT_EQ(server.context.connections->counts().turned_away, 1u);
  EXPECT_EQ(server.context.connections->counts().evicted, 0u);
  EXPECT_EQ(server.context.streams->open_streams(), 2u);
}

// The type checks of the undefined-behaviour sanitizer read memory through a pipe the first time
// they meet a type: in a process out of descriptors they fail, whatever the code under test does.
extern "C" void __ubsan_handle_dynamic_type_cache_miss(void*, void*, void*) __attribute__((weak));
bool type_checks_need_descriptors() { return &__ubsan_handle_dynamic_type_cache_miss != nullptr; }

// One request on a connection held open, the answer read until the server closes it.
std::string ask(const Descriptor& connection, const std::string& host, std::string_view target) {
  std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n", target, host);
  if (::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return {};
  }
  return read_to_end(connection.get());
}

// Sends all of `bytes` (the server reads as it goes).
bool send_all(const Descriptor& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A request target of about 70,000 bytes got no answer at all (the connection just closed): a
// head over the server's bound is answered 414 for its target, 431 for its header fields, and the
// server goes on serving.
TEST(OverlayConnections, RegressionAnOversizedRequestHeadIsAnsweredAndTheServerGoesOn) {
  TestServer server(std::shared_ptr<OverlayEngine>{}, StreamTimings{}, ConnectionSettings{});
  const std::string host = "Host: " + server.host() + "\r\n";
  std::string many_fields;
  for (int i = 0; i < 400; ++i) many_fields += fmt::format("X-Champ-{}: {}\r\n", i, std::string(60, 'v'));
  const struct {
    const char* name;
    std::string request;
    std::string_view status;
  } cases[] = {
      {"a 70,000-byte target", "GET /o/" + std::string(70'000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 414 "},
      {"a target just over the bound", "GET /o/" + std::string(16 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 414 "},
      {"header fields over the bound", "GET /o/ping HTTP/1.1\r\n" + host + many_fields + "\r\n", "HTTP/1.1 431 "},
  };
  for (const auto& c : cases) {
    auto connection = idle_connection(server.port);
    ASSERT_TRUE(connection) << c.name;
    ASSERT_TRUE(send_all(*connection, c.request)) << c.name;
    const std::string answer = read_to_end(connection->get());
    EXPECT_TRUE(answer.starts_with(c.status)) << c.name << ": " << answer.substr(0, 80);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
    EXPECT_EQ(testing::http_get(server, "/o/ping").status, 200) << c.name;
  }
  // A long target within the bound is an ordinary request.
  auto connection = idle_connection(server.port);
  ASSERT_TRUE(connection);
  EXPECT_TRUE(ask(*connection, server.host(), "/o/ping?x=" + std::string(8'000, 'a')).starts_with("HTTP/1.1 200"));
}

// One header field longer than the bound (a large cookie) was answered 414 « Adresse demandée trop
// longue. »: it is a header field too long, 431, however the head reaches the server.
TEST(OverlayConnections, RegressionOneHeaderFieldOverTheBoundIsAnswered431) {
  TestServer server(std::shared_ptr<OverlayEngine>{}, StreamTimings{}, ConnectionSettings{});
  const std::string host = "Host: " + server.host() + "\r\n";
  const std::string cookie = "Cookie: session=" + std::string(20'000, 'c') + "\r\n";
  std::string few_fields;
  for (int i = 0; i < 10; ++i) few_fields += fmt::format("X-Champ-{}: {}\r\n", i, std::string(60, 'v'));
  const struct {
    const char* name;
    std::string request;
    std::size_t piece;  // bytes per send (0: all at once)
  } cases[] = {
      {"a cookie over the bound", "GET /o/ping HTTP/1.1\r\n" + host + cookie + "\r\n", 0},
      {"a cookie over the bound after other fields", "GET /o/ping HTTP/1.1\r\n" + host + few_fields + cookie + "\r\n",
       0},
      {"a cookie over the bound sent in small pieces", "GET /o/ping HTTP/1.1\r\n" + host + cookie + "\r\n", 100},
      {"a field name over the bound", "GET /o/ping HTTP/1.1\r\n" + host + std::string(20'000, 'X') + ": 1\r\n\r\n", 0},
  };
  for (const auto& c : cases) {
    auto connection = idle_connection(server.port);
    ASSERT_TRUE(connection) << c.name;
    const std::string_view request = c.request;
    const std::size_t piece = c.piece == 0 ? request.size() : c.piece;
    for (std::size_t at = 0; at < request.size(); at += piece) {
      ASSERT_TRUE(send_all(*connection, request.substr(at, piece))) << c.name;
    }
    const std::string answer = read_to_end(connection->get());
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << c.name << ": " << answer.substr(0, 80);
    EXPECT_TRUE(answer.ends_with("En-têtes de la demande trop longs.")) << c.name;
    EXPECT_EQ(testing::http_get(server, "/o/ping").status, 200) << c.name;
  }
}

// Out of descriptors, a connection waiting in the backlog made every accept fail at once (15,000
// failed accepts in 4 s, a whole core): each failure now closes the connection idle longest and
// pauses accepting; the waiting connection is answered once accepting works again.
TEST(OverlayConnections, OutOfDescriptorsTheAcceptLoopPausesAndMakesRoom) {
  TestServer server(std::shared_ptr<OverlayEngine>{}, StreamTimings{},
                    ConnectionSettings{.max_open = 100'000, .accept_pause = std::chrono::milliseconds(100)});
  auto& table = *server.context.connections;
  std::vector<std::unique_ptr<Descriptor>> held;
  for (int i = 0; i < 5; ++i) held.push_back(idle_connection(server.port));
  ASSERT_TRUE(wait_until([&] { return table.counts().open == 5; }));

  table.set_out_of_descriptors_for_testing(true);
  auto client = idle_connection(server.port);
  ASSERT_TRUE(client);
  ASSERT_TRUE(wait_until([&] { return table.counts().accept_pauses >= 3; }));
  auto counts = table.counts();
  // Every failed attempt was followed by a pause: a loop that retried at once would count
  // thousands of attempts by now.
  EXPECT_LE(counts.accept_attempts, counts.admitted + counts.accept_pauses + 1);
  EXPECT_GE(counts.evicted, 3u);
  EXPECT_TRUE(closed_by_server(held.front()->get())) << "the connection idle longest made room";

  table.set_out_of_descriptors_for_testing(false);
  EXPECT_TRUE(ask(*client, server.host(), "/o/ping").starts_with("HTTP/1.1 200"));
}

// The same with the process really out of descriptors (the test holds the last ones).
TEST(OverlayConnections, WithEveryDescriptorUsedAWaitingPageIsStillAnswered) {
  if (type_checks_need_descriptors()) GTEST_SKIP() << "the sanitizer's type checks need descriptors";
  TestServer server(std::shared_ptr<OverlayEngine>{}, StreamTimings{},
                    ConnectionSettings{.max_open = 100'000, .accept_pause = std::chrono::milliseconds(100)});
  const auto& table = *server.context.connections;
  std::vector<std::unique_ptr<Descriptor>> held;
  for (int i = 0; i < 20; ++i) held.push_back(idle_connection(server.port));
  ASSERT_TRUE(wait_until([&] { return table.counts().open == 20; }));

  DescriptorLimit limit(open_descriptors() + 32);
  std::vector<std::unique_ptr<Descriptor>> filler;
  for (;;) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    filler.push_back(std::make_unique<Descriptor>(fd));
  }
  ASSERT_EQ(errno, EMFILE);
  // One descriptor for the client: none is left for the server to accept it with.
  filler.pop_back();
  auto client = idle_connection(server.port);
  ASSERT_TRUE(client);
  ASSERT_TRUE(wait_until([&] { return table.counts().admitted == 21; }));
  auto counts = table.counts();
  EXPECT_GE(counts.accept_pauses, 1u);
  EXPECT_LE(counts.accept_attempts, counts.admitted + counts.accept_pauses + 1);
  EXPECT_TRUE(closed_by_server(held.front()->get()));
  EXPECT_TRUE(ask(*client, server.host(), "/o/ping").starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace trovalen::overlay
