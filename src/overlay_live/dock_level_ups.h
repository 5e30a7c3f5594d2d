// The dock's level-up notices as the live's webcast handler records them: the live dock state
// behind its own lock, and the dock's change signal. The handler keeps a weak reference to this
// host, and the host a weak one to the dock, so neither keeps the other alive.
#pragma once

#include "tiktok/level_ups.h"

#include <memory>

namespace trovalen::overlay_live {

struct DockShared;

class DockLevelUps final : public tiktok::LevelUpDockHost {
 public:
  explicit DockLevelUps(std::weak_ptr<DockShared> dock) : dock_(std::move(dock)) {}

  // Runs `work` over the live dock state under its lock; nothing once the dock is gone.
  void with_locked_dock(const std::function<void(tiktok::LevelUpDock&)>& work) override;
  void notify_changed() override;

 private:
  std::weak_ptr<DockShared> dock_;
};

}  // namespace trovalen::overlay_live
