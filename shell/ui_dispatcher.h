// The way work from any thread reaches the UI thread: it is posted, never waited for.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace trovalen::shell {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Queues `task` to run on the UI thread; an error text when the UI thread no longer takes work.
  virtual std::expected<void, std::string> post(std::function<void()> task) = 0;
};

}  // namespace trovalen::shell
