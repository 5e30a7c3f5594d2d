// The messages about the state of the room: viewer counts, room control, room, system and banner
// notices, pins, captions, barrages, envelopes, deletions, verification and new questions.
#pragma once

#include "core/codec.h"
#include "core/records_common.h"
#include "core/records_user.h"

#include <cstdint>
#include <string>
#include <vector>

namespace castwell {

// The control action that ends the live.
inline constexpr std::int32_t kControlActionLiveEnded = 3;

struct RoomViewerEntry {
  std::int32_t number_1 = 0;
  wire::Box<WebcastUser> user;
  std::int32_t number_3 = 0;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const RoomViewerEntry&, const RoomViewerEntry&) = default;
};

// "WebcastRoomUserSeqMessage": the room's viewer counts.
struct WebcastRoomUserSeqMessage {
  wire::Box<MessageCommon> common;
  std::vector<RoomViewerEntry> entries_2;
  std::int64_t viewer_count = 0;  // viewers in the room now
  std::string string_4;
  std::vector<RoomViewerEntry> entries_5;
  std::int64_t number_6 = 0;
  std::int32_t viewer_total = 0;  // viewers counted since the live began
  std::int64_t number_8 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastRoomUserSeqMessage&, const WebcastRoomUserSeqMessage&) = default;
};

struct ControlRecord4 {
  std::string string_1;
  std::int64_t number_2 = 0;
  wire::Box<WebcastText> text_3;
  wire::Box<WebcastText> text_4;
  wire::Box<WebcastText> text_5;
  wire::Box<WebcastText> text_6;
  wire::Box<WebcastText> text_7;
  std::string string_8;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const ControlRecord4&, const ControlRecord4&) = default;
};

// "WebcastControlMessage": what happens to the room (kControlActionLiveEnded: the live has ended).
struct WebcastControlMessage {
  wire::Box<MessageCommon> common;
  std::int32_t action = 0;
  std::string string_3;
  wire::Box<ControlRecord4> record_4;
  wire::Box<WebcastText> text_6;
  wire::Box<WebcastInfoRecord> record_7;
  wire::Box<WebcastText> text_8;
  std::int32_t number_9 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastControlMessage&, const WebcastControlMessage&) = default;
};

// "WebcastRoomMessage". The system and in-room banner messages share its layout but are kinds of their own.
struct WebcastRoomMessage {
  wire::Box<MessageCommon> common;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastRoomMessage&, const WebcastRoomMessage&) = default;
};

// "WebcastSystemMessage".
struct WebcastSystemMessage {
  wire::Box<MessageCommon> common;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastSystemMessage&, const WebcastSystemMessage&) = default;
};

// "WebcastInRoomBannerMessage".
struct WebcastInRoomBannerMessage {
  wire::Box<MessageCommon> common;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastInRoomBannerMessage&, const WebcastInRoomBannerMessage&) = default;
};

// "WebcastRoomPinMessage".
struct WebcastRoomPinMessage {
  wire::Box<MessageCommon> common;
  std::string bytes_2;  // bytes; never decoded further
  std::string string_30;
  std::int64_t number_31 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastRoomPinMessage&, const WebcastRoomPinMessage&) = default;
};

struct CaptionRecord4 {
  std::string string_1;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const CaptionRecord4&, const CaptionRecord4&) = default;
};

// "WebcastCaptionMessage".
struct WebcastCaptionMessage {
  wire::Box<MessageCommon> common;
  std::int64_t number_2 = 0;
  wire::Box<CaptionRecord4> record_4;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastCaptionMessage&, const WebcastCaptionMessage&) = default;
};

struct BarrageRecord2 {
  std::string string_1;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BarrageRecord2&, const BarrageRecord2&) = default;
};

struct BarrageRecord100 {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  std::string string_3;
  wire::Box<WebcastUser> user;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BarrageRecord100&, const BarrageRecord100&) = default;
};

struct BarrageRecord101 {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  wire::Box<WebcastUser> user;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BarrageRecord101&, const BarrageRecord101&) = default;
};

struct BarrageRecord102 {
  std::int64_t number_1 = 0;
  bool flag_2 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BarrageRecord102&, const BarrageRecord102&) = default;
};

// "WebcastBarrageMessage".
struct WebcastBarrageMessage {
  wire::Box<MessageCommon> common;
  wire::Box<BarrageRecord2> record_2;
  std::int32_t number_3 = 0;
  wire::Box<WebcastImage> image_4;
  wire::Box<WebcastText> text_5;
  std::int32_t number_6 = 0;
  wire::Box<WebcastImage> image_7;
  wire::Box<WebcastImage> image_8;
  wire::Box<BarrageRecord100> record_100;
  wire::Box<BarrageRecord101> record_101;
  wire::Box<BarrageRecord102> record_102;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastBarrageMessage&, const WebcastBarrageMessage&) = default;
};

struct EnvelopeRecord2 {
  std::string string_1;
  std::int32_t number_2 = 0;
  std::string string_3;
  std::string string_4;
  std::int32_t number_5 = 0;
  std::int32_t number_6 = 0;
  std::int32_t number_7 = 0;
  std::string string_8;
  wire::Box<WebcastImage> image_9;
  std::string string_10;
  std::string string_11;
  std::int32_t number_12 = 0;
  std::int32_t number_13 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const EnvelopeRecord2&, const EnvelopeRecord2&) = default;
};

// "WebcastEnvelopeMessage".
struct WebcastEnvelopeMessage {
  wire::Box<MessageCommon> common;
  wire::Box<EnvelopeRecord2> record_2;
  std::int32_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastEnvelopeMessage&, const WebcastEnvelopeMessage&) = default;
};

// "WebcastImDeleteMessage".
struct WebcastImDeleteMessage {
  wire::Box<MessageCommon> common;
  std::vector<std::int64_t> numbers_2;
  std::vector<std::int64_t> numbers_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastImDeleteMessage&, const WebcastImDeleteMessage&) = default;
};

// "RoomVerifyMessage".
struct RoomVerifyMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  std::string string_3;
  std::int64_t number_4 = 0;
  bool flag_5 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const RoomVerifyMessage&, const RoomVerifyMessage&) = default;
};

struct QuestionRecord2 {
  std::int64_t number_1 = 0;
  std::string string_2;
  std::int64_t number_4 = 0;
  wire::Box<WebcastUser> user;
  std::uint32_t number_20 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const QuestionRecord2&, const QuestionRecord2&) = default;
};

// "WebcastQuestionNewMessage".
struct WebcastQuestionNewMessage {
  wire::Box<MessageCommon> common;
  wire::Box<QuestionRecord2> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastQuestionNewMessage&, const WebcastQuestionNewMessage&) = default;
};
}  // namespace castwell
