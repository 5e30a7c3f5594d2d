// A hook slot: an optional shared handler that a store holds to reach the rest of the
// application (emit an event, look something up in another store). The start-up code fills
// it once the stores exist; callers copy the handler under the lock and call it after
// releasing the lock, so a handler may itself take other locks or replace the slot.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace trovalen {

template <class Signature>
class HookSlot;

template <class R, class... Args>
class HookSlot<R(Args...)> {
 public:
  using Function = std::function<R(Args...)>;
  using Handler = std::shared_ptr<const Function>;

  HookSlot() = default;
  HookSlot(const HookSlot&) = delete;
  HookSlot& operator=(const HookSlot&) = delete;

  // Replaces the handler; the previous one is released once no call still uses it.
  void set(Function f) {
    Handler next = f ? std::make_shared<const Function>(std::move(f)) : nullptr;
    std::lock_guard lock(mutex_);
    handler_.swap(next);
  }

  void clear() { set(nullptr); }

  Handler get() const {
    std::lock_guard lock(mutex_);
    return handler_;
  }

  bool empty() const { return get() == nullptr; }

  // Calls the handler when there is one: returns whether it was called (for void handlers)
  // or its result (otherwise), nothing when the slot is empty.
  auto call(Args... args) const {
    Handler h = get();
    if constexpr (std::is_void_v<R>) {
      if (!h) return false;
      (*h)(std::forward<Args>(args)...);
      return true;
    } else {
      if (!h) return std::optional<R>();
      return std::optional<R>((*h)(std::forward<Args>(args)...));
    }
  }

 private:
  mutable std::mutex mutex_;
  Handler handler_;
};

}  // namespace trovalen
