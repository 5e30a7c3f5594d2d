#include "async/runtime.h"

#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace trovalen::async {

namespace {

void report_to_stderr(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::cerr << "asynchronous task failed: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "asynchronous task failed\n";
  }
}

}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : on_task_error_(options.on_task_error ? std::move(options.on_task_error) : TaskErrorReporter(report_to_stderr)),
      io_(static_cast<int>(std::max<std::size_t>(options.io_threads, 1))),
      pool_(std::max<std::size_t>(options.blocking_threads, 1)),
      work_(std::in_place, io_.get_executor()) {
  std::size_t count = std::max<std::size_t>(options.io_threads, 1);
  io_threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    io_threads_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() {
  try {
    stop_and_join();
  } catch (const std::logic_error&) {
    // Destroyed from one of its own threads: nothing sound is left to do but end.
    std::terminate();
  }
}

asio::any_io_executor Runtime::executor() { return io_.get_executor(); }

asio::thread_pool::executor_type Runtime::blocking_pool() { return pool_.get_executor(); }

void Runtime::spawn(asio::awaitable<void> task) {
  asio::co_spawn(io_, std::move(task), [reporter = on_task_error_](std::exception_ptr error) {
    if (error) {
      reporter(error);
    }
  });
}

bool Runtime::in_runtime_thread() {
  return io_.get_executor().running_in_this_thread() || pool_.get_executor().running_in_this_thread();
}

bool Runtime::stopped() const {
  std::lock_guard lock(stop_mutex_);
  return stopped_;
}

void Runtime::run_blocking_void(asio::awaitable<void> op) {
  if (in_runtime_thread()) {
    throw std::logic_error("run_blocking called from a runtime thread");
  }
  if (stopped()) {
    throw std::logic_error("run_blocking called on a stopped runtime");
  }
  // The promise lives in the completion handler: if the runtime drops the task unfinished, the
  // future reports a broken promise instead of blocking for ever.
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> done = promise->get_future();
  asio::co_spawn(io_, std::move(op), [promise](std::exception_ptr error) {
    if (error) {
      promise->set_exception(error);
    } else {
      promise->set_value();
    }
  });
  done.get();
}

void Runtime::stop_and_join() {
  if (in_runtime_thread()) {
    throw std::logic_error("stop_and_join called from a runtime thread");
  }
  std::lock_guard lock(stop_mutex_);
  if (stopped_) {
    return;
  }
  stopped_ = true;
  work_.reset();
  io_.stop();
  for (std::thread& thread : io_threads_) {
    thread.join();
  }
  io_threads_.clear();
  pool_.stop();
  pool_.join();
}

}  // namespace trovalen::async
