#include "async/internal/wait_queue.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace trovalen::async::internal {

// One suspended coroutine. The wake-up is a one-place channel: a wake sent before the
// coroutine starts waiting stays in the channel, and the channel gives thread-safe waking and
// per-operation cancellation.
class Waiter : public std::enable_shared_from_this<Waiter> {
 public:
  explicit Waiter(const asio::any_io_executor& executor) : executor_(executor), signal_(executor, 1) {}

  // The send goes through the waiter's executor. When the io_context is destroyed, its channels'
  // pending receives are abandoned first (their state left as if still waiting) and the frames
  // they held are destroyed one by one: a permit such a frame gives back wakes the others, and a
  // send straight into an abandoned channel would complete an operation that is no longer there.
  // Posted, that send is itself abandoned with the scheduler's queue, after the channels; while
  // the context runs, it is the same wake one hop later (a channel's completion is posted anyway).
  void wake() {
    if (forward_to) {
      forward_to->wake();
    } else {
      asio::post(executor_, [self = shared_from_this()] { self->signal_.try_send(boost::system::error_code{}); });
    }
  }

  asio::awaitable<void> wait() {
    auto [ec] = co_await signal_.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // Cancellation reads the same as for any other Asio operation.
      if (ec == asio::experimental::error::channel_cancelled) {
        ec = asio::error::operation_aborted;
      }
      throw boost::system::system_error(ec);
    }
  }

  bool enlisted = false;
  std::list<std::shared_ptr<Waiter>>::iterator position;
  std::shared_ptr<Waiter> forward_to;  // set before the waiter is enlisted, never after

 private:
  asio::any_io_executor executor_;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> signal_;
};

WaitQueue::WaitQueue() = default;
WaitQueue::~WaitQueue() = default;

std::shared_ptr<Waiter> WaitQueue::enlist(const asio::any_io_executor& executor) {
  auto waiter = std::make_shared<Waiter>(executor);
  std::lock_guard lock(mutex_);
  waiter->position = waiters_.insert(waiters_.end(), waiter);
  waiter->enlisted = true;
  return waiter;
}

std::shared_ptr<Waiter> WaitQueue::enlist_forwarding(const asio::any_io_executor& executor,
                                                     std::shared_ptr<Waiter> target) {
  auto waiter = std::make_shared<Waiter>(executor);
  waiter->forward_to = std::move(target);
  std::lock_guard lock(mutex_);
  waiter->position = waiters_.insert(waiters_.end(), waiter);
  waiter->enlisted = true;
  return waiter;
}

void WaitQueue::wake_all() {
  std::list<std::shared_ptr<Waiter>> woken;
  {
    std::lock_guard lock(mutex_);
    woken.swap(waiters_);
    for (auto& waiter : woken) {
      waiter->enlisted = false;
      waiter->wake();  // completions are posted, never run inline
    }
  }
}

void WaitQueue::remove(const std::shared_ptr<Waiter>& waiter) {
  std::lock_guard lock(mutex_);
  if (waiter->enlisted) {
    waiters_.erase(waiter->position);
    waiter->enlisted = false;
  }
}

std::size_t WaitQueue::size() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

asio::awaitable<void> WaitQueue::wait(std::shared_ptr<Waiter> waiter) {
  // Leaves the queue on every way out, including a cancelled wait and a frame destroyed at
  // shutdown, so waiters that give up do not pile up.
  struct Leave {
    WaitQueue& queue;
    const std::shared_ptr<Waiter>& waiter;
    ~Leave() { queue.remove(waiter); }
  } leave{*this, waiter};
  co_await waiter->wait();
}

asio::awaitable<void> WaitQueue::wait_until(std::shared_ptr<Waiter> waiter,
                                            std::chrono::steady_clock::time_point deadline) {
  struct Leave {
    WaitQueue& queue;
    const std::shared_ptr<Waiter>& waiter;
    ~Leave() { queue.remove(waiter); }
  } leave{*this, waiter};
  // The timer's completion only wakes the waiter (which it shares), never touches the frame, so
  // it may run on any thread, before or after the wait ends.
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  timer.async_wait([waiter](const boost::system::error_code& ec) {
    if (!ec) waiter->wake();
  });
  struct StopTimer {
    asio::steady_timer& timer;
    ~StopTimer() { timer.cancel(); }
  } stop_timer{timer};
  co_await waiter->wait();
}

namespace {

// The race itself, on the strand that its two sides share.
asio::awaitable<RaceOutcome> race_on_strand(asio::awaitable<void> a, asio::awaitable<void> b) {
  auto strand = co_await asio::this_coro::executor;
  auto [order, error_a, error_b] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(strand, std::move(a), asio::deferred),
                                                       asio::co_spawn(strand, std::move(b), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  RaceOutcome outcome;
  outcome.first = order[0];
  outcome.errors = {error_a, error_b};
  co_return outcome;
}

// Carries the caller's cancellation onto the race's strand. The signal it feeds is shared, so a
// cancellation that arrives after the race ended still finds it (with nothing left to cancel).
struct CarryCancellation {
  std::shared_ptr<asio::cancellation_signal> signal;
  asio::strand<asio::any_io_executor> strand;

  void operator()(asio::cancellation_type type) {
    asio::dispatch(strand, [signal = signal, type] { signal->emit(type); });
  }
};

}  // namespace

asio::awaitable<RaceOutcome> race(asio::awaitable<void> a, asio::awaitable<void> b) {
  // The group's launch, both sides, their completions and every cancellation they receive run
  // on one strand: the group cancels one side from the other side's completion (or from its
  // launch), and such a cancellation must never meet its operation ending on another thread,
  // where it would reach the freed operation.
  auto executor = co_await asio::this_coro::executor;
  auto strand = asio::make_strand(executor);
  auto cancel_on_strand = std::make_shared<asio::cancellation_signal>();
  asio::cancellation_state caller_state = co_await asio::this_coro::cancellation_state;
  if (asio::cancellation_slot caller = caller_state.slot(); caller.is_connected()) {
    caller.emplace<CarryCancellation>(CarryCancellation{cancel_on_strand, strand});
  }
  asio::awaitable<RaceOutcome> raced =
      asio::co_spawn(strand, race_on_strand(std::move(a), std::move(b)),
                     asio::bind_cancellation_slot(cancel_on_strand->slot(), asio::use_awaitable));
  RaceOutcome outcome = co_await std::move(raced);
  co_return outcome;
}

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

namespace {

asio::awaitable<void> invoke(std::function<void()> work) {
  work();
  co_return;
}

}  // namespace

asio::awaitable<void> run_on(asio::any_io_executor pool, std::function<void()> work) {
  // The completion goes back through the awaiting coroutine's own executor. The work is not
  // cancellable: it may use the awaiting coroutine's frame, so a cancellation of the awaiting
  // coroutine (a deadline, a race) must wait for it to end instead of reaching the pool, where
  // Asio 1.81 would throw it on a pool thread and end the process.
  co_await asio::co_spawn(pool, invoke(std::move(work)),
                          asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
}

}  // namespace trovalen::async::internal
