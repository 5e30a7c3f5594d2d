// The game bridges over loopback: RCON commands per second on one kept connection (the command
// client of custom games and the Minecraft link), and the latency of one web-hook action from
// dispatch to the mod's answer (direct delivery, one fresh connection per request, as shipped).
// The peers are small servers of this program on 127.0.0.1, each on its own thread.
#include "async/runtime.h"
#include "bridges/rcon_client.h"
#include "bridges/webhook.h"
#include "catalog/reading.h"

#include <benchmark/benchmark.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <thread>

namespace trovalen::bridges {
namespace bridges_bench {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string le32(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

// Accepts connections one after another and serves each with `serve` until it ends.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<void(tcp::socket&)> serve) : serve_(std::move(serve)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec || stop_) return;
        serve_(socket);
      }
    });
  }
  ~LoopbackPeer() {
    stop_ = true;
    boost::system::error_code ec;
    tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_{io_, {asio::ip::address_v4::loopback(), 0}};
  std::function<void(tcp::socket&)> serve_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void serve_rcon(tcp::socket& socket) {
  boost::system::error_code ec;
  while (true) {
    std::array<unsigned char, 4> size{};
    asio::read(socket, asio::buffer(size), ec);
    if (ec) return;
    std::int32_t n = size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24;
    std::string body(static_cast<std::size_t>(n), '\0');
    asio::read(socket, asio::buffer(body), ec);
    if (ec) return;
    std::int32_t id = static_cast<unsigned char>(body[0]) | static_cast<unsigned char>(body[1]) << 8;
    std::int32_t type = static_cast<unsigned char>(body[4]);
    std::string reply = type == 3 ? le32(10) + le32(id) + le32(2) + std::string(2, '\0')
                                  : le32(12) + le32(id) + le32(0) + "ok" + std::string(2, '\0');
    asio::write(socket, asio::buffer(reply), ec);
    if (ec) return;
  }
}

void serve_http(tcp::socket& socket) {
  boost::system::error_code ec;
  std::string request;
  std::array<char, 2048> chunk{};
  while (request.find("\r\n\r\n") == std::string::npos) {
    std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    if (ec) return;
    request.append(chunk.data(), n);
  }
  asio::write(socket, asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")), ec);
}

void BM_RconCommandsPerSecond(benchmark::State& state) {
  LoopbackPeer server(serve_rcon);
  async::Runtime runtime;
  auto client = new_rcon_client("RCON", "127.0.0.1", server.port(), "pw");
  constexpr int kBatch = 100;
  auto batch = [](std::shared_ptr<RconClient> c) -> asio::awaitable<int> {
    int ok = 0;
    for (int i = 0; i < kBatch; ++i) ok += (co_await c->send("say bench")).has_value() ? 1 : 0;
    co_return ok;
  };
  for (auto _ : state) {
    if (runtime.run_blocking(batch(client)) != kBatch) state.SkipWithError("a command failed");
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RconCommandsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebhookDispatchLatency(benchmark::State& state) {
  LoopbackPeer mod(serve_http);
  async::Runtime runtime;
  std::string base = fmt::format("http://localhost:{}", mod.port());
  auto catalog = catalog::parse_game_catalog_text(fmt::format(
      R"({{"game": "bench", "label": "B", "transport": "webhook", "endpoint": {{"base_url": "{}"}},
          "actions": [{{"id": "poke", "label": "P", "category": "c", "request": {{"path": "/poke/{{pseudo}}"}}}}]}})",
      base));
  auto bridge = webhook_transport_from_catalog(catalog.value(), base).value();
  BridgeCall call;
  call.action_id = "poke";
  call.dispatch_id = "bench";
  call.event_context.source = "gift";
  call.event_context.nick = "Zoé";
  auto one = [](std::shared_ptr<WebhookBridge> b, BridgeCall c) -> asio::awaitable<DispatchOutcome> {
    co_return co_await b->dispatch(c);
  };
  for (auto _ : state) {
    if (!runtime.run_blocking(one(bridge, call)).ok) state.SkipWithError("the mod refused");
  }
}
BENCHMARK(BM_WebhookDispatchLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace bridges_bench
}  // namespace trovalen::bridges
