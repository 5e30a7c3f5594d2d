// Battle and co-host ("LinkMic") messages. Nothing reads their fields; they are decoded whole so
// that each message is validated and delivered intact.
#pragma once

#include "core/codec.h"
#include "core/records_common.h"
#include "core/records_user.h"

#include <cstdint>
#include <string>
#include <vector>

namespace castwell {

// Found in WebcastLinkMicBattle::block.
struct LinkMicBattleBlock {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::uint32_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::uint32_t number_5 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicBattleBlock&, const LinkMicBattleBlock&) = default;
};

// Found in LinkMicBattleEntry::detail.
struct LinkMicBattleDetail {
  std::int64_t number_1 = 0;
  std::uint32_t number_2 = 0;
  std::uint32_t number_3 = 0;
  std::uint32_t number_5 = 0;
  std::string string_6;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicBattleDetail&, const LinkMicBattleDetail&) = default;
};

// Found in the list WebcastLinkMicBattle::entries_5 and the list WebcastLinkMicBattle::entries_13.
struct LinkMicBattleEntry {
  std::int64_t number_1 = 0;
  wire::Box<LinkMicBattleDetail> detail;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicBattleEntry&, const LinkMicBattleEntry&) = default;
};

// Found in the list WebcastLinkMicBattle::groups_9 and the list WebcastLinkMicBattle::groups_10.
struct LinkMicBattleGroup {
  std::int64_t number_1 = 0;
  std::vector<WebcastUser> users;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicBattleGroup&, const LinkMicBattleGroup&) = default;
};

// The record of the method "WebcastLinkMicBattle".
struct WebcastLinkMicBattle {
  wire::Box<MessageCommon> common;
  std::int64_t number_2 = 0;
  wire::Box<LinkMicBattleBlock> block;
  std::uint32_t number_4 = 0;
  std::vector<LinkMicBattleEntry> entries_5;
  std::vector<LinkMicBattleGroup> groups_9;
  std::vector<LinkMicBattleGroup> groups_10;
  std::vector<LinkMicBattleEntry> entries_13;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkMicBattle&, const WebcastLinkMicBattle&) = default;
};

// Found in the list LinkMicArmiesGroup::user_lists.
struct LinkMicArmiesUserList {
  std::vector<WebcastUser> users;
  std::uint32_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicArmiesUserList&, const LinkMicArmiesUserList&) = default;
};

// Found in the list WebcastLinkMicArmies::groups.
struct LinkMicArmiesGroup {
  std::int64_t number_1 = 0;
  std::vector<LinkMicArmiesUserList> user_lists;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicArmiesGroup&, const LinkMicArmiesGroup&) = default;
};

// The record of the method "WebcastLinkMicArmies".
struct WebcastLinkMicArmies {
  wire::Box<MessageCommon> common;
  std::int64_t number_2 = 0;
  std::vector<LinkMicArmiesGroup> groups;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  std::int32_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::uint32_t number_10 = 0;
  wire::Box<WebcastImage> image_11;
  std::uint32_t number_12 = 0;
  std::uint32_t number_13 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkMicArmies&, const WebcastLinkMicArmies&) = default;
};

// The record of the method "WebcastLinkMicMethod".
struct WebcastLinkMicMethod {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  std::string string_3;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  std::int64_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  std::int64_t number_11 = 0;
  std::string string_12;
  std::int64_t number_13 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkMicMethod&, const WebcastLinkMicMethod&) = default;
};

// Found in the list LinkMicFanTicketBody::items.
struct LinkMicFanTicketItem {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int32_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicFanTicketItem&, const LinkMicFanTicketItem&) = default;
};

// Found in WebcastLinkMicFanTicketMethod::body.
struct LinkMicFanTicketBody {
  std::vector<LinkMicFanTicketItem> items;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::string string_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkMicFanTicketBody&, const LinkMicFanTicketBody&) = default;
};

// The record of the method "WebcastLinkMicFanTicketMethod".
struct WebcastLinkMicFanTicketMethod {
  wire::Box<MessageCommon> common;
  wire::Box<LinkMicFanTicketBody> body;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkMicFanTicketMethod&, const WebcastLinkMicFanTicketMethod&) = default;
};

// Found in BattleTaskBody::inner.
struct BattleTaskInner {
  std::uint32_t number_1 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BattleTaskInner&, const BattleTaskInner&) = default;
};

// Found in WebcastLinkmicBattleTaskMessage::body.
struct BattleTaskBody {
  wire::Box<BattleTaskInner> inner;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BattleTaskBody&, const BattleTaskBody&) = default;
};

// Found in WebcastLinkmicBattleTaskMessage::pair.
struct BattleTaskPair {
  std::uint32_t number_1 = 0;
  std::uint32_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BattleTaskPair&, const BattleTaskPair&) = default;
};

// The record of the method "WebcastLinkmicBattleTaskMessage".
struct WebcastLinkmicBattleTaskMessage {
  wire::Box<MessageCommon> common;
  std::uint32_t number_2 = 0;
  wire::Box<BattleTaskBody> body;
  wire::Box<BattleTaskPair> pair;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkmicBattleTaskMessage&, const WebcastLinkmicBattleTaskMessage&) = default;
};

// Found in WebcastLinkMicBattlePunishFinish::body.
struct PunishFinishBody {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::uint32_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::uint32_t number_5 = 0;
  std::uint32_t number_6 = 0;
  std::uint32_t number_8 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const PunishFinishBody&, const PunishFinishBody&) = default;
};

// The record of the method "WebcastLinkMicBattlePunishFinish".
struct WebcastLinkMicBattlePunishFinish {
  wire::Box<MessageCommon> common;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::uint32_t number_4 = 0;
  std::int64_t number_5 = 0;
  wire::Box<PunishFinishBody> body;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkMicBattlePunishFinish&, const WebcastLinkMicBattlePunishFinish&) = default;
};

}  // namespace castwell
