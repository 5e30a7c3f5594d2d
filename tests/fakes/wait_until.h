// Polling for a condition that another thread makes true, for tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace trovalen::testing {

// Polls `done` every 5 ms until it holds or `limit` has passed; whether it holds. The limit only
// bounds a failing test: a passing one returns as soon as the condition holds.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace trovalen::testing
