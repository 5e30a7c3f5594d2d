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
  std::uint16_t vkey = 0;  // the system's virtual key, 0 when it has none; Linux: 0x100 + evdev code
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

// The system's sink, or one whose start answers that this system has none. Linux reads the raw
// key and button events of the X server (XInput 2), whichever window has the focus.
std::unique_ptr<InputSink> system_input_sink();

// A key of the Linux input layer (its evdev code: the X server's key code less 8) as the report
// of a set-1 scan code: codes 1 to 88 are the scan codes themselves, the keys that take the E0
// prefix sit between 96 and 127, and Pause takes the E1 prefix. Nothing for another key.
[[nodiscard]] std::optional<RawKeyReport> key_report_of_evdev(std::uint32_t code, bool release);

// A button of the X server (1 left, 2 middle, 3 right, 4 and 5 the wheel up and down, 8 and 9
// the side buttons) as a mouse report; nothing for another button or a wheel release.
[[nodiscard]] std::optional<RawMouseReport> mouse_report_of_x_button(std::uint32_t button, bool release);

}  // namespace trovalen::platform
