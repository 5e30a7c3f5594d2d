// The live data behind the dock page: every live event as rows (chat, gifts, the other activity),
// the live's totals, a table of its viewers, the arrivals of notable viewers and the level-up
// notices. Gift combos, likes and arrivals fold into the rows they continue, and a row that
// changes takes a new id, so that the page's stream can send only what changed since its last
// frame. Plain values: the caller holds the lock and raises the change signal.
#pragma once

#include "live_records/zeza_event.h"
#include "overlay_live/text_hashes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace trovalen::overlay_live {

inline constexpr std::size_t kDockMaxRows = 300;        // per row list
inline constexpr std::size_t kDockMaxArrivals = 20;     // arrivals kept
inline constexpr std::size_t kDockMaxLevelUps = 20;     // level-up notices kept
inline constexpr std::size_t kDockMaxViewers = 20'000;  // entries of the viewers table
inline constexpr std::size_t kDockMaxJoinUsers = 3;     // users shown on a joins row
inline constexpr std::size_t kDockBoardSize = 10;       // lines of each board list
inline constexpr std::size_t kDockGiftNameMaxChars = 80;
inline constexpr std::size_t kDockChatMaxChars = 200;
// How long after its last change a gift row still takes the rest of its streak.
inline constexpr std::uint64_t kDockComboWindowMs = 60'000;
// How long after it was added a likes row takes the viewer's further likes.
inline constexpr std::uint64_t kDockLikeWindowMs = 60'000;
// How long after it was added a joins row takes further arrivals.
inline constexpr std::uint64_t kDockJoinWindowMs = 30'000;
// A notable viewer's arrival is shown again only after this long.
inline constexpr std::uint64_t kDockArrivalRepeatMs = 600'000;

// How a viewer is shown on a row. `team` and `gl` are set only when the viewer shows that badge
// with a level from 1 to 50; `gi` and `gc` only with `gl`.
struct DockUser {
  std::string nick = "?";
  std::optional<std::string> avatar;  // only an accepted platform image address
  std::uint16_t hue = 0;              // colour of the avatar placeholder, 0 to 359
  std::optional<std::uint32_t> team;  // fan club level
  std::optional<std::uint32_t> gl;    // gifter level
  std::optional<std::string> gi;      // gifter badge image
  std::optional<std::string> gc;      // gifter badge colour, "#" and 6 or 8 hexadecimal digits
  bool mod = false;                   // moderator, from chat and gift events only
  bool sub = false;                   // subscriber, from chat and gift events only
  bool sf = false;                    // super fan
  friend bool operator==(const DockUser&, const DockUser&) = default;
};

// One entry of the viewers table.
struct DockViewer {
  DockUser user;        // as last seen
  std::uint32_t u = 0;  // the viewer's number in this state
  std::uint64_t first_seen_ms = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t messages = 0;
  std::uint64_t shares = 0;
  bool followed = false;  // a follow was counted
  bool joined = false;    // an arrival was counted
  friend bool operator==(const DockViewer&, const DockViewer&) = default;
};

// The contents of a row, in the order of the page's kinds.
struct DockChat {
  std::string text;
  friend bool operator==(const DockChat&, const DockChat&) = default;
};
struct DockGift {
  std::uint64_t gift_id = 0;
  std::string name;
  std::uint32_t diamonds = 0;  // price of one
  std::uint32_t count = 1;
  bool finished = false;
  friend bool operator==(const DockGift&, const DockGift&) = default;
};
// What a gift row is worth in diamonds, by the live's gift rule: the page shows it as it comes.
[[nodiscard]] std::uint64_t dock_gift_value(const DockGift& gift) noexcept;
struct DockLikes {
  std::uint64_t count = 0;
  friend bool operator==(const DockLikes&, const DockLikes&) = default;
};
struct DockFollow {
  friend bool operator==(const DockFollow&, const DockFollow&) = default;
};
struct DockShare {
  friend bool operator==(const DockShare&, const DockShare&) = default;
};
struct DockSub {
  std::uint32_t months = 0;
  friend bool operator==(const DockSub&, const DockSub&) = default;
};
// Arrivals grouped in one row: the last users, newest first, and how many arrived.
struct DockJoins {
  std::vector<DockUser> users;
  std::uint64_t count = 0;
  friend bool operator==(const DockJoins&, const DockJoins&) = default;
};
using DockContent = std::variant<DockChat, DockGift, DockLikes, DockFollow, DockShare, DockSub, DockJoins>;

// One row of a list.
struct DockRow {
  std::string viewer_id;  // trimmed; empty for none
  DockUser user;
  std::uint32_t u = 0;  // 0 without a table entry, and for test rows
  DockContent content;
  std::uint64_t seq = 0;  // order of addition, kept when the row changes
  std::uint64_t id = 0;   // new at every change
  std::uint64_t added_ms = 0;
  std::uint64_t changed_ms = 0;
  bool test = false;
  friend bool operator==(const DockRow&, const DockRow&) = default;
};

// A notable viewer's arrival.
struct DockArrival {
  std::string viewer_id;
  DockUser user;
  std::uint32_t u = 0;
  std::uint64_t seq = 0;
  std::uint64_t id = 0;
  std::uint64_t at_ms = 0;
  bool test = false;
  friend bool operator==(const DockArrival&, const DockArrival&) = default;
};

// Which of a viewer's levels went up.
enum class DockLevelKind { Team, Gifter };

// A viewer reached a new fan club or gifter level.
struct DockLevelUp {
  std::string viewer_id;
  DockUser user;
  std::uint32_t u = 0;
  DockLevelKind kind = DockLevelKind::Gifter;
  std::uint32_t from = 0;  // 0 when the earlier level was not known
  std::uint32_t to = 0;
  std::uint64_t seq = 0;
  std::uint64_t id = 0;
  std::uint64_t at_ms = 0;
  friend bool operator==(const DockLevelUp&, const DockLevelUp&) = default;
};

// The live's totals.
struct DockTotals {
  std::optional<std::uint64_t> viewers;  // the last viewer count
  std::uint64_t peak = 0;
  std::uint64_t likes = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t follows = 0;
  std::uint64_t shares = 0;
  std::uint64_t joins = 0;
  std::uint64_t messages = 0;
  friend bool operator==(const DockTotals&, const DockTotals&) = default;
};

// One line of the board of top donors or likers.
struct DockBoardLine {
  std::uint32_t u = 0;
  DockUser user;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  friend bool operator==(const DockBoardLine&, const DockBoardLine&) = default;
};

// The board as the frame writer last built it from the viewers table, with the board version it
// was built at.
struct DockBoard {
  std::vector<DockBoardLine> donors;
  std::vector<DockBoardLine> likers;
  std::uint64_t version = 0;
  friend bool operator==(const DockBoard&, const DockBoard&) = default;
};

// The dock's data for one live (or for the preview).
struct DockState {
  DockTotals totals;
  std::optional<std::uint64_t> started_ms;  // the live's start, Unix ms
  std::deque<DockRow> chat;                 // oldest first, at most kDockMaxRows each
  std::deque<DockRow> gifts;
  std::deque<DockRow> others;  // likes, follows, shares, subscriptions, arrivals
  std::deque<DockArrival> arrivals;
  std::deque<DockLevelUp> level_ups;
  std::unordered_map<std::string, DockViewer, KeyedTextHash, std::equal_to<>> viewers;
  std::unordered_map<std::uint32_t, std::string> viewer_numbers;  // number -> viewer id
  // Numbers of the entries whose diamonds, likes, messages and shares are all 0, the ones a full
  // table may give up, oldest first.
  std::set<std::uint32_t> idle_viewers;
  std::string status = "idle";
  std::optional<DockBoard> board;
  std::uint64_t row_seq = 0;
  std::uint64_t version = 0;
  std::uint64_t epoch = 1;
  std::uint64_t board_version = 0;
  std::uint64_t like_total_max = 0;  // the highest room like total seen
  std::uint64_t like_sum = 0;        // the sum of the like counts
  std::uint32_t last_viewer_number = 0;
};

// A fresh state, its viewers table hashed with `table_key` (a random number from the platform's
// source).
[[nodiscard]] DockState new_dock_state(std::uint64_t table_key);

// The state that replaces `old` at a new live (or a new demonstration): fresh, with the next epoch.
[[nodiscard]] DockState next_dock_state(const DockState& old, std::uint64_t table_key);

// Applies one live event at `now_ms`; true when the page must see a change. `catalogue_name` is the
// gift catalogue's name for a gift event's gift, when it knows one. Test events (a demonstration
// shown on the live page) add rows carrying the test flag and touch neither the totals nor the
// viewers table.
bool dock_apply_event(DockState& state, const ZezaEvent& event, std::optional<std::string_view> catalogue_name,
                      std::uint64_t now_ms, bool test);

// The viewer's table entry, created when missing and refreshed from `user`; none when the user has
// no id, or the table is full and no entry may give way (`may_evict` false, or every entry has
// sums). Moderator and subscriber are taken from the user only `with_mod_sub`.
DockViewer* dock_viewer_entry(DockState& state, const ZezaUser& user, bool with_mod_sub, std::uint64_t now_ms,
                              bool may_evict);

// How the user is shown, built from the user alone.
[[nodiscard]] DockUser dock_user_from_event(const ZezaUser& user, bool with_mod_sub);

// The board, rebuilt first when the board version moved since it was last built: the donors
// (diamonds above 0) by diamonds then gifts, most first, then by number; the likers (likes above 0)
// by likes, most first, then by number; the first kDockBoardSize of each. Every reader shares the
// one build per change.
const DockBoard& dock_board_tops(DockState& state);

// Level-up notices (the live adapter's dock, under the live state's lock). `viewer_id` is the
// trimmed id.
// Whether a notice for this viewer, kind and new level is held.
[[nodiscard]] bool dock_has_level_up(const DockState& state, std::string_view viewer_id, DockLevelKind kind,
                                     std::uint32_t level);
// Whether the viewer has a table entry, and that entry's level of this kind.
[[nodiscard]] std::optional<std::optional<std::uint32_t>> dock_card_level(const DockState& state,
                                                                          std::string_view viewer_id,
                                                                          DockLevelKind kind);
// Drops the gifter badge and colour of the viewer's entry, when there is one.
void dock_clear_card_gifter_badge(DockState& state, std::string_view viewer_id);
// Records the notice: the viewer's entry created or refreshed (its moderator and subscriber flags
// kept, eviction allowed; without an entry the notice shows `viewer` with number 0), and the notice
// appended with the next sequence and id, the oldest dropped past kDockMaxLevelUps.
void dock_add_level_up(DockState& state, const ZezaUser& viewer, DockLevelKind kind, std::uint32_t level,
                       std::uint32_t previous_level, std::uint64_t now_ms);

}  // namespace trovalen::overlay_live
