#include "platform/input_sink.h"
#include "platform/x11_connection_linux.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

namespace trovalen::platform {
namespace {

struct E0Key {
  std::uint32_t evdev;
  std::uint16_t make_code;
};

// The keys that take the E0 prefix, by evdev code.
constexpr std::array<E0Key, 18> kE0Keys = {{
    {96, 0x1C},   // keypad Enter
    {97, 0x1D},   // right Control
    {98, 0x35},   // keypad /
    {99, 0x37},   // Print Screen
    {100, 0x38},  // right Alt
    {102, 0x47},  // Home
    {103, 0x48},  // Up
    {104, 0x49},  // Page Up
    {105, 0x4B},  // Left
    {106, 0x4D},  // Right
    {107, 0x4F},  // End
    {108, 0x50},  // Down
    {109, 0x51},  // Page Down
    {110, 0x52},  // Insert
    {111, 0x53},  // Delete
    {125, 0x5B},  // left Meta
    {126, 0x5C},  // right Meta
    {127, 0x5D},  // Menu
}};
constexpr std::uint32_t kEvdevPause = 119;
constexpr std::uint32_t kLastPlainCode = 88;
constexpr std::uint16_t kVkeyBase = 0x100;
constexpr int kEvdevToX = 8;

// The windows virtual keys that the safety check asks about by name, as evdev codes.
struct FixedKey {
  std::uint16_t vkey;
  std::uint32_t evdev;
};
constexpr std::array<FixedKey, 6> kModifiers = {{
    {0xA0, 42},   // left Shift
    {0xA1, 54},   // right Shift
    {0xA2, 29},   // left Control
    {0xA3, 97},   // right Control
    {0xA4, 56},   // left Alt
    {0xA5, 100},  // right Alt
}};

struct ButtonFlags {
  std::uint32_t button;
  std::uint16_t down;
  std::uint16_t up;
};
constexpr std::array<ButtonFlags, 5> kButtons = {{
    {1, 0x0001, 0x0002},
    {3, 0x0004, 0x0008},
    {2, 0x0010, 0x0020},
    {8, 0x0040, 0x0080},
    {9, 0x0100, 0x0200},
}};
constexpr std::uint16_t kWheel = 0x0400;
constexpr std::int16_t kWheelNotch = 120;

std::unexpected<std::string> refused(std::string_view why) {
  return std::unexpected(std::string("capture du clavier impossible : ") + std::string(why));
}

class XInputSink final : public InputSink {
 public:
  ~XInputSink() override { stop(); }

  std::expected<void, std::string> start(InputSinkEvents events) override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return refused("elle est déjà en cours");
    Display* display = events_connection_.get();
    if (!display) return refused("pas d'écran X (DISPLAY)");
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
      events_connection_.close();
      return refused("extension XInput 2 absente du serveur X");
    }
    // Raw events come to the root window whichever window has the focus; the master devices
    // report each press once, whichever keyboard or mouse made it.
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> raw{};
    XISetMask(raw.data(), XI_RawKeyPress);
    XISetMask(raw.data(), XI_RawKeyRelease);
    XISetMask(raw.data(), XI_RawButtonPress);
    XISetMask(raw.data(), XI_RawButtonRelease);
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> hierarchy{};
    XISetMask(hierarchy.data(), XI_HierarchyChanged);
    std::array<XIEventMask, 2> masks = {{
        {XIAllMasterDevices, static_cast<int>(raw.size()), raw.data()},
        {XIAllDevices, static_cast<int>(hierarchy.size()), hierarchy.data()},
    }};
    XISelectEvents(display, DefaultRootWindow(display), masks.data(), static_cast<int>(masks.size()));
    XSync(display, False);
    if (events_connection_.lost()) {
      events_connection_.close();
      return refused("serveur X perdu");
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
      events_connection_.close();
      return refused("eventfd refusé");
    }
    try {
      thread_ = std::thread([this, display, opcode, events = std::move(events)] { run(display, opcode, events); });
    } catch (const std::system_error& e) {
      ::close(wake_);
      wake_ = -1;
      events_connection_.close();
      return std::unexpected(std::string("thread de capture : ") + e.what());
    }
    ::pthread_setname_np(thread_.native_handle(), "kb-capture");
    return {};
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    wake_ = -1;
    events_connection_.close();
  }

  std::optional<bool> key_is_down(std::uint16_t vkey) override {
    std::lock_guard lock(state_mutex_);
    Display* display = state_connection_.get();
    if (!display) return std::nullopt;
    if (vkey == 0x01 || vkey == 0x02 || vkey == 0x04) {
      Window root = None;
      Window child = None;
      int x = 0, y = 0, wx = 0, wy = 0;
      unsigned int mask = 0;
      if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask) ||
          state_connection_.lost()) {
        return std::nullopt;
      }
      const unsigned int button = vkey == 0x01 ? Button1Mask : vkey == 0x02 ? Button3Mask : Button2Mask;
      return (mask & button) != 0;
    }
    std::uint32_t evdev = 0;
    if (vkey > kVkeyBase) {
      evdev = vkey - kVkeyBase;
    } else if (auto fixed = std::find_if(kModifiers.begin(), kModifiers.end(),
                                         [&](const FixedKey& k) { return k.vkey == vkey; });
               fixed != kModifiers.end()) {
      evdev = fixed->evdev;
    } else {
      return std::nullopt;  // the side buttons: the core protocol does not tell
    }
    const std::uint32_t keycode = evdev + kEvdevToX;
    if (keycode > 255) return std::nullopt;
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    if (state_connection_.lost()) return std::nullopt;
    return (static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8) & 1) != 0;
  }

 private:
  void run(Display* display, int opcode, const InputSinkEvents& events) {
    std::array<pollfd, 2> fds = {{{ConnectionNumber(display), POLLIN, 0}, {wake_, POLLIN, 0}}};
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
        deliver(cookie, events);
        XFreeEventData(display, cookie);
      }
      if (events_connection_.lost()) {
        // The X server has gone: the keys it reported down will never come up.
        if (events.device_removed) events.device_removed();
        return;
      }
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) return;
      if (fds[0].revents & (POLLERR | POLLHUP)) {
        // Let the X library find the loss on its next read.
        XPending(display);
        if (events.device_removed) events.device_removed();
        return;
      }
    }
  }

  static void deliver(const XGenericEventCookie* cookie, const InputSinkEvents& events) {
    if (cookie->evtype == XI_HierarchyChanged) {
      const auto* changed = static_cast<const XIHierarchyEvent*>(cookie->data);
      if ((changed->flags & (XISlaveRemoved | XIMasterRemoved)) && events.device_removed) events.device_removed();
      return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    const bool release = cookie->evtype == XI_RawKeyRelease || cookie->evtype == XI_RawButtonRelease;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      if (raw->detail < kEvdevToX) return;
      auto report = key_report_of_evdev(static_cast<std::uint32_t>(raw->detail - kEvdevToX), release);
      if (report && events.key) events.key(*report);
    } else if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
      if (raw->detail < 0) return;
      auto report = mouse_report_of_x_button(static_cast<std::uint32_t>(raw->detail), release);
      if (report && events.mouse) events.mouse(*report);
    }
  }

  std::mutex mutex_;  // start and stop
  X11Connection events_connection_;
  std::thread thread_;
  int wake_ = -1;
  std::mutex state_mutex_;  // key_is_down
  X11Connection state_connection_;
};

}  // namespace

std::optional<RawKeyReport> key_report_of_evdev(std::uint32_t code, bool release) {
  RawKeyReport report;
  report.key_break = release;
  report.vkey = static_cast<std::uint16_t>(kVkeyBase + code);
  if (code >= 1 && code <= kLastPlainCode) {
    report.make_code = static_cast<std::uint16_t>(code);
    return report;
  }
  if (code == kEvdevPause) {
    report.make_code = 0x1D;
    report.e1 = true;
    return report;
  }
  auto e0 = std::find_if(kE0Keys.begin(), kE0Keys.end(), [&](const E0Key& k) { return k.evdev == code; });
  if (e0 == kE0Keys.end()) return std::nullopt;
  report.make_code = e0->make_code;
  report.e0 = true;
  return report;
}

std::optional<RawMouseReport> mouse_report_of_x_button(std::uint32_t button, bool release) {
  if (button == 4 || button == 5) {
    if (release) return std::nullopt;
    return RawMouseReport{kWheel, button == 4 ? kWheelNotch : static_cast<std::int16_t>(-kWheelNotch)};
  }
  auto found = std::find_if(kButtons.begin(), kButtons.end(), [&](const ButtonFlags& b) { return b.button == button; });
  if (found == kButtons.end()) return std::nullopt;
  return RawMouseReport{release ? found->up : found->down, 0};
}

std::unique_ptr<InputSink> system_input_sink() { return std::make_unique<XInputSink>(); }

}  // namespace trovalen::platform
