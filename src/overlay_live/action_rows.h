// The rows of the action feed overlays: the game actions the live sent, newest first, each with
// whether the game took it. One ring shared by every action feed overlay (each reads it through
// its own settings), and one per overlay preview.
#pragma once

#include "overlay_store/game_state.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace trovalen::overlay_live {

inline constexpr std::size_t kMaxActionRows = 50;

enum class ActionStatus : std::uint8_t { pending, ok, failed };

struct ActionRow {
  std::uint64_t seq = 0;  // a known number is the same row, whose status may have changed
  std::string action;     // the action's display name
  std::string game;       // the game's display name
  overlay_store::Viewer viewer;
  ActionStatus status = ActionStatus::pending;
  std::optional<std::string> message;  // why it failed
  std::uint64_t at_ms = 0;
  std::string dispatch_id;  // which outcome settles it; empty for the previews' rows
  friend bool operator==(const ActionRow&, const ActionRow&) = default;
};

// Newest first, at most kMaxActionRows.
using ActionRows = std::deque<ActionRow>;

}  // namespace trovalen::overlay_live
