#include "startup/early_loads.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace trovalen {
namespace {

// What a load saw: the thread it ran on and how many times it ran.
struct Runs {
  std::atomic<int> count{0};
  std::thread::id thread;
};

std::function<std::string()> counted_load(Runs& runs, std::string result) {
  return [&runs, result] {
    runs.thread = std::this_thread::get_id();
    ++runs.count;
    return result;
  };
}

std::function<std::string()> never_run() {
  return []() -> std::string { throw std::logic_error("the fallback ran"); };
}

TEST(EarlyLoads, EachLoadRunsOnceAndIsTakenWhereverItRan) {
  async::Runtime runtime{async::RuntimeOptions{.io_threads = 1, .blocking_threads = 2}};
  EarlyLoads loads;
  Runs on_pool;
  Runs without_runtime;
  loads.start("stats", &runtime, counted_load(on_pool, "boards"));
  // A second start under a name already started is ignored.
  loads.start("stats", &runtime, counted_load(on_pool, "other"));
  loads.start("points", nullptr, counted_load(without_runtime, "points"));

  EXPECT_EQ(loads.take("stats", never_run()), "boards");
  EXPECT_EQ(on_pool.count.load(), 1);
  // Without a runtime the load waited for its taker and ran in its thread.
  EXPECT_EQ(loads.take("points", never_run()), "points");
  EXPECT_EQ(without_runtime.count.load(), 1);
  EXPECT_EQ(without_runtime.thread, std::this_thread::get_id());
  // Taken once: a second take, or a name never started, runs the setup's own load.
  Runs fallback;
  EXPECT_EQ(loads.take("stats", counted_load(fallback, "again")), "again");
  EXPECT_EQ(loads.take("gift-boards", counted_load(fallback, "boards")), "boards");
  EXPECT_EQ(fallback.count.load(), 2);
}

TEST(EarlyLoads, ALoadThePoolHasNotBegunRunsInTheTakerAndOnlyThere) {
  async::Runtime runtime{async::RuntimeOptions{.io_threads = 1, .blocking_threads = 1}};
  // The pool's only thread is held until the load has been taken.
  std::promise<void> release;
  std::promise<void> held;
  boost::asio::post(runtime.blocking_pool(), [&, go = release.get_future()] {
    held.set_value();
    go.wait();
  });
  held.get_future().wait();
  EarlyLoads loads;
  Runs runs;
  loads.start("profiles", &runtime, counted_load(runs, "profiles"));
  EXPECT_EQ(loads.take("profiles", never_run()), "profiles");
  EXPECT_EQ(runs.thread, std::this_thread::get_id());
  release.set_value();
  // The pool's turn comes after and finds the load done.
  std::promise<void> drained;
  boost::asio::post(runtime.blocking_pool(), [&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(runs.count.load(), 1);
}

TEST(EarlyLoads, ALoadThatThrowsThrowsAtItsTaker) {
  async::Runtime runtime{async::RuntimeOptions{.io_threads = 1}};
  EarlyLoads loads;
  loads.start<std::string>("taps", &runtime, []() -> std::string { throw std::runtime_error("disque illisible"); });
  EXPECT_THROW((void)loads.take("taps", never_run()), std::runtime_error);
}

}  // namespace
}  // namespace trovalen
