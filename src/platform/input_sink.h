// The raw keyboard and mouse input of the whole session, read even while another program has
// the focus (Windows: Raw Input on a message-only window). Reports go to the caller's callbacks
// on the sink's own thread, as the system gives them: scan codes and mouse button flags.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::platform {

struct RawKeyReport {
  std::uint16_t make_code = 0;  // set-1 scan code
  bool e0 = false;
  bool e1 = false;
  std::uint16_t vkey = 0;  // the system's virtual key, 0 when it has none
  bool key_break = false;  // a release
};

struct RawMouseReport {
  std::uint16_t button_flags = 0;  // 0x0001 left down, 0x0002 left up, ... 0x0400 wheel
  std::int16_t wheel_delta = 0;
};

struct InputSinkEvents {
  std::function<void(const RawKeyReport&)> key;
  std::function<void(const RawMouseReport&)> mouse;
  std::function<void()> device_removed;
};

class InputSink {
 public:
  virtual ~InputSink() = default;
  // Starts reading on the sink's thread; the French reason when it cannot. At most one start
  // at a time.
  [[nodiscard]] virtual std::expected<void, std::string> start(InputSinkEvents events) = 0;
  // Stops reading and waits until no callback runs any more.
  virtual void stop() = 0;
  // Whether the key with this virtual key is down now; nothing when the system cannot tell.
  [[nodiscard]] virtual std::optional<bool> key_is_down(std::uint16_t vkey) = 0;
};

// The system's sink, or one whose start answers that this system has none.
std::unique_ptr<InputSink> system_input_sink();

}  // namespace trovalen::platform
