// Loads of stores started ahead of their feature's setup, on the blocking pool, so that stores
// that depend on nothing of each other read their files at once while the start-up goes on. The
// feature that owns a store starts its load under a name and takes the result in its setup; the
// result is the same as a load run there. Without a runtime, or when the pool has not begun the
// load by the time it is taken, the load runs in the taking thread.
#pragma once

#include "async/runtime.h"

#include <boost/asio/post.hpp>

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace trovalen {

class EarlyLoads {
 public:
  // Starts `load` under `name` on the blocking pool of `runtime`; without one, the load waits for
  // its taker. A second start under the same name is ignored.
  template <class T>
  void start(std::string name, async::Runtime* runtime, std::function<T()> load) {
    auto slot = std::make_shared<Slot>();
    slot->load = [load = std::move(load)] { return std::static_pointer_cast<void>(std::make_shared<T>(load())); };
    {
      std::lock_guard lock(mutex_);
      if (!slots_.emplace(std::move(name), slot).second) return;
    }
    if (runtime) boost::asio::post(runtime->blocking_pool(), [slot] { run(*slot); });
  }

  // The result of the load started under `name`, waiting for it to end; when none was started,
  // `load` run here. A load that threw throws here.
  template <class T>
  T take(std::string_view name, const std::function<T()>& load) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(mutex_);
      if (auto found = slots_.find(name); found != slots_.end()) {
        slot = std::move(found->second);
        slots_.erase(found);
      }
    }
    if (!slot) return load();
    run(*slot);
    std::unique_lock lock(slot->mutex);
    slot->done_signal.wait(lock, [&] { return slot->done; });
    if (slot->error) std::rethrow_exception(slot->error);
    return std::move(*std::static_pointer_cast<T>(slot->value));
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool started = false;
    bool done = false;
    std::function<std::shared_ptr<void>()> load;
    std::shared_ptr<void> value;
    std::exception_ptr error;
  };

  // Runs the slot's load unless another thread began it.
  static void run(Slot& slot) {
    {
      std::lock_guard lock(slot.mutex);
      if (slot.started) return;
      slot.started = true;
    }
    std::shared_ptr<void> value;
    std::exception_ptr error;
    try {
      value = slot.load();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(slot.mutex);
      slot.value = std::move(value);
      slot.error = error;
      slot.done = true;
      slot.load = nullptr;
    }
    slot.done_signal.notify_all();
  }

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Slot>, std::less<>> slots_;
};

}  // namespace trovalen
