// The records that several kinds' snapshots share, shaped for the pages: a viewer (their nick
// cleaned and cut, their picture only from the platform's image servers), a gift (its name cleaned
// and cut, its picture from the gift catalogue), a filled text as typed parts, and the entries of
// the recent-events list. Shaping happens while the live data are read; writing happens after.
// The viewer and gift records themselves are the overlay server's (overlay/page_records.h).
#pragma once

#include "base/json.h"
#include "overlay/page_records.h"
#include "overlay_live/chat_lines.h"
#include "overlay_live/overlay_text.h"
#include "overlay_store/game_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

// The viewer as the pages show them: the nick cleaned and cut to 64 characters, the avatar only
// when the platform image check accepts it.
[[nodiscard]] overlay::SnapUser snap_user(std::string_view nick, const std::optional<std::string>& avatar);
[[nodiscard]] overlay::SnapUser snap_user(const overlay_store::Viewer& viewer);

// The gift as the pages show it: the name cleaned and cut to 80 characters, the catalogue's
// picture when it has one.
[[nodiscard]] overlay::SnapGift snap_gift(const overlay_live::OverlaysState& state, std::uint64_t gift_id,
                                          std::string_view name, std::uint32_t diamonds);

void write_text_parts(json::Writer& out, const std::vector<overlay_live::TextPart>& parts);

// {"rank","user","value","gift"}: one ranked row of a board (`gift` null when none).
void write_snap_row(json::Writer& out, std::uint32_t rank, std::string_view nick,
                    const std::optional<std::string>& avatar, std::uint64_t value,
                    const std::optional<overlay::SnapGift>& gift);

// The time a card still stays on screen, rounded up to whole seconds so that runs within one
// second write the same text; 0 once over.
[[nodiscard]] std::uint64_t remaining_whole_seconds(std::uint64_t until_ms, std::uint64_t now_ms);

// ---- Entries of the recent-events list -------------------------------------------------------------

enum class EventWhat : std::uint8_t { follow, share, subscribe, gift, result };

struct EventEntry {
  EventWhat what = EventWhat::follow;
  std::uint64_t seq = 0;
  std::optional<overlay::SnapUser> user;  // always there but on a result
  std::uint32_t months = 0;               // subscribe
  std::optional<overlay::SnapGift> gift;  // gift
  std::uint32_t count = 0;                // gift
  std::uint64_t diamonds = 0;             // gift: the total
  std::string overlay;                    // result: the overlay that gave it
  std::string result;                     // result
  friend bool operator==(const EventEntry&, const EventEntry&) = default;
};

// The entry of a recent event as the list shows it; none for a follow, share, subscription or
// gift without a viewer, which the list passes over.
[[nodiscard]] std::optional<EventEntry> next_event_entry(const overlay_live::RecentEntry& item,
                                                         const overlay_live::OverlaysState& state);

void write_event_entry(json::Writer& out, const EventEntry& entry);

}  // namespace trovalen::overlay_engine
