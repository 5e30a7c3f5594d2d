// Fakes shared by the shell's tests: a dispatcher whose posted work runs when the test says so,
// and a floating dock controller that records what it was asked.
#pragma once

#include "shell/dock_float_port.h"
#include "shell/ui_dispatcher.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::shell::testing {

class ManualDispatcher final : public UiDispatcher {
 public:
  std::expected<void, std::string> post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::string("fermé"));
    queue_.push_back(std::move(task));
    ++posted_;
    return {};
  }
  // Runs what was posted so far, on the calling thread; returns how many ran.
  std::size_t run_pending() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(queue_);
    }
    for (auto& t : tasks) t();
    return tasks.size();
  }
  std::size_t posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::size_t posted_ = 0;
  bool closed_ = false;
};

class FakeDock final : public DockFloatControl {
 public:
  DockMenuState state;
  std::vector<std::string> calls;
  std::vector<std::function<void(const DockMenuState&)>> listeners;
  std::expected<void, std::string> open_result;

  DockMenuState menu_state() const override { return state; }
  void add_state_listener(std::function<void(const DockMenuState&)> l) override { listeners.push_back(std::move(l)); }
  void set_locked(bool locked) override {
    calls.push_back(locked ? "lock" : "unlock");
    state.locked = locked;
  }
  std::expected<void, std::string> open() override {
    calls.push_back("open");
    return open_result;
  }
  void close() override { calls.push_back("close"); }
  void close_on_exit() override { calls.push_back("close_on_exit"); }
  void window_resized(std::uint32_t w, std::uint32_t h) override {
    calls.push_back("resized " + std::to_string(w) + "x" + std::to_string(h));
  }
  void window_moved(std::int32_t x, std::int32_t y) override {
    calls.push_back("moved " + std::to_string(x) + "," + std::to_string(y));
  }
  void window_destroyed() override { calls.push_back("destroyed"); }
  void page_gave_up() override { calls.push_back("page_gave_up"); }
  void shortcut_pressed(std::string_view id) override { calls.push_back("shortcut " + std::string(id)); }
  void publish() {
    for (auto& l : listeners) l(state);
  }
};

}  // namespace trovalen::shell::testing
