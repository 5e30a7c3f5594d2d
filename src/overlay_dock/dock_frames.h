// The JSON the dock page reads: its stream's frames, written from one locked dock data set with
// only what changed since the connection's last frame, and a viewer's card.
#pragma once

#include "overlay_live/dock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::json {
class Writer;
}

namespace trovalen::overlay_dock {

// What a connection has received of a data set: its epoch, change counter and board version when
// the last frame was written.
struct DockCursor {
  std::uint64_t epoch = 0;
  std::uint64_t seq = 0;
  std::uint64_t board_rev = 0;
  friend bool operator==(const DockCursor&, const DockCursor&) = default;
};

// A frame and the cursor the next one starts from.
struct DockFrame {
  std::string json;
  DockCursor cursor;
};

// The frame of `set` (locked by the caller) after `cursor`: everything when there is none or the
// set started over (`reset`), else only the rows, arrivals and level-ups that changed since, and
// the board when it moved. Refreshes the set's board when it moved.
[[nodiscard]] DockFrame write_dock_frame(overlay_live::DockState& set, const std::optional<DockCursor>& cursor,
                                         std::uint64_t now_ms);

// How a viewer is written on rows, board lines, arrivals and cards: nick, avatar (or null) and
// hue, then the badges and flags the viewer has.
void write_dock_user(json::Writer& out, const overlay_live::DockUser& user);

// What the card of one viewer shows: the viewer's sums in the live and rank among its donors.
struct ViewerCard {
  overlay_live::DockUser user;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t messages = 0;
  std::uint64_t shares = 0;
  std::uint64_t first = 0;  // Unix ms when the set first saw the viewer
  bool followed = false;
  bool joined = false;
  std::optional<std::uint32_t> donor_rank;  // none without diamonds
  friend bool operator==(const ViewerCard&, const ViewerCard&) = default;
};

// The card of viewer number `u` of `set` (locked by the caller) while its epoch is still `epoch`;
// none for another epoch or a number no viewer holds. Refreshes the board for the rank.
[[nodiscard]] std::optional<ViewerCard> dock_viewer_lookup(overlay_live::DockState& set, std::uint64_t epoch,
                                                           std::uint32_t u);

[[nodiscard]] std::string write_viewer_card(const ViewerCard& card);

}  // namespace trovalen::overlay_dock
