// A scripted input sink for tests: the test decides whether it starts, sends the reports itself
// through the callbacks the capture gave, and says which virtual keys are down.
#pragma once

#include "platform/input_sink.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace trovalen::testing {

class FakeInputSink final : public platform::InputSink {
 public:
  std::expected<void, std::string> start(platform::InputSinkEvents events) override {
    std::this_thread::sleep_for(start_delay);
    std::lock_guard lock(mutex_);
    ++starts_;
    if (start_error) return std::unexpected(*start_error);
    events_ = std::move(events);
    running_ = true;
    return {};
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    ++stops_;
    running_ = false;
    events_ = {};
  }
  std::optional<bool> key_is_down(std::uint16_t vkey) override {
    std::lock_guard lock(mutex_);
    auto found = down_.find(vkey);
    if (found == down_.end()) return false;
    return found->second;
  }

  // Sends reports as the sink's thread would; false when the sink is not running.
  bool key(std::uint16_t make_code, bool key_break, bool e0 = false, std::uint16_t vkey = 0) {
    platform::InputSinkEvents events = copy_events();
    if (!events.key) return false;
    events.key(platform::RawKeyReport{make_code, e0, false, vkey, key_break});
    return true;
  }
  bool mouse(std::uint16_t flags, std::int16_t wheel = 0) {
    platform::InputSinkEvents events = copy_events();
    if (!events.mouse) return false;
    events.mouse(platform::RawMouseReport{flags, wheel});
    return true;
  }
  void set_down(std::uint16_t vkey, bool down) {
    std::lock_guard lock(mutex_);
    down_[vkey] = down;
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  int stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }

  std::optional<std::string> start_error;    // set before the start to refuse it
  std::chrono::milliseconds start_delay{0};  // how long start takes

 private:
  platform::InputSinkEvents copy_events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  mutable std::mutex mutex_;
  platform::InputSinkEvents events_;
  std::map<std::uint16_t, bool> down_;
  bool running_ = false;
  int starts_ = 0;
  int stops_ = 0;
};

}  // namespace trovalen::testing
