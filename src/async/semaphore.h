// A counting semaphore for coroutines: limits how many operations run at once (downloads,
// sequences), with a non-waiting take for callers that refuse work when every place is taken.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <optional>

namespace trovalen::async {

namespace asio = boost::asio;

namespace internal {
struct SemaphoreState;
}

// Copies are handles of the same semaphore. Thread-safe.
class Semaphore {
 public:
  // One place taken; it goes back when the permit is destroyed (or released).
  class [[nodiscard]] Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

    void release();
    bool holds() const noexcept { return state_ != nullptr; }

   private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<internal::SemaphoreState> state) : state_(std::move(state)) {}
    std::shared_ptr<internal::SemaphoreState> state_;
  };

  explicit Semaphore(std::size_t permits);

  // A permit when a place is free; nothing otherwise.
  std::optional<Permit> try_acquire() const;

  // A permit, waiting for a free place. Cancellable: a cancelled wait throws and takes nothing.
  asio::awaitable<Permit> acquire() const;

  // Places free now.
  std::size_t available() const;

 private:
  static asio::awaitable<Permit> acquire_from(std::shared_ptr<internal::SemaphoreState> state);

  std::shared_ptr<internal::SemaphoreState> state_;
};

}  // namespace trovalen::async
