// The overlay server under load: a browser source's page load (the page, its script and style,
// the ping) through real loopback sockets, in page loads and requests per second, and the same
// requests through the request gate and the routes alone (no socket, no HTTP parsing: the
// router's own share of the cost, not a page load); and the time from a
// change of the overlay state to the new snapshot frame read by every open page, with 1, 16 and
// 128 streams open (p50 and p99 in microseconds; the target is a p99 under 2 ms at 128), and how
// many engine runs one change costs.
#include "overlay/router.h"
#include "overlay/test_support.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace overlay_bench {
namespace {

using namespace trovalen;
using namespace trovalen::overlay;

void BM_PageLoadThroughGate(benchmark::State& state) {
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  testing::TestServer server(engine);
  std::string code = server.code();
  std::vector<Request> load;
  for (std::string target : {"/k/" + code + "/o/w/alerte-1", std::string("/o/assets/widget.js"),
                             std::string("/o/assets/designs.css"), std::string("/o/ping")}) {
    Request request;
    request.method = "GET";
    request.target = target;
    request.headers.add("Host", server.host());
    request.headers.add("Referer", fmt::format("http://{}/k/{}/o/w/alerte-1", server.host(), code));
    request.headers.add("Sec-Fetch-Site", "same-origin");
    request.headers.add("User-Agent", "Mozilla/5.0 OBS/30.0");
    load.push_back(std::move(request));
  }
  for (auto _ : state) {
    for (const auto& request : load) {
      Routed routed = handle_request(request, server.port, server.context);
      benchmark::DoNotOptimize(routed.response.status);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * load.size()));
}
BENCHMARK(BM_PageLoadThroughGate);

// A browser source's client side: one keep-alive connection, requests sent one after the other,
// each answer read whole (by its Content-Length) before the next is sent.
class PageClient {
 public:
  explicit PageClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~PageClient() { ::close(fd_); }
  PageClient(const PageClient&) = delete;
  PageClient& operator=(const PageClient&) = delete;

  // The answer's status, or 0 when the connection failed.
  int get(const std::string& request) {
    if (!connected_ ||
        ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return 0;
    std::size_t head_end = std::string::npos;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return 0;
    }
    std::size_t length = 0;
    auto at = buffer_.find("Content-Length: ");
    if (at != std::string::npos && at < head_end) length = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
    int status = std::atoi(buffer_.c_str() + 9);
    while (buffer_.size() < head_end + 4 + length) {
      if (!fill()) return 0;
    }
    buffer_.erase(0, head_end + 4 + length);
    return status;
  }

 private:
  bool fill() {
    std::array<char, 65536> piece{};
    auto got = ::recv(fd_, piece.data(), piece.size(), 0);
    if (got <= 0) return false;
    buffer_.append(piece.data(), static_cast<std::size_t>(got));
    return true;
  }

  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

// Page loads through real loopback sockets: each iteration opens a connection and loads the page,
// its script and style and the ping over it, as a browser source does when it starts; Arg(1) keeps
// one connection for every load instead (a page reloaded on a kept-alive connection).
void BM_PageLoadThroughSockets(benchmark::State& state) {
  const bool reuse = state.range(0) != 0;
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"n":1})");
  testing::TestServer server(engine);
  std::string code = server.code();
  std::vector<std::string> load;
  for (std::string target : {"/k/" + code + "/o/w/alerte-1", std::string("/o/assets/widget.js"),
                             std::string("/o/assets/designs.css"), std::string("/o/ping")}) {
    load.push_back(
        fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nReferer: http://{}/k/{}/o/w/alerte-1\r\n"
                    "Sec-Fetch-Site: same-origin\r\nUser-Agent: Mozilla/5.0 OBS/30.0\r\n\r\n",
                    target, server.host(), server.host(), code));
  }
  std::unique_ptr<PageClient> kept;
  if (reuse) kept = std::make_unique<PageClient>(server.port);
  for (auto _ : state) {
    std::unique_ptr<PageClient> fresh;
    PageClient* client = kept.get();
    if (!client) {
      fresh = std::make_unique<PageClient>(server.port);
      client = fresh.get();
    }
    for (const auto& request : load) {
      if (client->get(request) != 200) {
        state.SkipWithError("a request of the page load failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * load.size()));
  state.counters["page_loads_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageLoadThroughSockets)->Arg(0)->Arg(1)->UseRealTime();

// The pages' side of the latency figure: a few threads, each waiting with epoll on its share of
// the page sockets and noting when each page has read the round's snapshot. One thread reading
// 128 sockets in turn would measure itself: the last page would wait for the 127 reads before it.
class PageReaders {
 public:
  PageReaders(const std::vector<int>& sockets, std::size_t threads) : total_(sockets.size()) {
    threads = std::max<std::size_t>(1, std::min(threads, sockets.size()));
    readers_.resize(threads);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      ::fcntl(sockets[i], F_SETFL, ::fcntl(sockets[i], F_GETFL) | O_NONBLOCK);
      readers_[i % threads].pages.push_back(Page{sockets[i], {}, 0});
    }
    for (auto& reader : readers_) {
      reader.epoll = ::epoll_create1(0);
      for (auto& page : reader.pages) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = &page;
        ::epoll_ctl(reader.epoll, EPOLL_CTL_ADD, page.socket, &event);
      }
      reader.thread = std::thread([this, &reader] { read_pages(reader); });
    }
  }
  ~PageReaders() {
    stop_ = true;
    for (auto& reader : readers_) {
      reader.thread.join();
      ::close(reader.epoll);
    }
  }
  PageReaders(const PageReaders&) = delete;
  PageReaders& operator=(const PageReaders&) = delete;

  // Opens a round: every page is to read `marker`, timed from `start`.
  void begin(std::string marker, std::chrono::steady_clock::time_point start) {
    marker_ = std::move(marker);
    start_ = start;
    done_ = 0;
    round_.fetch_add(1, std::memory_order_release);
  }
  // Waits until every page read the round's marker; false when one has not after 10 s.
  bool wait() {
    std::unique_lock lock(mutex_);
    return all_read_.wait_for(lock, std::chrono::seconds(10), [this] { return done_.load() == total_; });
  }
  std::vector<double> latencies_us() const {
    std::vector<double> all;
    for (const auto& reader : readers_) all.insert(all.end(), reader.latencies_us.begin(), reader.latencies_us.end());
    return all;
  }

 private:
  struct Page {
    int socket = -1;
    std::string received;
    std::uint64_t round = 0;  // the last round whose marker this page read
  };
  struct Reader {
    std::vector<Page> pages;
    int epoll = -1;
    std::thread thread;
    std::vector<double> latencies_us;
  };

  void read_pages(Reader& reader) {
    std::array<epoll_event, 64> ready{};
    std::array<char, 4096> piece{};
    while (!stop_) {
      int count = ::epoll_wait(reader.epoll, ready.data(), static_cast<int>(ready.size()), 20);
      for (int i = 0; i < count; ++i) {
        auto& page = *static_cast<Page*>(ready[static_cast<std::size_t>(i)].data.ptr);
        // One read per wake-up unless the piece came back full: a second read would only say
        // "nothing more" and double the client's cost.
        for (;;) {
          auto got = ::read(page.socket, piece.data(), piece.size());
          if (got <= 0) break;
          page.received.append(piece.data(), static_cast<std::size_t>(got));
          if (static_cast<std::size_t>(got) < piece.size()) break;
        }
        std::uint64_t round = round_.load(std::memory_order_acquire);
        if (page.round == round) continue;
        auto at = page.received.find(marker_);
        if (at == std::string::npos) continue;
        reader.latencies_us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_).count());
        page.received.erase(0, at + marker_.size());
        page.round = round;
        if (done_.fetch_add(1) + 1 == total_) {
          std::lock_guard lock(mutex_);
          all_read_.notify_one();
        }
      }
    }
  }

  std::size_t total_;
  std::vector<Reader> readers_;
  std::string marker_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<std::uint64_t> round_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable all_read_;
};

void BM_EventToFrame(benchmark::State& state) {
  const auto streams = static_cast<std::size_t>(state.range(0));
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"n":0})");
  StreamTimings timings;
  timings.pacing = std::chrono::milliseconds(0);  // the machinery alone, not the pacing interval
  testing::TestServer server(engine, timings);
  std::string target = "/k/" + server.code() + "/o/w/alerte-1/events";
  std::vector<std::unique_ptr<testing::RawConnection>> pages;
  std::vector<int> sockets;
  for (std::size_t i = 0; i < streams; ++i) {
    pages.push_back(std::make_unique<testing::RawConnection>(server.port, "GET", target,
                                                             testing::HeaderList{{"Host", server.host()}}));
    pages.back()->read_until("{\"n\":0}");
    sockets.push_back(pages.back()->native_handle());
  }
  PageReaders readers(sockets, 4);
  const std::size_t runs_before = engine->runs();
  int round = 0;
  for (auto _ : state) {
    ++round;
    std::string marker = fmt::format("{{\"n\":{}}}", round);
    auto start = std::chrono::steady_clock::now();
    readers.begin(marker, start);
    engine->put("alerte-1", marker);
    engine->change();
    if (!readers.wait()) {
      state.SkipWithError("a page did not receive the change");
      break;
    }
  }
  std::vector<double> latencies_us = readers.latencies_us();
  std::sort(latencies_us.begin(), latencies_us.end());
  if (!latencies_us.empty()) {
    state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
    state.counters["p99_us"] = latencies_us[std::min(latencies_us.size() - 1, latencies_us.size() * 99 / 100)];
  }
  state.counters["engine_runs_per_change"] =
      static_cast<double>(engine->runs() - runs_before) / static_cast<double>(std::max(round, 1));
}
BENCHMARK(BM_EventToFrame)->Arg(1)->Arg(16)->Arg(128)->UseRealTime();

}  // namespace
}  // namespace overlay_bench
