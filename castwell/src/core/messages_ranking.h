// Ranking, goal, poll and room-introduction messages. Nothing reads their fields; they are decoded
// whole so that each message is delivered intact, and the ranking and goal kinds can be encoded
// again for the message log.
#pragma once

#include "core/codec.h"
#include "core/records_common.h"
#include "core/records_user.h"

#include <cstdint>
#include <string>
#include <vector>

namespace castwell {

// Found in the list WebcastRankUpdateMessage::items.
struct RankUpdateItem {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  wire::Box<WebcastText> text_3;
  bool flag_5 = false;
  std::int64_t number_6 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  bool flag_11 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const RankUpdateItem&, const RankUpdateItem&) = default;
};

// Found in the list WebcastRankUpdateMessage::rows.
struct RankUpdateRow {
  std::int64_t number_1 = 0;
  std::string string_2;
  wire::Box<WebcastText> text_3;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const RankUpdateRow&, const RankUpdateRow&) = default;
};

// The record of the method "WebcastRankUpdateMessage".
struct WebcastRankUpdateMessage {
  wire::Box<MessageCommon> common;
  std::vector<RankUpdateItem> items;
  std::int64_t number_3 = 0;
  std::int64_t number_5 = 0;
  std::vector<RankUpdateRow> rows;
  bool flag_7 = false;
  bool flag_8 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastRankUpdateMessage&, const WebcastRankUpdateMessage&) = default;
};

// The record of the method "WebcastRankTextMessage".
struct WebcastRankTextMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  wire::Box<WebcastText> text_5;
  wire::Box<WebcastText> text_6;
  std::int64_t number_7 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastRankTextMessage&, const WebcastRankTextMessage&) = default;
};

// Found in HourlyRankText::attributes.
struct HourlyRankTextAttributes {
  std::string string_1;
  std::int64_t number_4 = 0;
  std::uint32_t number_6 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const HourlyRankTextAttributes&, const HourlyRankTextAttributes&) = default;
};

// One piece of a ranking text; the live-shopping message carries one too.
struct WebcastPieceRecord {
  std::uint32_t number_1 = 0;
  std::string string_2;
  std::string string_3;
  std::string string_11;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastPieceRecord&, const WebcastPieceRecord&) = default;
};

// Found in HourlyRankItem::text_2, HourlyRankBlock::text_3 and HourlyRankBody::text_4.
struct HourlyRankText {
  std::string string_1;
  std::string string_2;
  wire::Box<HourlyRankTextAttributes> attributes;
  std::vector<WebcastPieceRecord> pieces;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const HourlyRankText&, const HourlyRankText&) = default;
};

// Found in HourlyRankBody::item.
struct HourlyRankItem {
  std::uint32_t number_1 = 0;
  wire::Box<HourlyRankText> text_2;
  std::string string_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const HourlyRankItem&, const HourlyRankItem&) = default;
};

// Found in HourlyRankBody::block.
struct HourlyRankBlock {
  std::uint32_t number_1 = 0;
  std::uint32_t number_2 = 0;
  wire::Box<HourlyRankText> text_3;
  std::string string_4;
  std::uint32_t number_5 = 0;
  std::uint32_t number_6 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const HourlyRankBlock&, const HourlyRankBlock&) = default;
};

// Found in WebcastHourlyRankMessage::body.
struct HourlyRankBody {
  std::uint32_t number_1 = 0;
  wire::Box<HourlyRankItem> item;
  std::uint32_t number_3 = 0;
  wire::Box<HourlyRankText> text_4;
  wire::Box<HourlyRankBlock> block;
  std::uint32_t number_6 = 0;
  std::uint32_t number_7 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const HourlyRankBody&, const HourlyRankBody&) = default;
};

// The record of the method "WebcastHourlyRankMessage".
struct WebcastHourlyRankMessage {
  wire::Box<MessageCommon> common;
  wire::Box<HourlyRankBody> body;
  std::uint32_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastHourlyRankMessage&, const WebcastHourlyRankMessage&) = default;
};

// Found in WebcastGoalUpdateMessage::pair.
struct GoalUpdatePair {
  std::string string_1;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GoalUpdatePair&, const GoalUpdatePair&) = default;
};

// Found in the list GoalUpdateBody::entries.
struct GoalUpdateEntry {
  std::int64_t number_1 = 0;
  wire::Box<WebcastImage> image_2;
  std::string string_3;
  std::int64_t number_4 = 0;
  std::string string_5;
  bool flag_6 = false;
  bool flag_7 = false;
  std::vector<WebcastBadge> badges;
  bool flag_9 = false;
  bool flag_10 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GoalUpdateEntry&, const GoalUpdateEntry&) = default;
};

// Found in GoalUpdateBody::values.
struct GoalUpdateValues {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GoalUpdateValues&, const GoalUpdateValues&) = default;
};

// Found in WebcastGoalUpdateMessage::body.
struct GoalUpdateBody {
  std::int64_t number_1 = 0;
  std::string string_5;
  std::int32_t number_6 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  std::vector<GoalUpdateEntry> entries;
  std::int32_t number_12 = 0;
  std::string string_13;
  std::string string_14;
  wire::Box<GoalUpdateValues> values;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GoalUpdateBody&, const GoalUpdateBody&) = default;
};

// The record of the method "WebcastGoalUpdateMessage".
struct WebcastGoalUpdateMessage {
  wire::Box<MessageCommon> common;
  wire::Box<GoalUpdatePair> pair;
  wire::Box<GoalUpdateBody> body;
  std::int64_t number_4 = 0;
  wire::Box<WebcastImage> image_5;
  std::string string_6;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  std::int64_t number_11 = 0;
  std::string string_12;
  bool flag_13 = false;
  bool flag_14 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastGoalUpdateMessage&, const WebcastGoalUpdateMessage&) = default;
};

// The record of the method "WebcastZezaIntroMessage".
struct WebcastZezaIntroMessage {
  wire::Box<MessageCommon> common;
  std::int64_t number_2 = 0;
  std::int32_t number_3 = 0;
  std::string string_4;
  wire::Box<WebcastUser> user;
  std::int32_t number_6 = 0;
  std::vector<WebcastBadge> badges;
  std::string string_8;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastZezaIntroMessage&, const WebcastZezaIntroMessage&) = default;
};

// Found in the list PollEntry::items.
struct PollEntryItem {
  std::int64_t number_1 = 0;
  std::string string_2;
  wire::Box<WebcastImage> image_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const PollEntryItem&, const PollEntryItem&) = default;
};

// Found in the list PollBlockA::entries, the list PollBlockB::entries and the list PollBlockC::entries.
struct PollEntry {
  std::int32_t number_1 = 0;
  std::string string_2;
  std::int32_t number_3 = 0;
  std::vector<PollEntryItem> items;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const PollEntry&, const PollEntry&) = default;
};

// Found in WebcastPollMessage::block_a.
struct PollBlockA {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::vector<PollEntry> entries;
  std::string string_4;
  wire::Box<WebcastUser> user;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const PollBlockA&, const PollBlockA&) = default;
};

// Found in WebcastPollMessage::block_b.
struct PollBlockB {
  std::int32_t number_1 = 0;
  std::vector<PollEntry> entries;
  wire::Box<WebcastUser> user;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const PollBlockB&, const PollBlockB&) = default;
};

// Found in WebcastPollMessage::block_c.
struct PollBlockC {
  std::vector<PollEntry> entries;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const PollBlockC&, const PollBlockC&) = default;
};

// The record of the method "WebcastPollMessage".
struct WebcastPollMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  std::int64_t number_3 = 0;
  wire::Box<PollBlockA> block_a;
  wire::Box<PollBlockB> block_b;
  wire::Box<PollBlockC> block_c;
  std::int32_t number_7 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastPollMessage&, const WebcastPollMessage&) = default;
};

}  // namespace castwell
