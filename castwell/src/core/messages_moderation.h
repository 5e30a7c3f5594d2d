// Message-detection, unauthorized-member and live-shopping messages. Nothing reads their fields;
// they are decoded whole so that each message is validated and delivered intact.
#pragma once

#include "core/codec.h"
#include "core/messages_ranking.h"
#include "core/records_common.h"

#include <cstdint>
#include <string>
#include <vector>

namespace castwell {

// Found in WebcastMsgDetectMessage::flags.
struct MsgDetectFlags {
  bool flag_1 = false;
  bool flag_2 = false;
  bool flag_3 = false;
  bool flag_4 = false;
  bool flag_5 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const MsgDetectFlags&, const MsgDetectFlags&) = default;
};

// Found in WebcastMsgDetectMessage::values.
struct MsgDetectValues {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const MsgDetectValues&, const MsgDetectValues&) = default;
};

// The record of the method "WebcastMsgDetectMessage".
struct WebcastMsgDetectMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  wire::Box<MsgDetectFlags> flags;
  wire::Box<MsgDetectValues> values;
  std::int32_t number_5 = 0;
  std::string string_6;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastMsgDetectMessage&, const WebcastMsgDetectMessage&) = default;
};

// The record of the method "WebcastUnauthorizedMemberMessage".
struct WebcastUnauthorizedMemberMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  wire::Box<WebcastText> text_3;
  std::string string_4;
  wire::Box<WebcastText> text_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastUnauthorizedMemberMessage&, const WebcastUnauthorizedMemberMessage&) = default;
};

// Found in WebcastOecZezaShoppingMessage::body.
struct OecZezaShoppingBody {
  std::string string_1;
  std::string string_2;
  std::string string_3;
  std::string string_4;
  std::int64_t number_6 = 0;
  std::string string_7;
  std::int64_t number_8 = 0;
  std::string string_9;
  std::int64_t number_10 = 0;
  std::int64_t number_11 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const OecZezaShoppingBody&, const OecZezaShoppingBody&) = default;
};

// Found in WebcastOecZezaShoppingMessage::values.
struct OecZezaShoppingValues {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const OecZezaShoppingValues&, const OecZezaShoppingValues&) = default;
};

// Found in WebcastOecZezaShoppingMessage::extra.
struct OecZezaShoppingExtra {
  std::string string_1;
  std::string string_3;
  std::uint32_t number_4 = 0;
  std::int64_t number_5 = 0;
  wire::Box<WebcastPieceRecord> piece;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const OecZezaShoppingExtra&, const OecZezaShoppingExtra&) = default;
};

// The record of the method "WebcastOecZezaShoppingMessage".
struct WebcastOecZezaShoppingMessage {
  wire::Box<MessageCommon> common;
  std::uint32_t number_2 = 0;
  wire::Box<OecZezaShoppingBody> body;
  wire::Box<OecZezaShoppingValues> values;
  wire::Box<OecZezaShoppingExtra> extra;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastOecZezaShoppingMessage&, const WebcastOecZezaShoppingMessage&) = default;
};

}  // namespace castwell
