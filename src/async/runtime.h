// The back end's asynchronous runtime: one io_context run by a few threads for network and
// timers, and a thread pool for blocking work.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace trovalen::async {

namespace asio = boost::asio;

// Receives the exception that ended a detached task.
using TaskErrorReporter = std::function<void(std::exception_ptr)>;

struct RuntimeOptions {
  std::size_t io_threads = 2;        // threads running the io_context (at least 1)
  std::size_t blocking_threads = 4;  // threads of the blocking pool (at least 1)
  // Told about every detached task that ends with an exception; when empty, the exception's
  // text goes to standard error. It runs on a runtime thread and must not throw.
  TaskErrorReporter on_task_error;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  // Stops and joins (see stop_and_join).
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The io_context's executor, for tasks, timers and sockets.
  asio::any_io_executor executor();

  // The blocking pool's executor, for spawn_blocking.
  asio::thread_pool::executor_type blocking_pool();

  // Starts `task` detached on the io_context; an exception that ends it goes to the error
  // reporter instead of ending the process.
  void spawn(asio::awaitable<void> task);

  // Runs `op` on the io_context to its end and returns its result (or rethrows its exception),
  // blocking the calling thread meanwhile. Only for threads outside the runtime (it would
  // deadlock on one of its own); throws std::logic_error there or once the runtime is stopped.
  template <class T>
  T run_blocking(asio::awaitable<T> op) {
    std::optional<internal::Stored<T>> out;
    run_blocking_void(internal::capture(std::move(op), out));
    if constexpr (!std::is_void_v<T>) {
      return std::move(*out);
    }
  }

  // Stops the io_context and the pool and joins their threads: pending tasks are abandoned
  // (their frames are destroyed with the runtime), a blocking job already running finishes
  // first. Idempotent; not from a runtime thread (std::logic_error).
  void stop_and_join();

  bool stopped() const;

 private:
  void run_blocking_void(asio::awaitable<void> op);
  bool in_runtime_thread();

  TaskErrorReporter on_task_error_;
  // Declared before the pool so it is destroyed after it: tasks waiting on blocking work are
  // owned by the pool's pending jobs and may still hold io objects.
  asio::io_context io_;
  asio::thread_pool pool_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> io_threads_;
  mutable std::mutex stop_mutex_;
  bool stopped_ = false;
};

}  // namespace trovalen::async
