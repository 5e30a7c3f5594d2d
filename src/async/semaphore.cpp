#include "async/semaphore.h"

#include "async/internal/wait_queue.h"

#include <boost/asio/this_coro.hpp>

#include <mutex>
#include <utility>

namespace trovalen::async {

namespace internal {

struct SemaphoreState {
  explicit SemaphoreState(std::size_t permits) : available(permits) {}
  std::mutex mutex;
  std::size_t available;
  WaitQueue waiters;
};

}  // namespace internal

Semaphore::Permit::Permit(Permit&& other) noexcept : state_(std::move(other.state_)) {}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

Semaphore::Permit::~Permit() { release(); }

void Semaphore::Permit::release() {
  std::shared_ptr<internal::SemaphoreState> state = std::move(state_);
  state_.reset();
  if (!state) {
    return;
  }
  std::lock_guard lock(state->mutex);
  ++state->available;
  state->waiters.wake_all();
}

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<internal::SemaphoreState>(permits)) {}

std::optional<Semaphore::Permit> Semaphore::try_acquire() const {
  std::lock_guard lock(state_->mutex);
  if (state_->available == 0) {
    return std::nullopt;
  }
  --state_->available;
  return Permit(state_);
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(state_->mutex);
  return state_->available;
}

asio::awaitable<Semaphore::Permit> Semaphore::acquire() const { return acquire_from(state_); }

asio::awaitable<Semaphore::Permit> Semaphore::acquire_from(std::shared_ptr<internal::SemaphoreState> state) {
  auto executor = co_await asio::this_coro::executor;
  // Waiters compete again after each release; whoever finds a place free takes it.
  for (;;) {
    std::shared_ptr<internal::Waiter> waiter;
    {
      std::lock_guard lock(state->mutex);
      if (state->available > 0) {
        --state->available;
      } else {
        waiter = state->waiters.enlist(executor);
      }
    }
    if (!waiter) {
      co_return Permit(std::move(state));
    }
    co_await state->waiters.wait(std::move(waiter));
  }
}

}  // namespace trovalen::async
