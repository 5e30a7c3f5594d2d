#include "platform/input_sink.h"

namespace trovalen::platform {
namespace {

// Reading every keyboard of the session needs the input devices, which a desktop session does
// not open to its programs: the capture says so instead.
class UnsupportedInputSink final : public InputSink {
 public:
  std::expected<void, std::string> start(InputSinkEvents) override {
    return std::unexpected(std::string("capture du clavier non prise en charge sur ce système"));
  }
  void stop() override {}
  std::optional<bool> key_is_down(std::uint16_t) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<InputSink> system_input_sink() { return std::make_unique<UnsupportedInputSink>(); }

}  // namespace trovalen::platform
