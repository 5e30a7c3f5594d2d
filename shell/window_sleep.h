// The main window's pause while nobody can see it: its page is told it is not visible (so the
// engine stops drawing it) while the window is hidden or minimised, and visible again as soon as
// it can be seen. The shell checks at each window event that changes what can be seen (nothing
// polls). Only changes are applied and logged, once each, whichever check finds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace trovalen::shell {

class MainWindowDrawing {
 public:
  enum State : std::uint8_t { none = 0, shown = 1, hidden = 2 };

  // Records the result of one check; returns the visibility to apply when it differs from the
  // last one applied (and logs "fenêtre principale : affichée" or "... : cachée, plus dessinée").
  std::optional<bool> update(bool can_be_seen);

  // Forgets the last state, so that the next check applies its result again (after a change
  // could not be applied).
  void reset() { state_ = none; }

  State state() const { return static_cast<State>(state_.load()); }

 private:
  std::atomic<std::uint8_t> state_{none};
};

// Whether the main window can be seen, from what the window system says of it.
struct MainWindowLook {
  bool visible = false;
  bool minimized = false;
  int width = 0;
  int height = 0;
};
[[nodiscard]] bool main_window_can_be_seen(const MainWindowLook& look);

}  // namespace trovalen::shell
