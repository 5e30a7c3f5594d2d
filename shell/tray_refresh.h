// Keeps the tray menu's status line current: two seconds after the start and two seconds after
// each change of the live status the status is read, and only a changed text is posted to the UI
// thread. While the status stays the same the task sleeps.
#pragma once

#include "live_records/zeza_status.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::shell {

class TrayMenuModel;
class UiDispatcher;

inline constexpr std::chrono::milliseconds kTrayRefreshInterval{2000};

// The last status text set on the menu; says which new texts need an update.
class TrayStatusTracker {
 public:
  explicit TrayStatusTracker(std::string initial) : last_(std::move(initial)) {}
  // The text to post when it differs byte for byte from the last one; it becomes the last one
  // whether or not the update then succeeds.
  std::optional<std::string> next(std::string text);

 private:
  std::string last_;
};

// Runs until the process ends (it takes no cancellation token). `status` may be null while the
// application state is not registered: there is then nothing to follow and the task ends.
boost::asio::awaitable<void> tray_refresh_task(std::shared_ptr<ZezaStatusSlot> status, std::string initial_text,
                                               std::shared_ptr<UiDispatcher> ui, std::shared_ptr<TrayMenuModel> menu,
                                               std::chrono::milliseconds interval = kTrayRefreshInterval);

}  // namespace trovalen::shell
