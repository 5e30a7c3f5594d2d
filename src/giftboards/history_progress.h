// The progress of the TIK360 gift history import, as the gift boards tab shows it: the event
// "gift_boards_history_progress" {step, done, total}.
#pragma once

#include <cstdint>
#include <string>

namespace trovalen {
class UiEvents;
}

namespace trovalen::giftboards {

struct HistoryProgress {
  std::string step;  // the French description of the step under way
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const HistoryProgress&, const HistoryProgress&) = default;
};

// Emits one report; a failed emit is logged, never told to the caller.
void report_history_progress(UiEvents& ui, const HistoryProgress& progress);

}  // namespace trovalen::giftboards
