// Live events for the dock's tests: viewers by id, and events applied to a data set at a time.
#pragma once

#include "live_records/zeza_event.h"
#include "overlay_live/dock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace trovalen::overlay_dock::testing {

inline constexpr std::uint64_t kDockT0 = 1'700'000'000'000;

inline ZezaUser dock_viewer(std::string id, std::string nick) {
  ZezaUser user;
  user.id = std::move(id);
  user.nick = std::move(nick);
  return user;
}

inline ZezaEventKind::Gift dock_gift(std::uint64_t id, std::string name, std::uint32_t diamonds, std::uint32_t count,
                                     bool finished) {
  ZezaEventKind::Gift gift;
  gift.gift_id = id;
  gift.gift_name = std::move(name);
  gift.diamonds = diamonds;
  gift.count = count;
  gift.streakable = true;
  gift.streak_finished = finished;
  return gift;
}

// Applies `kind` from `user` (none: an event without viewer) at kDockT0 + `at_ms`.
inline bool dock_apply(overlay_live::DockState& set, ZezaEventKind kind, std::optional<ZezaUser> user,
                       std::uint64_t at_ms = 0, bool test = false) {
  ZezaEvent event;
  event.kind = std::move(kind);
  event.user = std::move(user);
  return overlay_live::dock_apply_event(set, event, std::nullopt, kDockT0 + at_ms, test);
}

}  // namespace trovalen::overlay_dock::testing
