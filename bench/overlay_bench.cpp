// The overlay server under load: a browser source's page load (the page, its script and style,
// the ping) through real loopback sockets, in page loads and requests per second, and the same
// requests through the request gate and the routes alone (no socket, no HTTP parsing: the
// router's own share of the cost, not a page load); and the time from a
// change of the overlay state to the new snapshot frame read by every open page, with 1, 16 and
// 128 streams open (p50 and p99 in microseconds; the target is a p99 under 2 ms at 128), and how
// many engine runs one change costs; and the same path with the real engine behind it, the 100
// overlays at their bounds and 128 pages open while a live is replayed in real time.
#include "bench_mode.h"
#include "overlay/router.h"
#include "overlay/test_support.h"
#include "overlay_engine/engine.h"
#include "overlay_engine_fixture.h"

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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// The pages' side of the latency figures: a few threads, each waiting with epoll on its share of
// the page sockets and handing what each page received to `scan`, which notes the latencies it
// finds. One thread reading 128 sockets in turn would measure itself: the last page would wait for
// the 127 reads before it.
class SocketReaders {
 public:
  // Looks at what page `page` (its index in the sockets) received so far, erasing what it used,
  // and adds the latencies it finds to `latencies_us`. Each page is always scanned by one thread.
  using Scan = std::function<void(std::size_t page, std::string& received, std::vector<double>& latencies_us)>;

  SocketReaders(const std::vector<int>& sockets, std::size_t threads, Scan scan) : scan_(std::move(scan)) {
    threads = std::max<std::size_t>(1, std::min(threads, sockets.size()));
    readers_.resize(threads);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      ::fcntl(sockets[i], F_SETFL, ::fcntl(sockets[i], F_GETFL) | O_NONBLOCK);
      readers_[i % threads].pages.push_back(Page{sockets[i], i, {}});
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
  ~SocketReaders() { stop(); }
  SocketReaders(const SocketReaders&) = delete;
  SocketReaders& operator=(const SocketReaders&) = delete;

  // Ends the reading threads (before the latencies are read for good).
  void stop() {
    if (stop_.exchange(true)) return;
    for (auto& reader : readers_) {
      reader.thread.join();
      ::close(reader.epoll);
    }
  }
  std::vector<double> latencies_us() const {
    std::vector<double> all;
    for (const auto& reader : readers_) all.insert(all.end(), reader.latencies_us.begin(), reader.latencies_us.end());
    return all;
  }

 private:
  struct Page {
    int socket = -1;
    std::size_t index = 0;
    std::string received;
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
        scan_(page.index, page.received, reader.latencies_us);
      }
    }
  }

  Scan scan_;
  std::vector<Reader> readers_;
  std::atomic<bool> stop_{false};
};

// Rounds of one change each: every page is to read the round's marker.
class PageReaders {
 public:
  PageReaders(const std::vector<int>& sockets, std::size_t threads)
      : total_(sockets.size()),
        page_rounds_(sockets.size(), 0),
        sockets_(sockets, threads, [this](std::size_t page, std::string& received, std::vector<double>& latencies_us) {
          scan(page, received, latencies_us);
        }) {}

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
  std::vector<double> latencies_us() const { return sockets_.latencies_us(); }

 private:
  void scan(std::size_t page, std::string& received, std::vector<double>& latencies_us) {
    std::uint64_t round = round_.load(std::memory_order_acquire);
    if (page_rounds_[page] == round) return;
    auto at = received.find(marker_);
    if (at == std::string::npos) return;
    latencies_us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_).count());
    received.erase(0, at + marker_.size());
    page_rounds_[page] = round;
    if (done_.fetch_add(1) + 1 == total_) {
      std::lock_guard lock(mutex_);
      all_read_.notify_one();
    }
  }

  std::size_t total_;
  std::vector<std::uint64_t> page_rounds_;  // the last round whose marker each page read
  std::string marker_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<std::uint64_t> round_{0};
  std::atomic<std::size_t> done_{0};
  std::mutex mutex_;
  std::condition_variable all_read_;
  SocketReaders sockets_;  // last: its threads stop before the members they use go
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

namespace fx = trovalen::bench::engine_fixture;

// The events a live sends in `length_ms`: 50 likes a second, 5 chat lines a second (each with its
// own marker, "mk<n>z", that the chat overlays show), and a gift combo of five parts a second,
// the fifth ending the streak.
struct ReplayEvent {
  std::uint64_t at_ms = 0;
  ZezaEvent event;
  std::optional<std::size_t> marker;
};

std::vector<ReplayEvent> replay_events(std::uint64_t length_ms) {
  std::vector<ReplayEvent> events;
  std::uint64_t like_total = 0;
  std::size_t markers = 0;
  std::size_t viewer = 0;
  for (std::uint64_t at = 0; at < length_ms; at += 20) {
    like_total += 3;
    events.push_back({at, fx::mix_event(ZezaEventKind::Like{3, like_total}, ++viewer % fx::kViewers), std::nullopt});
    if (at % 200 == 0) {
      const std::size_t marker = markers++;
      events.push_back({at + 10,
                        fx::mix_event(ZezaEventKind::Chat{fmt::format("gg mk{}z", marker)}, ++viewer % fx::kViewers),
                        marker});
    }
    if (at % 200 == 100) {
      const auto part = static_cast<std::uint32_t>(at / 200 % 5 + 1);
      ZezaEventKind::Gift gift{.gift_id = fx::kRedGift,
                               .gift_name = "Rose",
                               .count = part,
                               .diamonds = 1,
                               .streak_finished = part == 5,
                               .streakable = true};
      events.push_back({at + 5, fx::mix_event(std::move(gift), 7 + at / 1000), std::nullopt});
    }
  }
  return events;
}

// The pages' side of the replay: the first time each page shows each chat marker, timed from the
// moment its event went to the consumer.
class MarkerReaders {
 public:
  MarkerReaders(const std::vector<int>& sockets, std::size_t markers)
      : applied_ns_(markers),
        shown_(sockets.size(), std::vector<char>(markers, 0)),
        sockets_(sockets, 4, [this](std::size_t page, std::string& received, std::vector<double>& latencies_us) {
          scan(page, received, latencies_us);
        }) {}

  void applied(std::size_t marker) { applied_ns_[marker].store(now_ns(), std::memory_order_release); }
  std::vector<double> latencies_us() {
    sockets_.stop();
    return sockets_.latencies_us();
  }

 private:
  static std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void scan(std::size_t page, std::string& received, std::vector<double>& latencies_us) {
    const std::int64_t now = now_ns();
    std::size_t at = 0;
    while ((at = received.find("mk", at)) != std::string::npos) {
      at += 2;
      std::size_t marker = 0;
      std::size_t end = at;
      while (end < received.size() && received[end] >= '0' && received[end] <= '9')
        marker = marker * 10 + static_cast<std::size_t>(received[end++] - '0');
      if (end == received.size()) break;  // the rest comes with the next read
      if (end == at || received[end] != 'z' || marker >= applied_ns_.size() || shown_[page][marker]) continue;
      const std::int64_t applied = applied_ns_[marker].load(std::memory_order_acquire);
      if (applied == 0) continue;
      shown_[page][marker] = 1;
      latencies_us.push_back(static_cast<double>(now - applied) / 1000.0);
    }
    // What is left may hold the start of a marker.
    if (received.size() > 32) received.erase(0, received.size() - 32);
  }

  std::vector<std::atomic<std::int64_t>> applied_ns_;  // when each marker's chat line went in
  std::vector<std::vector<char>> shown_;               // by page, the markers it showed
  SocketReaders sockets_;                              // last: its threads stop before the rest goes
};

// Puts the 99th percentile of `values` in its place and answers its index.
std::size_t percentile_99(std::vector<double>& values) {
  const std::size_t at = values.size() * 99 / 100;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return at;
}

// The real engine behind the server: the 100 overlays at their bounds (logs, tallies, queues and
// boards full), 128 pages open on them (every overlay once, the rest on the chat overlays; server-
// sent events and WebSockets in turn), and a live replayed in real time. Reported: the time from a
// chat line going to the consumer to each chat page reading the snapshot that shows it, pacing
// included (target p99 under 150 ms); the time the consumer waits for the live-data lock before
// each event while the engine reads it (target p99 under 1 ms); the snapshot's bytes per kind.
void BM_EventToFrameEngine(benchmark::State& state) {
  const bool short_run = trovalen::bench::short_run();
  const std::size_t streams = short_run ? 16 : 128;
  const std::uint64_t length_ms = short_run ? 200 : 10'000;
  fx::BoundsFixture f;
  auto engine = std::make_shared<overlay_engine::Engine>(f.live.state, f.leaderboards);
  testing::TestServer server(engine);
  const overlay_store::InstanceList list = *f.live.state->instances();
  std::vector<std::string> chats;
  for (const auto& overlay : list) {
    if (overlay.kind() == fx::OverlayKind::chat) chats.push_back(overlay.id);
  }
  const std::string host = server.host();
  const std::string base = "/k/" + server.code() + "/o/w/";
  std::vector<std::unique_ptr<testing::RawConnection>> pages;
  std::vector<int> sockets;
  for (std::size_t i = 0; i < streams; ++i) {
    const std::string& id = i < list.size() ? list[i].id : chats[i % chats.size()];
    if (i % 2 == 0) {
      pages.push_back(std::make_unique<testing::RawConnection>(server.port, "GET", base + id + "/events",
                                                               testing::HeaderList{{"Host", host}}));
    } else {
      pages.push_back(std::make_unique<testing::RawConnection>(
          server.port, "GET", base + id + "/ws",
          testing::HeaderList{{"Host", host},
                              {"Origin", "http://" + host},
                              {"Upgrade", "websocket"},
                              {"Connection", "Upgrade"},
                              {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                              {"Sec-WebSocket-Version", "13"}}));
    }
    // A WebSocket frame carries the snapshot as a JSON string: its quotes are escaped.
    if (!pages.back()->read_until("kind")) {
      state.SkipWithError("a page did not receive its first snapshot");
      return;
    }
    sockets.push_back(pages.back()->native_handle());
  }
  const std::vector<ReplayEvent> replay = replay_events(length_ms);
  const std::size_t markers = static_cast<std::size_t>(
      std::count_if(replay.begin(), replay.end(), [](const ReplayEvent& event) { return event.marker.has_value(); }));
  std::vector<double> lock_waits_us;
  std::vector<double> latencies_us;
  for (auto _ : state) {
    MarkerReaders readers(sockets, markers);
    const std::uint64_t clock_start = f.live.clock->now_ms();
    const auto start = std::chrono::steady_clock::now();
    for (const ReplayEvent& event : replay) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(event.at_ms));
      f.live.clock->set(clock_start + event.at_ms);
      const auto before = std::chrono::steady_clock::now();
      f.live.state->live.with([](const fx::LiveData&) {});
      lock_waits_us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
      if (event.marker) readers.applied(*event.marker);
      overlays_on_zeza_event(*f.live.state, event.event, *f.live.clock);
    }
    // The last changes reach the pages within a pacing interval and an engine run.
    std::this_thread::sleep_for(std::chrono::milliseconds(short_run ? 200 : 400));
    latencies_us = readers.latencies_us();
  }
  // A short run under sanitizers may end before a page shows a line: it only checks the path runs.
  if (latencies_us.empty() && !short_run) {
    state.SkipWithError("no page showed a chat line");
    return;
  }
  if (!latencies_us.empty()) {
    state.counters["p99_ms"] = latencies_us[percentile_99(latencies_us)] / 1000.0;
    const auto middle = latencies_us.begin() + static_cast<std::ptrdiff_t>(latencies_us.size() / 2);
    std::nth_element(latencies_us.begin(), middle, latencies_us.end());
    state.counters["p50_ms"] = *middle / 1000.0;
  }
  state.counters["frames_timed"] = static_cast<double>(latencies_us.size());
  const std::size_t lock_p99_at = percentile_99(lock_waits_us);
  state.counters["lock_wait_p99_us"] = lock_waits_us[lock_p99_at];
  for (std::size_t k = 0; k < overlay_store::kKindCount; ++k) {
    const auto kind = static_cast<fx::OverlayKind>(k);
    const overlay::EngineOutput output = engine->run(f.overlay_of(kind), PreviewMode::none);
    state.counters["bytes_" + std::string(overlay_store::enum_name(kind))] =
        static_cast<double>(output.snapshot_json.size());
  }
}
BENCHMARK(BM_EventToFrameEngine)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace overlay_bench
