// System-wide keyboard shortcuts: a key combination ("Ctrl+Shift+D", "Ctrl+Super+K", the keys
// named as the dock's shortcut grammar writes them) that reaches the program whichever window
// has the focus. Where the system offers no such facility, registering fails as
// unsupported and nothing is ever reported.
#pragma once

#include "platform/error.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::platform {

enum class ShortcutState { pressed, released };

// Called with the shortcut's text as it was registered, on the service's own thread (the caller
// hands the work on to its thread).
using ShortcutHandler = std::function<void(std::string_view shortcut, ShortcutState state)>;

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  [[nodiscard]] virtual std::expected<void, PlatformError> register_shortcut(std::string_view shortcut) = 0;
  [[nodiscard]] virtual std::expected<void, PlatformError> unregister_shortcut(std::string_view shortcut) = 0;
  virtual bool is_registered(std::string_view shortcut) const = 0;
};

// This system's global shortcuts, reporting to `handler`.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts(ShortcutHandler handler);

}  // namespace trovalen::platform
