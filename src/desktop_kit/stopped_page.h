// What the windows of their own (the floating dock, the IRL display) do when the shell gives
// their page up after it ended again and again: the window is closed with one log line, their
// status says so until an opening makes a new window, an opening that meets the stopped window
// still on its way out is refused, and an opening under way when the page gives up learns it.
#pragma once

#include "base/locked.h"
#include "desktop_kit/window_port.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace trovalen::desktop_kit {

// How one window speaks of itself.
struct StoppedPageTexts {
  // The subject of its log lines: "dock par-dessus le jeu".
  std::string_view window;
  // The start of its refusals: "Fenêtre du dock non ouverte".
  std::string_view not_opened;
  // How the streamer brings it back: "« Ouvrir » sur la page Dock en ouvre une nouvelle".
  std::string_view how_to_reopen;
};

// What a status says of the window.
struct StoppedPageView {
  // The window exists and its page was not given up (a given-up window is hidden and on its
  // way out).
  bool open = false;
  bool page_stopped = false;
};

// One opening, from its start to the check after its window calls.
struct PageOpening {
  std::uint64_t gave_ups = 0;
};

// Thread-safe; no window call is made under its lock, so the shell's thread may give the page
// up while an opening waits for it.
class StoppedPage {
 public:
  StoppedPage(std::string_view label, StoppedPageTexts texts);

  // The page gave up: logs it, marks the window stopped and destroys it (a refusal is logged).
  void gave_up(WindowPort* port);
  [[nodiscard]] bool stopped() const;
  [[nodiscard]] StoppedPageView view(WindowPort* port) const;

  // Starts an opening: refused while the stopped window still exists (shown again it would stay
  // blank); otherwise the mark goes, and the opening is followed until `check_opening`.
  [[nodiscard]] std::expected<PageOpening, std::string> begin_opening(WindowPort& port);
  // After the opening's window calls: the refusal when the page gave up since `opening` began
  // (the window is going, and the stopped mark stays).
  [[nodiscard]] std::expected<void, std::string> check_opening(PageOpening opening) const;
  // The window was switched off: no longer stopped.
  void clear();

 private:
  struct State {
    bool stopped = false;
    std::uint64_t gave_ups = 0;
  };

  std::string label_;
  StoppedPageTexts texts_;
  Locked<State> state_;
};

}  // namespace trovalen::desktop_kit
