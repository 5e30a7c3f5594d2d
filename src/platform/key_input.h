// Simulated keyboard input: key events by PC scan code (set 1; the bit 0x80 marks a key whose
// code is preceded by E0), and which program's window has the keyboard focus, so that presses
// meant for a game never land in another program. Windows sends them with SendInput; Linux with
// the XTest extension of the X server; elsewhere both answer "unsupported".
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::platform {

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // One key going down or up.
  [[nodiscard]] virtual std::expected<void, PlatformError> key_event(std::uint16_t code, bool down) = 0;
  // The executable file name of the process whose window has the keyboard focus.
  [[nodiscard]] virtual std::expected<std::string, PlatformError> focused_process_name() = 0;
};

// The system's keyboard input (a new connection to the display for each call).
[[nodiscard]] std::shared_ptr<KeyInput> system_key_input();

// Records key events instead of sending them, for tests: a focused process of its choosing, and
// a failure at the n-th event when asked.
class RecordingKeyInput final : public KeyInput {
 public:
  struct Event {
    std::uint16_t code = 0;
    bool down = false;
    bool operator==(const Event&) const = default;
  };

  std::expected<void, PlatformError> key_event(std::uint16_t code, bool down) override {
    std::lock_guard lock(mutex_);
    if (fail_at_ != 0 && ++count_ == fail_at_)
      return std::unexpected(PlatformError{PlatformErrorKind::system, "refusé"});
    events_.push_back({code, down});
    return {};
  }
  std::expected<std::string, PlatformError> focused_process_name() override {
    std::lock_guard lock(mutex_);
    if (focused_.empty()) return std::unexpected(PlatformError{PlatformErrorKind::unsupported, {}});
    return focused_;
  }

  void set_focused(std::string name) {
    std::lock_guard lock(mutex_);
    focused_ = std::move(name);
  }
  // The n-th key event from now fails (1 = the next); 0: none fails.
  void fail_at(std::size_t n) {
    std::lock_guard lock(mutex_);
    fail_at_ = n;
    count_ = 0;
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::string focused_;
  std::size_t fail_at_ = 0;
  std::size_t count_ = 0;
};

}  // namespace trovalen::platform
