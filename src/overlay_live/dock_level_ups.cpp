#include "overlay_live/dock_level_ups.h"

#include "overlay_live/dock_demo.h"

namespace trovalen::overlay_live {
namespace {

using overlay_live::DockLevelKind;
using overlay_live::DockState;

DockLevelKind dock_kind(tiktok::LevelKind kind) {
  return kind == tiktok::LevelKind::Team ? DockLevelKind::Team : DockLevelKind::Gifter;
}

// The live dock state, locked by the caller, as level-up notices use it.
class LockedDockLevelUps final : public tiktok::LevelUpDock {
 public:
  explicit LockedDockLevelUps(DockState& state) : state_(state) {}

  bool has_level_up(std::string_view viewer_key, tiktok::LevelKind kind, std::uint32_t level) const override {
    return overlay_live::dock_has_level_up(state_, viewer_key, dock_kind(kind), level);
  }
  std::optional<std::optional<std::uint32_t>> card_level(std::string_view viewer_key,
                                                         tiktok::LevelKind kind) const override {
    return overlay_live::dock_card_level(state_, viewer_key, dock_kind(kind));
  }
  void clear_card_gifter_badge(std::string_view viewer_key) override {
    overlay_live::dock_clear_card_gifter_badge(state_, viewer_key);
  }
  void add_level_up(const ZezaUser& viewer, std::string_view /*viewer_key: the trimmed id of viewer*/,
                    tiktok::LevelKind kind, std::uint32_t level, std::uint32_t previous_level,
                    std::uint64_t now_ms) override {
    overlay_live::dock_add_level_up(state_, viewer, dock_kind(kind), level, previous_level, now_ms);
  }

 private:
  DockState& state_;
};

}  // namespace

void DockLevelUps::with_locked_dock(const std::function<void(tiktok::LevelUpDock&)>& work) {
  const auto dock = dock_.lock();
  if (!dock) return;
  dock->live.with([&](DockState& state) {
    LockedDockLevelUps view(state);
    work(view);
  });
}

void DockLevelUps::notify_changed() {
  if (const auto dock = dock_.lock()) dock->changed.notify();
}

}  // namespace trovalen::overlay_live
