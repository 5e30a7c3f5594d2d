// The TIK360 gift history import's discovery over a real widget socket:
// - BM_DiscoveryProbes64InFlight: the import asking about every gift id up to the bound, 64
//   questions in flight on one channel, against a local socket that answers each at once with no
//   donor (so the reading after it finds nothing); the figure is questions per second (reported,
//   no target: the discovery of 3,000,000 ids takes 3,000,000 divided by it seconds).
#include "async/runtime.h"
#include "base/clock.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "giftboards/boards.h"
#include "tik360/history_import.h"

#include <benchmark/benchmark.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <fmt/format.h>

#include <thread>

namespace tik360_history_bench {
namespace {

using namespace trovalen;
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// Joins the default namespace and answers every question with an empty list, in turn.
class EmptyWidgetSocket {
 public:
  EmptyWidgetSocket() {
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~EmptyWidgetSocket() {
    asio::post(io_, [this] { io_.stop(); });
    thread_.join();
  }
  [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> session(tcp::socket socket) {
    beast::websocket::stream<tcp::socket> ws(std::move(socket));
    auto [accepted] = co_await ws.async_accept(kAwait);
    if (accepted) co_return;
    ws.text(true);
    std::string out = "0{\"sid\":\"bench\"}";
    beast::flat_buffer buffer;
    for (;;) {
      if (!out.empty()) {
        auto [written, n] = co_await ws.async_write(asio::buffer(out), kAwait);
        if (written) co_return;
      }
      buffer.clear();
      auto [read, n] = co_await ws.async_read(buffer, kAwait);
      if (read) co_return;
      const std::string text = beast::buffers_to_string(buffer.data());
      out.clear();
      if (text == "40") {
        out = "40{\"sid\":\"ns\"}";
      } else if (text.starts_with("42")) {
        const std::size_t end = text.find('[');
        out = fmt::format("43{}[{{\"data\":[]}}]", text.substr(2, end - 2));
      }
    }
  }
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(kAwait);
      if (error) co_return;
      asio::co_spawn(io_, session(std::move(socket)), asio::detached);
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  std::thread thread_;
};

void BM_DiscoveryProbes64InFlight(benchmark::State& state) {
  const std::uint64_t probes = bench::short_run() ? 2'000 : 100'000;
  bench::DataFolder folder;
  auto clock = std::make_shared<ManualClock>(1718712000000);
  EmptyWidgetSocket socket;
  async::Runtime runtime;
  tik360::HistoryImportDeps deps;
  deps.boards = giftboards::load_gift_boards(folder.path, clock, clock).state;
  deps.dates = clock;
  deps.probed_gift_ids = probes;
  deps.connect = [&]() -> asio::awaitable<std::expected<std::unique_ptr<tik360::WidgetSource>, std::string>> {
    tik360::WidgetEndpoint endpoint;
    endpoint.port = socket.port();
    auto client = co_await tik360::connect_widget(runtime.executor(), std::move(endpoint));
    if (!client) co_return std::unexpected(client.error());
    co_return std::unique_ptr<tik360::WidgetSource>(std::move(*client));
  };
  for (auto _ : state) {
    auto ended = runtime.run_blocking(tik360::import_tik360_gift_history(deps, {}, runtime.blocking_pool()));
    if (ended || ended.error() != tik360::kHistoryNothing) state.SkipWithError("the discovery did not run through");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * probes));
  runtime.stop_and_join();
}
BENCHMARK(BM_DiscoveryProbes64InFlight)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace tik360_history_bench
