// Global shortcuts on an X11 desktop: each shortcut is a key grab on the root window (with the
// Num Lock and Caps Lock variants, so that either lock state still reaches it), read by one thread
// of this file over its own connection; the handler is called on that thread. Without an X server (a Wayland-only
// session, no DISPLAY) registering is refused as unsupported, so the features that use a shortcut say so to the user.
#include "platform/global_shortcuts.h"
#include "platform/x11_connection_linux.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::platform {
namespace {

struct Chord {
  unsigned int modifiers = 0;
  KeyCode key = 0;
  auto operator<=>(const Chord&) const = default;
};

// The X key name of a key of the shortcut grammar ("ArrowUp" is "Up", "Numpad7" is "KP_7").
std::string x_key_name(const std::string& key) {
  static const std::map<std::string, std::string> kNames = {
      {"ArrowUp", "Up"},    {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"}, {"PageUp", "Prior"},
      {"PageDown", "Next"}, {"Enter", "Return"},   {"Space", "space"},    {"Home", "Home"},        {"End", "End"},
      {"Insert", "Insert"}, {"Delete", "Delete"},  {"Tab", "Tab"},
  };
  if (auto it = kNames.find(key); it != kNames.end()) return it->second;
  if (key.size() == 7 && key.starts_with("Numpad")) return "KP_" + key.substr(6);
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  return key;
}

// "Ctrl+Alt+Shift+Super+K": the modifiers and the key's code on `display`; nothing when the text
// does not name one key after its modifiers or the keyboard has no such key.
std::optional<Chord> parse_chord(Display* display, std::string_view text) {
  Chord chord;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (part.empty() || key) return std::nullopt;
    if (part == "Ctrl") {
      chord.modifiers |= ControlMask;
    } else if (part == "Alt") {
      chord.modifiers |= Mod1Mask;
    } else if (part == "Shift") {
      chord.modifiers |= ShiftMask;
    } else if (part == "Super") {
      chord.modifiers |= Mod4Mask;
    } else {
      key = part;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return std::nullopt;
  const KeySym sym = XStringToKeysym(x_key_name(*key).c_str());
  if (sym == NoSymbol) return std::nullopt;
  chord.key = XKeysymToKeycode(display, sym);
  if (chord.key == 0) return std::nullopt;
  return chord;
}

// The lock states a grab must also cover.
constexpr std::array<unsigned int, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit X11GlobalShortcuts(ShortcutHandler handler) : handler_(std::move(handler)) {}

  // Opens the connection and starts reading; false when no X server can be reached.
  bool start() {
    display_ = connection_.get();
    if (!display_) return false;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    XSelectInput(display_, DefaultRootWindow(display_), KeyPressMask | KeyReleaseMask);
    // Held keys repeat as presses only: no release between two of them.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    XFlush(display_);
    reader_ = std::thread([this] { read_events(); });
    return true;
  }

  ~X11GlobalShortcuts() override {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
    if (reader_.joinable()) reader_.join();
    if (wake_ >= 0) ::close(wake_);
  }

  std::expected<void, PlatformError> register_shortcut(std::string_view shortcut) override {
    std::lock_guard lock(mutex_);
    if (connection_.lost()) return std::unexpected(PlatformError{PlatformErrorKind::unsupported, {}});
    if (by_text_.contains(std::string(shortcut))) return {};
    auto chord = parse_chord(display_, shortcut);
    if (!chord) return std::unexpected(PlatformError{PlatformErrorKind::system, "touche inconnue du clavier"});
    const int errors_before = connection_.errors();
    const Window root = DefaultRootWindow(display_);
    for (unsigned int lock_state : kLockVariants) {
      XGrabKey(display_, chord->key, chord->modifiers | lock_state, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display_, False);
    if (connection_.errors() != errors_before) {
      // Another program holds the combination: what was grabbed of it is given back.
      for (unsigned int lock_state : kLockVariants)
        XUngrabKey(display_, chord->key, chord->modifiers | lock_state, root);
      XSync(display_, False);
      return std::unexpected(PlatformError{PlatformErrorKind::system, "combinaison déjà prise"});
    }
    by_text_[std::string(shortcut)] = *chord;
    return {};
  }

  std::expected<void, PlatformError> unregister_shortcut(std::string_view shortcut) override {
    std::lock_guard lock(mutex_);
    auto it = by_text_.find(std::string(shortcut));
    if (it == by_text_.end()) return {};
    if (connection_.lost()) {
      // The server that held the grab is gone, and with it the grab; its display is not asked
      // anything more (see X11Connection).
      by_text_.erase(it);
      return {};
    }
    const Window root = DefaultRootWindow(display_);
    for (unsigned int lock_state : kLockVariants) {
      XUngrabKey(display_, it->second.key, it->second.modifiers | lock_state, root);
    }
    XSync(display_, False);
    by_text_.erase(it);
    return {};
  }

  bool is_registered(std::string_view shortcut) const override {
    std::lock_guard lock(mutex_);
    return by_text_.contains(std::string(shortcut));
  }

 private:
  void read_events() {
    std::array<pollfd, 2> fds{};
    fds[0] = {ConnectionNumber(display_), POLLIN, 0};
    fds[1] = {wake_, POLLIN, 0};
    while (true) {
      std::vector<std::pair<std::string, ShortcutState>> fired;
      {
        std::lock_guard lock(mutex_);
        if (connection_.lost()) return;
        while (XPending(display_) > 0) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type != KeyPress && event.type != KeyRelease) continue;
          const Chord pressed{event.xkey.state & (ControlMask | Mod1Mask | ShiftMask | Mod4Mask),
                              static_cast<KeyCode>(event.xkey.keycode)};
          for (const auto& [text, chord] : by_text_) {
            if (chord == pressed) {
              fired.emplace_back(text, event.type == KeyPress ? ShortcutState::pressed : ShortcutState::released);
            }
          }
        }
      }
      for (const auto& [text, state] : fired) handler_(text, state);
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
    }
  }

  ShortcutHandler handler_;
  X11Connection connection_;
  Display* display_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, Chord, std::less<>> by_text_;
  int wake_ = -1;
  std::thread reader_;
};

class UnsupportedGlobalShortcuts final : public GlobalShortcuts {
 public:
  std::expected<void, PlatformError> register_shortcut(std::string_view) override {
    return std::unexpected(PlatformError{PlatformErrorKind::unsupported, {}});
  }
  std::expected<void, PlatformError> unregister_shortcut(std::string_view) override { return {}; }
  bool is_registered(std::string_view) const override { return false; }
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_global_shortcuts(ShortcutHandler handler) {
  // Every request on the connection is made under the object's lock, so the X library needs no
  // thread support of its own.
  auto x11 = std::make_unique<X11GlobalShortcuts>(std::move(handler));
  if (!x11->start()) return std::make_unique<UnsupportedGlobalShortcuts>();
  return x11;
}

}  // namespace trovalen::platform
