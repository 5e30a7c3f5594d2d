#include "dock_float/watch.h"

#include "async/deadline.h"
#include "base/logging.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace trovalen::dock_float {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr auto watch_log = logging::logger<"trovalen_app">;

}  // namespace

asio::awaitable<bool> overlay_reachable(std::uint16_t port, std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  auto connect = [&]() -> asio::awaitable<boost::system::error_code> {
    auto [ec] = co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                              asio::as_tuple(asio::use_awaitable));
    co_return ec;
  };
  auto outcome = co_await async::with_deadline(connect(), limit);
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return outcome && !*outcome;
}

asio::awaitable<void> dock_float_watch(std::shared_ptr<DockFloat> dock, std::uint16_t port, WatchTimings timings,
                                       async::CancellationToken stop) {
  bool was_reachable = true;
  int tick = 0;
  while (true) {
    if (!co_await async::sleep_for(stop, timings.tick)) co_return;
    dock->flush_geometry();
    if (++tick < timings.ticks_per_probe) continue;
    tick = 0;
    const bool reachable = co_await overlay_reachable(port, timings.probe_timeout);
    if (timings.probed_for_testing) timings.probed_for_testing(reachable);
    if (reachable && !was_reachable && !stop.is_cancelled()) {
      watch_log().info("serveur d'overlays revenu : dock par-dessus le jeu rechargé");
      dock->reload_page();
      dock->emit_state();
    }
    was_reachable = reachable;
  }
}

}  // namespace trovalen::dock_float
