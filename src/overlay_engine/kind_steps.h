// The steps of the kinds that have one; kind_table.cpp puts each in the table by kind.
#pragma once

#include "overlay_engine/snap_records.h"
#include "overlay_engine/snapshot.h"
#include "overlay_engine/valorant_demo.h"
#include "overlay_engine/valorant_view.h"
#include "overlay_live/action_rows.h"
#include "overlay_live/stats_board.h"
#include "overlay_live/win_lists.h"
#include "overlay_store/settings.h"
#include "overlay_store/settings_feeds.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {
class BlockedWords;
}

namespace trovalen::overlay_engine {

void write_jar_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool jar_has_content(const SnapshotContext& ctx);

// ---- Event kinds: alerts, chat, events, media, action feed ------------------------------------------
void write_alerts_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool alerts_has_content(const SnapshotContext& ctx);
void write_chat_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool chat_has_content(const SnapshotContext& ctx);
void write_events_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool events_has_content(const SnapshotContext& ctx);
void write_media_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool media_has_content(const SnapshotContext& ctx);
void write_action_feed_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool action_feed_has_content(const SnapshotContext& ctx);

// The compiled blocked words of a chat overlay's list, compiled once per overlay and list: the
// cached matcher while the list is the same word for word, else the new list's (which replaces it).
[[nodiscard]] std::shared_ptr<const overlay_live::BlockedWords> blocked_words_matcher(
    const overlay_live::OverlaysState& state, std::string_view instance_id, const std::vector<std::string>& words);

// The rows an action feed shows, front (newest) to back: those within the lifetime (0: any age),
// failed ones left out when hidden, at most `max_rows` taken.
[[nodiscard]] std::vector<const overlay_live::ActionRow*> visible_action_rows(
    const overlay_live::ActionRows& rows, const overlay_store::FeedSettings& settings, std::uint64_t now_ms);

// ---- Games: wheels, slot machines and the games held in a game state ----------------------------
// The wheel's steps serve the loup-louve wheel too.
void write_wheel_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool wheel_has_content(const SnapshotContext& ctx);
void write_slots_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool slots_has_content(const SnapshotContext& ctx);
void write_battle_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool battle_has_content(const SnapshotContext& ctx);
void write_race_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool race_has_content(const SnapshotContext& ctx);
void write_throne_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool throne_has_content(const SnapshotContext& ctx);
void write_auction_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool auction_has_content(const SnapshotContext& ctx);
void write_timer_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool timer_has_content(const SnapshotContext& ctx);
// The timer's conversion line ("1 PIÈCE = 1,5 SECONDE"), empty when hidden or when the rate gives
// no time; and where its page loads the portrait (empty: none).
[[nodiscard]] std::string timer_rate_text(const overlay_store::TimerSettings& settings);
[[nodiscard]] std::string timer_portrait_src(const overlay_store::TimerPortrait& portrait);

// ---- Boards and counters
void write_goal_bar_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool goal_bar_has_content(const SnapshotContext& ctx);
void write_word_board_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool word_board_has_content(const SnapshotContext& ctx);

// ---- Viewer count, cannon, hearts and viewer cards ----------------------------------------------------
void write_viewers_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool viewers_has_content(const SnapshotContext& ctx);
void write_cannon_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool cannon_has_content(const SnapshotContext& ctx);
void write_hearts_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool hearts_has_content(const SnapshotContext& ctx);
void write_score_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool score_has_content(const SnapshotContext& ctx);
void write_tap_card_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool tap_card_has_content(const SnapshotContext& ctx);
void write_id_card_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool id_card_has_content(const SnapshotContext& ctx);

// ---- Win counter -----------------------------------------------------------------------------------
void write_win_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool win_has_content(const SnapshotContext& ctx);

// One gift of a win counter's list as the page shows it, with what one is worth.
struct WinDisplayEntry {
  overlay::SnapGift gift;
  std::uint64_t value = 0;
  friend bool operator==(const WinDisplayEntry&, const WinDisplayEntry&) = default;
};

// The entries of one list in its order: the gift's name cleaned and cut to 80 characters, its
// price from the look-ups (0 when unknown), its picture from the catalogue.
[[nodiscard]] std::vector<WinDisplayEntry> win_display_entries(const overlay_live::OverlaysState& state,
                                                               const std::vector<overlay_live::WinListEntry>& list,
                                                               const overlay_live::WinGiftLookups& lookups);

// ---- Leaderboard -------------------------------------------------------------------------------------
void write_leaderboard_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool leaderboard_has_content(const SnapshotContext& ctx);

// One row of a leaderboard as copied out of the statistics; its viewer and gift are shaped for the
// page when it is written, after the statistics are let go.
struct LeaderboardRow {
  overlay_store::Viewer viewer;
  std::uint64_t value = 0;
  std::optional<overlay_store::GiftRef> gift;
  friend bool operator==(const LeaderboardRow&, const LeaderboardRow&) = default;
};

struct LeaderboardBoard {
  overlay_store::LeaderboardMetric metric = overlay_store::LeaderboardMetric::diamonds;
  std::vector<LeaderboardRow> rows;  // ranked from 1 in order
  friend bool operator==(const LeaderboardBoard&, const LeaderboardBoard&) = default;
};

// The metrics the instance shows in turn: its metric, then its second one when it has a different
// one and shows a list; and how many rows each board holds.
[[nodiscard]] std::vector<overlay_store::LeaderboardMetric> leaderboard_metrics(
    const overlay_store::LeaderboardSettings& settings);
[[nodiscard]] std::size_t leaderboard_row_count(const overlay_store::LeaderboardSettings& settings);

// The boards of the instance's metrics, all from the one statistics board.
[[nodiscard]] std::vector<LeaderboardBoard> leaderboard_boards(const overlay_store::LeaderboardSettings& settings,
                                                               const overlay_live::Board& board);

// The first `n` entries in ranking order (the higher total first, then the nick in byte order, then
// the viewer's id), as copies.
[[nodiscard]] std::vector<overlay_live::Donor> select_top_donors(
    const std::map<std::string, overlay_live::Donor, std::less<>>& donors, std::size_t n);
[[nodiscard]] std::vector<overlay_live::Liker> select_top_likers(
    const std::map<std::string, overlay_live::Liker, std::less<>>& likes, std::size_t n);

// ---- Valorant ------------------------------------------------------------------------------------
void write_valorant_snapshot(SnapshotContext& ctx, json::Writer& out);
[[nodiscard]] bool valorant_has_content(const SnapshotContext& ctx);

}  // namespace trovalen::overlay_engine
