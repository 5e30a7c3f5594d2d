// The steps of the kinds that have one; kind_table.cpp puts each in the table by kind.
#pragma once

#include "overlay_engine/snapshot.h"
#include "overlay_live/action_rows.h"
#include "overlay_store/settings_feeds.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {
class BlockedWords;
}

namespace trovalen::overlay_engine {

void write_jar_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool jar_has_content(const SnapshotContext& ctx);

// ---- Event kinds: alerts, chat, events, media, action feed ------------------------------------------
void write_alerts_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool alerts_has_content(const SnapshotContext& ctx);
void write_chat_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool chat_has_content(const SnapshotContext& ctx);
void write_events_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool events_has_content(const SnapshotContext& ctx);
void write_media_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool media_has_content(const SnapshotContext& ctx);
void write_action_feed_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool action_feed_has_content(const SnapshotContext& ctx);

// The compiled blocked words of a chat overlay's list, compiled once per overlay and list: the
// cached matcher while the list is the same word for word, else the new list's (which replaces it).
[[nodiscard]] std::shared_ptr<const overlay_live::BlockedWords> blocked_words_matcher(
    const overlay_live::OverlaysState& state, std::string_view instance_id, const std::vector<std::string>& words);

// The rows an action feed shows, front (newest) to back: those within the lifetime (0: any age),
// failed ones left out when hidden, at most `max_rows` taken.
[[nodiscard]] std::vector<const overlay_live::ActionRow*> visible_action_rows(
    const overlay_live::ActionRows& rows, const overlay_store::FeedSettings& settings, std::uint64_t now_ms);

}  // namespace trovalen::overlay_engine
