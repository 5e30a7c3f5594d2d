// A window port that keeps its windows as records and every call in a journal, with monitors,
// failures and shortcuts held by "another application" set by the test.
#pragma once

#include "desktop_kit/window_port.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace trovalen::desktop_kit::testing {

struct FakeWindow {
  WindowSpec spec;
  bool shown = false;
  bool ignore_mouse = false;
  bool muted = false;
  bool always_on_top = false;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  PixelSize size;
  std::string url;  // what its page shows
  std::vector<std::string> scripts;
};

class FakeWindowPort final : public WindowPort {
 public:
  // What the test sets.
  std::vector<Monitor> screens;
  bool monitors_fail = false;
  bool build_fails = false;
  bool native_handle_fails = false;
  bool navigate_fails = false;
  double scale = 1.0;
  std::set<std::string> taken_shortcuts;  // held by another application
  bool no_global_shortcuts = false;       // a desktop without them
  // A destruction refused: the window stays (as one still on its way out).
  bool destroy_fails = false;
  // Called on a destruction, as the shell's window events call the controller.
  std::function<void(std::string_view label)> on_destroy;
  // Called after a window call with its journal entry, outside the port's lock: what the shell's
  // thread does meanwhile (a page giving up during an opening).
  std::function<void(std::string_view call)> after_call;

  std::vector<std::string> journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
  }
  void clear_journal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
  }
  std::optional<FakeWindow> window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return std::nullopt;
    return it->second;
  }
  std::set<std::string> shortcuts() const {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  std::vector<std::pair<std::string, std::string>> page_events() const {
    std::lock_guard lock(mutex_);
    return page_events_;
  }

  bool exists(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return windows_.contains(std::string(label));
  }
  WindowResult build(const WindowSpec& spec) override {
    const std::string what = "build " + spec.label;
    WindowResult result;
    {
      std::lock_guard lock(mutex_);
      journal_.push_back(what);
      if (build_fails) {
        result = std::unexpected(std::string("refusée"));
      } else {
        FakeWindow w{.spec = spec, .always_on_top = spec.always_on_top, .url = spec.page};
        w.size = {static_cast<std::uint32_t>(spec.width * scale), static_cast<std::uint32_t>(spec.height * scale)};
        windows_[spec.label] = w;
      }
    }
    if (after_call) after_call(what);
    return result;
  }
  WindowResult show(std::string_view label) override {
    return with(label, "show", [](FakeWindow& w) { w.shown = true; });
  }
  WindowResult unminimize(std::string_view label) override {
    return with(label, "unminimize", [](FakeWindow&) {});
  }
  WindowResult destroy(std::string_view label) override {
    {
      std::lock_guard lock(mutex_);
      journal_.push_back(fmt::format("destroy {}", label));
      if (destroy_fails) return std::unexpected(std::string("refusée"));
      if (!windows_.erase(std::string(label))) return std::unexpected(std::string("pas de fenêtre"));
    }
    if (on_destroy) on_destroy(label);
    return {};
  }
  WindowResult set_size(std::string_view label, PixelSize size) override {
    return with(label, fmt::format("size {}x{}", size.width, size.height), [&](FakeWindow& w) { w.size = size; });
  }
  WindowResult set_position(std::string_view label, std::int32_t x, std::int32_t y) override {
    return with(label, fmt::format("move {},{}", x, y), [&](FakeWindow& w) { w.position = std::pair{x, y}; });
  }
  WindowResult set_always_on_top(std::string_view label, bool on) override {
    return with(label, fmt::format("on top {}", on), [&](FakeWindow& w) { w.always_on_top = on; });
  }
  WindowResult set_ignore_mouse(std::string_view label, bool ignore) override {
    return with(label, fmt::format("ignore mouse {}", ignore), [&](FakeWindow& w) { w.ignore_mouse = ignore; });
  }
  WindowResult mute(std::string_view label) override {
    return with(label, "mute", [](FakeWindow& w) { w.muted = true; });
  }
  std::expected<PixelSize, std::string> content_size(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return std::unexpected(std::string("pas de fenêtre"));
    return it->second.size;
  }
  std::expected<double, std::string> scale_factor(std::string_view) override { return scale; }
  std::expected<std::vector<Monitor>, std::string> monitors() override {
    if (monitors_fail) return std::unexpected(std::string("pas d'écrans"));
    return screens;
  }
  std::optional<Monitor> primary_monitor() override {
    if (monitors_fail) return std::nullopt;
    for (const Monitor& m : screens) {
      if (m.primary) return m;
    }
    return std::nullopt;
  }
  std::optional<Monitor> current_monitor(std::string_view) override {
    if (monitors_fail || screens.empty()) return std::nullopt;
    return screens.back();
  }
  std::expected<std::uint64_t, std::string> native_handle(std::string_view label) override {
    if (native_handle_fails) return std::unexpected(std::string("poignée indisponible"));
    if (!exists(label)) return std::unexpected(std::string("pas de fenêtre"));
    return 0x4200001;
  }
  std::expected<std::string, std::string> current_url(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return std::unexpected(std::string("pas de fenêtre"));
    return it->second.url;
  }
  WindowResult navigate(std::string_view label, std::string_view url) override {
    if (navigate_fails) return std::unexpected(std::string("refusée"));
    return with(label, fmt::format("navigate {}", url), [&](FakeWindow& w) { w.url = std::string(url); });
  }
  WindowResult run_script(std::string_view label, std::string_view script) override {
    return with(label, fmt::format("script {}", script), [&](FakeWindow& w) { w.scripts.emplace_back(script); });
  }
  WindowResult emit_to(std::string_view label, std::string_view event, boost::json::value) override {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(std::string(label))) return std::unexpected(std::string("pas de fenêtre"));
    page_events_.emplace_back(std::string(label), std::string(event));
    return {};
  }
  WindowResult register_shortcut(std::string_view shortcut) override {
    std::lock_guard lock(mutex_);
    journal_.push_back(fmt::format("register {}", shortcut));
    if (no_global_shortcuts) return std::unexpected(std::string(kShortcutsUnsupported));
    if (taken_shortcuts.contains(std::string(shortcut))) return std::unexpected(std::string("déjà pris"));
    registered_.insert(std::string(shortcut));
    return {};
  }
  WindowResult unregister_shortcut(std::string_view shortcut) override {
    std::lock_guard lock(mutex_);
    journal_.push_back(fmt::format("unregister {}", shortcut));
    if (!registered_.erase(std::string(shortcut))) return std::unexpected(std::string("pas enregistré"));
    return {};
  }

 private:
  template <class F>
  WindowResult with(std::string_view label, const std::string& what, F&& f) {
    WindowResult result;
    {
      std::lock_guard lock(mutex_);
      journal_.push_back(what);
      auto it = windows_.find(std::string(label));
      if (it == windows_.end()) {
        result = std::unexpected(std::string("pas de fenêtre"));
      } else {
        f(it->second);
      }
    }
    if (after_call) after_call(what);
    return result;
  }

  mutable std::mutex mutex_;
  std::map<std::string, FakeWindow> windows_;
  std::vector<std::string> journal_;
  std::set<std::string> registered_;
  std::vector<std::pair<std::string, std::string>> page_events_;
};

// A 1920 x 1080 primary monitor with a 40-pixel task bar at the bottom.
inline Monitor full_hd_monitor() {
  return {
      .name = "HDMI-1", .bounds = {0, 0, 1920, 1080}, .work_area = {0, 0, 1920, 1040}, .scale = 1.0, .primary = true};
}

}  // namespace trovalen::desktop_kit::testing
