// The co-host link message. Nothing reads its fields; it is decoded whole so that a malformed
// field anywhere in it rejects the message.
#pragma once

#include "core/codec.h"
#include "core/records_common.h"
#include "core/records_user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace castwell {

// Found in WebcastLinkMessage::record_5.
struct LinkRecord5 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::string string_3;
  bool flag_4 = false;
  std::int64_t number_5 = 0;
  std::string string_6;
  std::string string_7;
  wire::Box<WebcastUser> user_8;
  std::int64_t number_9 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord5&, const LinkRecord5&) = default;
};

// Found in LinkRecord6::record_3 and LinkRecord6::record_5.
struct LinkRecord6A {
  std::string string_1;
  std::int64_t number_2 = 0;
  bool flag_3 = false;
  std::int32_t number_4 = 0;
  std::string string_5;
  std::string string_6;
  std::string string_7;
  std::string string_8;
  std::int64_t number_9 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord6A&, const LinkRecord6A&) = default;
};

// Found in LinkRecord6::record_8.
struct LinkRecord6B {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord6B&, const LinkRecord6B&) = default;
};

// Found in WebcastLinkMessage::record_6.
struct LinkRecord6 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  wire::Box<LinkRecord6A> record_3;
  std::int64_t number_4 = 0;
  wire::Box<LinkRecord6A> record_5;
  std::int64_t number_6 = 0;
  std::int64_t number_7 = 0;
  wire::Box<LinkRecord6B> record_8;
  wire::Box<WebcastUser> user_9;
  wire::Box<WebcastUser> user_10;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord6&, const LinkRecord6&) = default;
};

// Found in WebcastLinkMessage::record_7 and WebcastLinkMessage::record_23.
struct LinkRecord7 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord7&, const LinkRecord7&) = default;
};

// Holds only what arrives in it, in its unrecognised fields.
struct LinkEmptyRecord {
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkEmptyRecord&, const LinkEmptyRecord&) = default;
};

// Found in the list LinkRecord9::records_1, the list LinkRecord20::records_1, the list
// LinkRecord20::records_2 and the list LinkRecord20::records_3.
struct LinkRecord9A {
  wire::Box<WebcastUser> user_1;
  std::int64_t number_2 = 0;
  std::string string_3;
  std::int64_t number_4 = 0;
  std::int32_t number_5 = 0;
  std::int32_t number_6 = 0;
  std::int32_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int32_t number_10 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord9A&, const LinkRecord9A&) = default;
};

// Found in LinkRecord9::record_3.
struct LinkRecord9B {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int32_t number_7 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord9B&, const LinkRecord9B&) = default;
};

// Found in WebcastLinkMessage::record_9.
struct LinkRecord9 {
  std::vector<LinkRecord9A> records_1;
  std::int32_t number_2 = 0;
  wire::Box<LinkRecord9B> record_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord9&, const LinkRecord9&) = default;
};

// Found in WebcastLinkMessage::record_10.
struct LinkRecord10 {
  std::int64_t number_1 = 0;
  std::string string_2;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord10&, const LinkRecord10&) = default;
};

// Found in WebcastLinkMessage::record_11.
struct LinkRecord11 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord11&, const LinkRecord11&) = default;
};

// Found in WebcastLinkMessage::record_12.
struct LinkRecord12 {
  std::int64_t number_1 = 0;
  std::int32_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord12&, const LinkRecord12&) = default;
};

// Found in WebcastLinkMessage::record_14 and WebcastLinkMessage::record_16.
struct LinkRecord14 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord14&, const LinkRecord14&) = default;
};

// Found in WebcastLinkMessage::record_17.
struct LinkRecord17 {
  wire::Box<WebcastUser> user_1;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::string string_4;
  std::int64_t number_5 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord17&, const LinkRecord17&) = default;
};

// Found in WebcastLinkMessage::record_20.
struct LinkRecord20 {
  std::vector<LinkRecord9A> records_1;
  std::vector<LinkRecord9A> records_2;
  std::vector<LinkRecord9A> records_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord20&, const LinkRecord20&) = default;
};

// Found in WebcastLinkMessage::record_22.
struct LinkRecord22 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord22&, const LinkRecord22&) = default;
};

// Found in WebcastLinkMessage::record_101.
struct LinkRecord101 {
  std::int64_t number_1 = 0;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord101&, const LinkRecord101&) = default;
};

// Found in WebcastLinkMessage::record_102.
struct LinkRecord102 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  wire::Box<WebcastText> text_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkRecord102&, const LinkRecord102&) = default;
};

// The record of the method "WebcastLinkMessage".
struct WebcastLinkMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int32_t number_4 = 0;
  wire::Box<LinkRecord5> record_5;
  wire::Box<LinkRecord6> record_6;
  wire::Box<LinkRecord7> record_7;
  wire::Box<LinkEmptyRecord> record_8;
  wire::Box<LinkRecord9> record_9;
  wire::Box<LinkRecord10> record_10;
  wire::Box<LinkRecord11> record_11;
  wire::Box<LinkRecord12> record_12;
  wire::Box<LinkEmptyRecord> record_13;
  wire::Box<LinkRecord14> record_14;
  wire::Box<LinkEmptyRecord> record_15;
  wire::Box<LinkRecord14> record_16;
  wire::Box<LinkRecord17> record_17;
  wire::Box<LinkEmptyRecord> record_18;
  wire::Box<LinkEmptyRecord> record_19;
  wire::Box<LinkRecord20> record_20;
  wire::Box<LinkEmptyRecord> record_21;
  wire::Box<LinkRecord22> record_22;
  wire::Box<LinkRecord7> record_23;
  wire::Box<LinkRecord101> record_101;
  wire::Box<LinkRecord102> record_102;
  std::string string_200;
  std::int64_t number_201 = 0;
  std::string string_202;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkMessage&, const WebcastLinkMessage&) = default;
};

// Decodes the payload of one "WebcastLinkMessage" envelope; nothing when it does not decode.
std::optional<WebcastLinkMessage> parse_link_message(std::string_view payload);

}  // namespace castwell
