#include "async/cancellation_token.h"

#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace trovalen::async {

namespace internal {

struct TokenState {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable callback_done;
  std::map<std::uint64_t, std::function<void()>> callbacks;  // in registration order
  std::uint64_t next_id = 1;
  std::uint64_t running_id = 0;  // the callback that cancel() is running now, 0 when none
  std::thread::id running_thread;
  WaitQueue waiters;
  CancelRegistration parent;  // for a child token: its link to the parent
};

}  // namespace internal

namespace {

// Callbacks must not throw: a throwing one ends the process, as a cancellation that stops
// half-way would leave the rest of the work running.
void run_callback(const std::function<void()>& callback) noexcept { callback(); }

}  // namespace

CancelRegistration::CancelRegistration(std::weak_ptr<internal::TokenState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelRegistration::~CancelRegistration() { reset(); }

void CancelRegistration::reset() {
  std::uint64_t id = std::exchange(id_, 0);
  std::shared_ptr<internal::TokenState> state = state_.lock();
  state_.reset();
  if (id == 0 || !state) {
    return;
  }
  std::unique_lock lock(state->mutex);
  if (state->callbacks.erase(id) > 0) {
    return;
  }
  // Already taken by cancel(): let a callback that runs elsewhere finish before the caller
  // frees what it uses. A callback that drops its own registration must not wait for itself.
  if (state->running_id == id && state->running_thread != std::this_thread::get_id()) {
    state->callback_done.wait(lock, [&] { return state->running_id != id; });
  }
}

CancellationToken::CancellationToken() : state_(std::make_shared<internal::TokenState>()) {}

CancellationToken::CancellationToken(std::shared_ptr<internal::TokenState> state) : state_(std::move(state)) {}

void CancellationToken::cancel() const {
  internal::TokenState& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.cancelled.load(std::memory_order_relaxed)) {
      return;
    }
    state.cancelled.store(true, std::memory_order_release);
    state.waiters.wake_all();
  }
  // Callbacks run without the lock so they may register, drop registrations or cancel other
  // tokens; one at a time so a registration being dropped knows whether to wait.
  for (;;) {
    std::function<void()> callback;
    {
      std::lock_guard lock(state.mutex);
      if (state.running_id != 0) {
        state.running_id = 0;
        state.callback_done.notify_all();
      }
      if (state.callbacks.empty()) {
        return;
      }
      auto first = state.callbacks.begin();
      callback = std::move(first->second);
      state.running_id = first->first;
      state.running_thread = std::this_thread::get_id();
      state.callbacks.erase(first);
    }
    run_callback(callback);
  }
}

bool CancellationToken::is_cancelled() const noexcept { return state_->cancelled.load(std::memory_order_acquire); }

namespace {

asio::awaitable<void> wait_until_cancelled(std::shared_ptr<internal::TokenState> state) {
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<internal::Waiter> waiter;
  {
    std::lock_guard lock(state->mutex);
    if (!state->cancelled.load(std::memory_order_relaxed)) {
      waiter = state->waiters.enlist(executor);
    }
  }
  if (waiter) {
    co_await state->waiters.wait(std::move(waiter));
  }
}

}  // namespace

asio::awaitable<void> CancellationToken::wait() const { return wait_until_cancelled(state_); }

CancelRegistration CancellationToken::on_cancel(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled.load(std::memory_order_relaxed)) {
      std::uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(callback));
      return CancelRegistration(state_, id);
    }
  }
  run_callback(callback);
  return CancelRegistration();
}

CancellationToken CancellationToken::child() const {
  CancellationToken child_token;
  std::weak_ptr<internal::TokenState> weak_child = child_token.state_;
  // The parent holds only a weak link to the child, and the child's registration unregisters
  // itself when the child goes away, so children made per job do not pile up on the parent.
  CancelRegistration link = on_cancel([weak_child] {
    if (auto child_state = weak_child.lock()) {
      CancellationToken(std::move(child_state)).cancel();
    }
  });
  std::lock_guard lock(child_token.state_->mutex);
  child_token.state_->parent = std::move(link);
  return child_token;
}

std::size_t CancellationToken::waiters_for_testing() const { return state_->waiters.size(); }

asio::awaitable<bool> sleep_for(CancellationToken token, std::chrono::steady_clock::duration duration) {
  if (token.is_cancelled()) {
    co_return false;
  }
  internal::RaceOutcome outcome = co_await internal::race(internal::sleep(duration), token.wait());
  if (outcome.first == 0 && !outcome.errors[0]) {
    co_return true;
  }
  if (outcome.first == 1 && !outcome.errors[1]) {
    co_return false;
  }
  std::rethrow_exception(outcome.errors[0] ? outcome.errors[0] : outcome.errors[1]);
}

asio::awaitable<bool> run_until_cancelled(CancellationToken token, asio::awaitable<void> op) {
  if (token.is_cancelled()) {
    co_return false;
  }
  std::optional<std::monostate> done;
  internal::RaceOutcome outcome = co_await internal::race(internal::capture(std::move(op), done), token.wait());
  if (done) {
    co_return true;
  }
  if (outcome.errors[0] && !(outcome.first == 1 && !outcome.errors[1])) {
    std::rethrow_exception(outcome.errors[0]);
  }
  co_return false;
}

}  // namespace trovalen::async
