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
using Clock = std::chrono::steady_clock;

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
                                       async::CancellationToken stop, async::ChangeSignal::Subscriber moves) {
  const Clock::duration short_pace = timings.tick * std::max(timings.ticks_per_probe, 1);
  bool was_reachable = true;
  // Until the server has answered once it may still be binding its port (the dock opened at the
  // start): the short pace, as after a failed probe.
  Clock::time_point next_probe = Clock::now() + short_pace;
  while (true) {
    // Asleep until a probe is due or the window moves: a dock that stays still over a server that
    // answers wakes nobody for a whole idle pace.
    const Clock::duration until_probe = std::max(next_probe - Clock::now(), Clock::duration::zero());
    auto woke = co_await async::run_until_cancelled(stop, async::with_deadline(moves.changed(), until_probe));
    if (!woke) co_return;
    if (const std::expected<bool, async::Timeout>& moved = *woke) {
      if (!*moved) co_return;
      // A move or a resize: saved one tick later with those that follow it, so a drag is saved
      // about once a tick. Those recorded from here on are in this save: the next wait starts
      // having seen them.
      if (!co_await async::sleep_for(stop, timings.tick)) co_return;
      moves = dock->geometry_changes();
      dock->flush_geometry();
      continue;
    }
    // While the server does not serve the dock shows no page, and whatever listens on the port
    // is another program's: nothing is asked of it. Its start is told to the dock's page with the
    // dock's address; only a server that serves and stopped answering makes the page reload.
    if (dock->overlay_stopped()) {
      was_reachable = true;
      next_probe = Clock::now() + Clock::duration(timings.idle_probe);
      continue;
    }
    const bool reachable = co_await overlay_reachable(port, timings.probe_timeout);
    if (timings.probed_for_testing) timings.probed_for_testing(reachable);
    if (reachable && !was_reachable && !stop.is_cancelled()) {
      watch_log().info("serveur d'overlays revenu : dock par-dessus le jeu rechargé");
      dock->reload_page();
      dock->emit_state();
    }
    was_reachable = reachable;
    // What the dock shows can change soon only while the server does not answer.
    next_probe = Clock::now() + (reachable ? Clock::duration(timings.idle_probe) : short_pace);
  }
}

}  // namespace trovalen::dock_float
