#include "creations/page_wake.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>
#include <variant>

namespace trovalen::creations {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

asio::awaitable<void> forever() {
  asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await never.async_wait(asio::use_awaitable);
}

asio::awaitable<PageWake> source_changed(async::ChangeChannel<std::uint64_t>::Subscriber& changes) {
  const std::optional<std::uint64_t> version = co_await changes.changed();
  co_return PageWake{PageWake::Kind::source, !version, {}};
}

asio::awaitable<PageWake> scenes_changed(std::optional<async::ChangeSignal::Subscriber>& changes) {
  if (!changes) co_await forever();
  const bool changed = co_await changes->changed();
  co_return PageWake{PageWake::Kind::scenes, !changed, {}};
}

// Only waits for the event: a receive that loses the race to another wake at the same moment
// would take the event with it (a gift that never lights its case). It is taken once the race
// is decided.
asio::awaitable<PageWake> live_event(std::optional<CreationsStore::ZezaSubscription>& zeza) {
  if (!zeza) co_await forever();
  co_await zeza->receiver.ready();
  PageWake wake;
  wake.kind = PageWake::Kind::live;
  co_return wake;
}

}  // namespace

asio::awaitable<PageWake> page_wake_after(std::chrono::milliseconds after) {
  asio::steady_timer timer(co_await asio::this_coro::executor, after);
  co_await timer.async_wait(asio::use_awaitable);
  co_return PageWake{};
}

asio::awaitable<PageWake> next_page_wake(async::ChangeChannel<std::uint64_t>::Subscriber& source,
                                         std::optional<async::ChangeSignal::Subscriber>& scenes,
                                         std::optional<CreationsStore::ZezaSubscription>& zeza,
                                         std::chrono::milliseconds after) {
  auto which =
      co_await (source_changed(source) || scenes_changed(scenes) || live_event(zeza) || page_wake_after(after));
  PageWake wake = std::visit([](PageWake& woken) { return std::move(woken); }, which);
  if (wake.kind == PageWake::Kind::live) {
    if (std::optional<async::Received<SharedZezaEvent>> received = zeza->receiver.try_receive()) {
      wake.live = std::move(*received);
    }
  }
  co_return wake;
}

}  // namespace trovalen::creations
