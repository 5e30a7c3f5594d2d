// Viewer level-ups announced in the room (barrage messages): a viewer reached a new gifter level
// or a new fan-team level. The announcement is read inside the webcast handler; the dock, the
// live page that shows the notices, is updated afterwards through the handler's dock handle,
// which the overlays state fills at start-up.
#pragma once

#include "base/clock.h"
#include "core/messages_room.h"
#include "gifts/image_urls.h"
#include "live_records/zeza_event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace trovalen::tiktok {

// Barrage types of the two announcements.
inline constexpr std::int32_t kBarrageGifterLevelUp = 8;
inline constexpr std::int32_t kBarrageTeamLevelUp = 10;

// Which level changed.
enum class LevelKind { Gifter, Team };

// A viewer with the new level filled in.
struct LevelUpCandidate {
  ZezaUser viewer;
  LevelKind kind = LevelKind::Gifter;
  std::uint32_t level = 0;  // 1 to 50
  friend bool operator==(const LevelUpCandidate&, const LevelUpCandidate&) = default;
};

// The announcement of a barrage message, if it is one that names a usable viewer and level (the
// viewer read as convert_zeza_user does).
[[nodiscard]] std::optional<LevelUpCandidate> extract_level_up(const castwell::WebcastBarrageMessage& message,
                                                               bool owner_known, std::int64_t owner_id,
                                                               const gifts::CdnImageUrlCache& images);

// The dock as level-up notices use it. Every call happens inside LevelUpDockHost::with_locked_dock.
class LevelUpDock {
 public:
  virtual ~LevelUpDock() = default;
  // Whether the level-up list holds a notice for this viewer, kind and level.
  [[nodiscard]] virtual bool has_level_up(std::string_view viewer_key, LevelKind kind, std::uint32_t level) const = 0;
  // Whether the dock has a card for the viewer, and the card's level of that kind.
  [[nodiscard]] virtual std::optional<std::optional<std::uint32_t>> card_level(std::string_view viewer_key,
                                                                               LevelKind kind) const = 0;
  // Clears the gifter badge and colour of the viewer's card, when there is one.
  virtual void clear_card_gifter_badge(std::string_view viewer_key) = 0;
  // Records the notice: records or refreshes the viewer's card (flags of the card kept, eviction
  // allowed; when the dock refuses, a card built from `viewer` with arrival number 0), raises both
  // entry counters, and appends the notice to the level-up list, which keeps the newest 20.
  virtual void add_level_up(const ZezaUser& viewer, std::string_view viewer_key, LevelKind kind, std::uint32_t level,
                            std::uint32_t previous_level, std::uint64_t now_ms) = 0;
};

// The overlays state as the dock handle holds it.
class LevelUpDockHost {
 public:
  virtual ~LevelUpDockHost() = default;
  // Runs `work` with the overlays state locked.
  virtual void with_locked_dock(const std::function<void(LevelUpDock&)>& work) = 0;
  // Raises the change signal that wakes the dock's readers (called with nothing locked).
  virtual void notify_changed() = 0;
};

// Where level-up notices go: the dock and the clock that dates the notices, empty until the
// overlays state fills it.
class LevelUpDockHandle {
 public:
  // Fills the handle (the overlays state loader does, once at start-up).
  void set(std::weak_ptr<LevelUpDockHost> host, std::shared_ptr<const Clock> clock);

  // Empties it.
  void clear() { set({}, nullptr); }

  // Records a level-up notice in the dock, when there is a dock and the notice is new and not
  // below the level the dock already knows. Never called with the handler's context held.
  void apply(const LevelUpCandidate& candidate);

 private:
  std::mutex mutex_;
  std::weak_ptr<LevelUpDockHost> host_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace trovalen::tiktok
