#include "keyboard/key_names.h"

#include <algorithm>
#include <array>

namespace trovalen::keyboard {
namespace {

// Scan codes 0x01 to 0x58 without prefix; an empty text has no name.
constexpr std::array<std::string_view, 0x58> kPlain = {
    "Escape",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Digit0",
    "Minus",
    "Equal",
    "Backspace",
    "Tab",
    "KeyQ",
    "KeyW",
    "KeyE",
    "KeyR",
    "KeyT",
    "KeyY",
    "KeyU",
    "KeyI",
    "KeyO",
    "KeyP",
    "BracketLeft",
    "BracketRight",
    "Enter",
    "ControlLeft",
    "KeyA",
    "KeyS",
    "KeyD",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyJ",
    "KeyK",
    "KeyL",
    "Semicolon",
    "Quote",
    "Backquote",
    "ShiftLeft",
    "Backslash",
    "KeyZ",
    "KeyX",
    "KeyC",
    "KeyV",
    "KeyB",
    "KeyN",
    "KeyM",
    "Comma",
    "Period",
    "Slash",
    "ShiftRight",
    "NumpadMultiply",
    "AltLeft",
    "Space",
    "CapsLock",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "NumLock",
    "ScrollLock",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadSubtract",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "NumpadAdd",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad0",
    "NumpadDecimal",
    "PrintScreen",
    "",
    "IntlBackslash",
    "F11",
    "F12",
};

struct E0Key {
  std::uint16_t code;
  std::string_view name;
};

constexpr std::array<E0Key, 18> kE0 = {{
    {0x1C, "NumpadEnter"},
    {0x1D, "ControlRight"},
    {0x35, "NumpadDivide"},
    {0x37, "PrintScreen"},
    {0x38, "AltRight"},
    {0x47, "Home"},
    {0x48, "ArrowUp"},
    {0x49, "PageUp"},
    {0x4B, "ArrowLeft"},
    {0x4D, "ArrowRight"},
    {0x4F, "End"},
    {0x50, "ArrowDown"},
    {0x51, "PageDown"},
    {0x52, "Insert"},
    {0x53, "Delete"},
    {0x5B, "MetaLeft"},
    {0x5C, "MetaRight"},
    {0x5D, "ContextMenu"},
}};

constexpr std::array<std::string_view, 8> kOthers = {"Pause",   "MouseLeft", "MouseRight", "MouseMiddle",
                                                     "MouseX1", "MouseX2",   "WheelUp",    "WheelDown"};

// The vocabulary once: the plain names (PrintScreen once), the E0 names not already there,
// Pause and the mouse.
const std::array<std::string_view, 112>& vocabulary() {
  static const std::array<std::string_view, 112> names = [] {
    std::array<std::string_view, 112> out{};
    std::size_t n = 0;
    auto add = [&](std::string_view name) {
      if (name.empty() || std::find(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), name) !=
                              out.begin() + static_cast<std::ptrdiff_t>(n)) {
        return;
      }
      if (n < out.size()) out[n++] = name;
    };
    for (auto name : kPlain) add(name);
    for (const auto& key : kE0) add(key.name);
    for (auto name : kOthers) add(name);
    return out;
  }();
  return names;
}

}  // namespace

std::span<const std::string_view> key_names() { return vocabulary(); }

std::optional<std::string_view> static_key_name(std::string_view name) {
  const auto& names = vocabulary();
  auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end() || name.empty()) return std::nullopt;
  return *found;
}

bool is_known_key_name(std::string_view name) { return static_key_name(name).has_value(); }

std::optional<std::string_view> key_name_of(const KeyReport& report) {
  if (report.vkey == 0x13) return "Pause";
  if (report.e1) return report.make_code == 0x1D ? std::optional<std::string_view>("Pause") : std::nullopt;
  if (report.vkey == 0x90) return "NumLock";
  if (report.vkey == 0xFF) return std::nullopt;
  if (report.e0) {
    for (const auto& key : kE0) {
      if (key.code == report.make_code) return key.name;
    }
    return std::nullopt;
  }
  if (report.make_code >= 0x01 && report.make_code <= 0x58) {
    std::string_view name = kPlain[report.make_code - 1];
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

std::uint16_t check_vkey_of(std::string_view name, std::uint16_t stored_vkey) {
  struct Fixed {
    std::string_view name;
    std::uint16_t vkey;
  };
  static constexpr std::array<Fixed, 11> kFixed = {{{"ShiftLeft", 0xA0},
                                                    {"ShiftRight", 0xA1},
                                                    {"ControlLeft", 0xA2},
                                                    {"ControlRight", 0xA3},
                                                    {"AltLeft", 0xA4},
                                                    {"AltRight", 0xA5},
                                                    {"MouseLeft", 0x01},
                                                    {"MouseRight", 0x02},
                                                    {"MouseMiddle", 0x04},
                                                    {"MouseX1", 0x05},
                                                    {"MouseX2", 0x06}}};
  for (const auto& fixed : kFixed) {
    if (fixed.name == name) return fixed.vkey;
  }
  return stored_vkey;
}

}  // namespace trovalen::keyboard
