// Linux desktops offer no global shortcut service that works the same under X11 and Wayland;
// registering is refused honestly, so the features that use a shortcut say so to the user.
#include "platform/global_shortcuts.h"

namespace trovalen::platform {
namespace {

class UnsupportedGlobalShortcuts final : public GlobalShortcuts {
 public:
  std::expected<void, PlatformError> register_shortcut(std::string_view) override {
    return std::unexpected(PlatformError{PlatformErrorKind::unsupported, {}});
  }
  std::expected<void, PlatformError> unregister_shortcut(std::string_view) override { return {}; }
  bool is_registered(std::string_view) const override { return false; }
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_global_shortcuts(ShortcutHandler) {
  return std::make_unique<UnsupportedGlobalShortcuts>();
}

}  // namespace trovalen::platform
