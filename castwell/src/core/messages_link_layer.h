// The co-host link-layer message. Nothing reads its fields; it is decoded whole so that a malformed
// field anywhere in it rejects the message.
#pragma once

#include "core/codec.h"
#include "core/messages_link.h"
#include "core/records_common.h"
#include "core/records_user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace castwell {

// Found in LinkLayerRecord100::record_1, LinkLayerRecord103::record_1, LinkLayerRecord105::record_1,
// LinkLayerRecord106::record_1, LinkLayerRecord106::record_5, LinkLayerRecord107::record_1,
// LinkLayerRecord109::record_1, LinkLayerRecord109::record_5 and LinkLayerRecord110::record_1.
struct LinkLayerRecord100A {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord100A&, const LinkLayerRecord100A&) = default;
};

// Found in WebcastLinkLayerMessage::record_100, WebcastLinkLayerMessage::record_104 and
// WebcastLinkLayerMessage::record_108.
struct LinkLayerRecord100 {
  wire::Box<LinkLayerRecord100A> record_1;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord100&, const LinkLayerRecord100&) = default;
};

// Found in LinkLayerRecord102C::record_2.
struct LinkLayerRecord102D {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord102D&, const LinkLayerRecord102D&) = default;
};

// Found in LinkLayerRecord102B::record_3, LinkLayerRecord103::record_6, LinkLayerRecord105::record_3 and
// LinkLayerRecord106::record_4.
struct LinkLayerRecord102C {
  std::int32_t number_1 = 0;
  wire::Box<LinkLayerRecord102D> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord102C&, const LinkLayerRecord102C&) = default;
};

// Found in the list LinkLayerRecord102A::records_2, the list LinkLayerRecord102A::records_3, the list
// LinkLayerRecord102A::records_4, the list LinkLayerRecord102A::records_5 and LinkLayerRecord112::record_1.
struct LinkLayerRecord102B {
  wire::Box<WebcastUser> user_1;
  std::int64_t number_2 = 0;
  wire::Box<LinkLayerRecord102C> record_3;
  std::int64_t number_4 = 0;
  std::string string_5;
  std::int64_t number_7 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord102B&, const LinkLayerRecord102B&) = default;
};

// Found in LinkLayerRecord102::record_2, LinkLayerRecord112::record_2 and LinkLayerRecord113B::record_4.
struct LinkLayerRecord102A {
  std::vector<LinkLayerRecord102B> records_2;
  std::vector<LinkLayerRecord102B> records_3;
  std::vector<LinkLayerRecord102B> records_4;
  std::vector<LinkLayerRecord102B> records_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord102A&, const LinkLayerRecord102A&) = default;
};

// Found in WebcastLinkLayerMessage::record_102.
struct LinkLayerRecord102 {
  std::int32_t number_1 = 0;
  wire::Box<LinkLayerRecord102A> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord102&, const LinkLayerRecord102&) = default;
};

// Found in LinkLayerRecord103A::record_1.
struct LinkLayerRecord103B {
  std::string string_1;
  std::string string_2;
  std::string string_3;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord103B&, const LinkLayerRecord103B&) = default;
};

// Found in LinkLayerRecord103C::record_2 and LinkLayerRecord103A::record_3.
struct LinkLayerRecord103D {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  std::int32_t number_3 = 0;
  std::int32_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord103D&, const LinkLayerRecord103D&) = default;
};

// Found in the list LinkLayerRecord103A::records_2.
struct LinkLayerRecord103C {
  std::int32_t number_1 = 0;
  wire::Box<LinkLayerRecord103D> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord103C&, const LinkLayerRecord103C&) = default;
};

// Found in LinkLayerRecord103::record_2, the list LinkLayerRecord114::records_4 and the list
// LinkLayerRecord117::records_1.
struct LinkLayerRecord103A {
  wire::Box<LinkLayerRecord103B> record_1;
  std::vector<LinkLayerRecord103C> records_2;
  wire::Box<LinkLayerRecord103D> record_3;
  std::int32_t number_4 = 0;
  std::string string_8;
  std::int32_t number_10 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord103A&, const LinkLayerRecord103A&) = default;
};

// Found in LinkLayerRecord103::record_7 and LinkLayerRecord105::record_5.
struct LinkLayerRecord103E {
  std::int32_t number_1 = 0;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord103E&, const LinkLayerRecord103E&) = default;
};

// Found in WebcastLinkLayerMessage::record_103.
struct LinkLayerRecord103 {
  wire::Box<LinkLayerRecord100A> record_1;
  wire::Box<LinkLayerRecord103A> record_2;
  std::string string_3;
  std::string string_4;
  bool flag_5 = false;
  wire::Box<LinkLayerRecord102C> record_6;
  wire::Box<LinkLayerRecord103E> record_7;
  wire::Box<WebcastUser> user_8;
  wire::Box<WebcastUser> user_9;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord103&, const LinkLayerRecord103&) = default;
};

// Found in WebcastLinkLayerMessage::record_105.
struct LinkLayerRecord105 {
  wire::Box<LinkLayerRecord100A> record_1;
  std::string string_2;
  wire::Box<LinkLayerRecord102C> record_3;
  std::int32_t number_4 = 0;
  wire::Box<LinkLayerRecord103E> record_5;
  wire::Box<WebcastUser> user_6;
  wire::Box<WebcastUser> user_7;
  std::string string_8;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord105&, const LinkLayerRecord105&) = default;
};

// Found in WebcastLinkLayerMessage::record_106.
struct LinkLayerRecord106 {
  wire::Box<LinkLayerRecord100A> record_1;
  std::int32_t number_2 = 0;
  std::string string_3;
  wire::Box<LinkLayerRecord102C> record_4;
  wire::Box<LinkLayerRecord100A> record_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord106&, const LinkLayerRecord106&) = default;
};

// Found in WebcastLinkLayerMessage::record_107.
struct LinkLayerRecord107 {
  wire::Box<LinkLayerRecord100A> record_1;
  std::int32_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord107&, const LinkLayerRecord107&) = default;
};

// Found in WebcastLinkLayerMessage::record_109.
struct LinkLayerRecord109 {
  wire::Box<LinkLayerRecord100A> record_1;
  std::string string_2;
  std::string string_3;
  std::int64_t number_4 = 0;
  wire::Box<LinkLayerRecord100A> record_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord109&, const LinkLayerRecord109&) = default;
};

// Found in WebcastLinkLayerMessage::record_110 and WebcastLinkLayerMessage::record_111.
struct LinkLayerRecord110 {
  wire::Box<LinkLayerRecord100A> record_1;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord110&, const LinkLayerRecord110&) = default;
};

// Found in WebcastLinkLayerMessage::record_112.
struct LinkLayerRecord112 {
  wire::Box<LinkLayerRecord102B> record_1;
  wire::Box<LinkLayerRecord102A> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord112&, const LinkLayerRecord112&) = default;
};

// Found in LinkLayerRecord113B::record_7, LinkLayerRecord113::record_2, LinkLayerRecord114::record_1, the
// list LinkLayerRecord115::records_1, LinkLayerRecord115::record_2 and LinkLayerRecord116::record_1.
struct LinkLayerRecord113C {
  std::int64_t number_1 = 0;
  wire::Box<WebcastUser> user_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord113C&, const LinkLayerRecord113C&) = default;
};

// Found in the list LinkLayerRecord113A::records_2.
struct LinkLayerRecord113B {
  std::int64_t number_1 = 0;
  std::int32_t number_2 = 0;
  std::int32_t number_3 = 0;
  wire::Box<LinkLayerRecord102A> record_4;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  wire::Box<LinkLayerRecord113C> record_7;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord113B&, const LinkLayerRecord113B&) = default;
};

// Found in LinkLayerRecord113::record_1, LinkLayerRecord114::record_5 and LinkLayerRecord117::record_2.
struct LinkLayerRecord113A {
  std::int64_t number_1 = 0;
  std::vector<LinkLayerRecord113B> records_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord113A&, const LinkLayerRecord113A&) = default;
};

// Found in WebcastLinkLayerMessage::record_113.
struct LinkLayerRecord113 {
  wire::Box<LinkLayerRecord113A> record_1;
  wire::Box<LinkLayerRecord113C> record_2;
  std::int32_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord113&, const LinkLayerRecord113&) = default;
};

// Found in WebcastLinkLayerMessage::record_114.
struct LinkLayerRecord114 {
  wire::Box<LinkLayerRecord113C> record_1;
  std::int32_t number_2 = 0;
  std::int32_t number_3 = 0;
  std::vector<LinkLayerRecord103A> records_4;
  wire::Box<LinkLayerRecord113A> record_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord114&, const LinkLayerRecord114&) = default;
};

// Found in WebcastLinkLayerMessage::record_115.
struct LinkLayerRecord115 {
  std::vector<LinkLayerRecord113C> records_1;
  wire::Box<LinkLayerRecord113C> record_2;
  std::int32_t number_3 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord115&, const LinkLayerRecord115&) = default;
};

// Found in WebcastLinkLayerMessage::record_116.
struct LinkLayerRecord116 {
  wire::Box<LinkLayerRecord113C> record_1;
  std::int64_t number_2 = 0;
  std::string string_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord116&, const LinkLayerRecord116&) = default;
};

// Found in WebcastLinkLayerMessage::record_117.
struct LinkLayerRecord117 {
  std::vector<LinkLayerRecord103A> records_1;
  wire::Box<LinkLayerRecord113A> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord117&, const LinkLayerRecord117&) = default;
};

// Found in LinkLayerRecord200A::record_2.
struct LinkLayerRecord200C {
  wire::Box<LinkRecord9B> record_1;
  std::int64_t number_2 = 0;
  wire::Box<WebcastUser> user_3;
  std::int64_t number_4 = 0;
  wire::Box<WebcastUser> user_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200C&, const LinkLayerRecord200C&) = default;
};

// Found in LinkLayerRecord200A::record_3.
struct LinkLayerRecord200D {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  wire::Box<WebcastUser> user_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200D&, const LinkLayerRecord200D&) = default;
};

// Found in LinkLayerRecord200A::record_4.
struct LinkLayerRecord200E {
  wire::Box<LinkRecord9B> record_1;
  std::int64_t number_2 = 0;
  wire::Box<WebcastUser> user_3;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200E&, const LinkLayerRecord200E&) = default;
};

// Found in LinkLayerRecord200A::record_6.
struct LinkLayerRecord200F {
  wire::Box<WebcastUser> user_1;
  std::int64_t number_2 = 0;
  wire::Box<WebcastUser> user_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200F&, const LinkLayerRecord200F&) = default;
};

// Found in LinkLayerRecord200::record_100.
struct LinkLayerRecord200A {
  wire::Box<LinkLayerRecord200C> record_2;
  wire::Box<LinkLayerRecord200D> record_3;
  wire::Box<LinkLayerRecord200E> record_4;
  wire::Box<LinkLayerRecord200F> record_6;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200A&, const LinkLayerRecord200A&) = default;
};

// Found in LinkLayerRecord200G::record_2.
struct LinkLayerRecord200H {
  std::int32_t number_1 = 0;
  std::string string_2;
  std::string string_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200H&, const LinkLayerRecord200H&) = default;
};

// Found in the list LinkLayerRecord200I::records_12.
struct LinkLayerRecord200J {
  std::int64_t number_1 = 0;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200J&, const LinkLayerRecord200J&) = default;
};

// Found in LinkLayerRecord200G::record_3.
struct LinkLayerRecord200I {
  std::int64_t number_1 = 0;
  wire::Box<WebcastText> text_2;
  wire::Box<WebcastText> text_3;
  wire::Box<WebcastText> text_4;
  wire::Box<WebcastText> text_5;
  std::string string_6;
  std::int32_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  bool flag_11 = false;
  std::vector<LinkLayerRecord200J> records_12;
  std::int64_t number_13 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200I&, const LinkLayerRecord200I&) = default;
};

// Found in LinkLayerRecord200L::record_7.
struct LinkLayerRecord200M {
  std::string string_1;
  std::string string_2;
  wire::Box<WebcastImage> image_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200M&, const LinkLayerRecord200M&) = default;
};

// Found in LinkLayerRecord200L::record_10.
struct LinkLayerRecord200N {
  std::int64_t number_1 = 0;
  std::string string_2;
  wire::Box<WebcastImage> image_3;
  std::int32_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200N&, const LinkLayerRecord200N&) = default;
};

// Found in LinkLayerRecord200L::record_11.
struct LinkLayerRecord200P {
  std::string string_1;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200P&, const LinkLayerRecord200P&) = default;
};

// Found in LinkLayerRecord200K::record_2 and the list LinkLayerRecord200K::records_3.
struct LinkLayerRecord200L {
  std::int64_t number_4 = 0;
  wire::Box<WebcastImage> image_5;
  std::string string_6;
  wire::Box<LinkLayerRecord200M> record_7;
  std::string string_8;
  std::int64_t number_9 = 0;
  wire::Box<LinkLayerRecord200N> record_10;
  wire::Box<LinkLayerRecord200P> record_11;
  std::int64_t number_12 = 0;
  bool flag_13 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200L&, const LinkLayerRecord200L&) = default;
};

// Found in LinkLayerRecord200G::record_101.
struct LinkLayerRecord200K {
  std::int64_t number_1 = 0;
  wire::Box<LinkLayerRecord200L> record_2;
  std::vector<LinkLayerRecord200L> records_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200K&, const LinkLayerRecord200K&) = default;
};

// Found in LinkLayerRecord200B::record_1.
struct LinkLayerRecord200G {
  std::int32_t number_1 = 0;
  wire::Box<LinkLayerRecord200H> record_2;
  wire::Box<LinkLayerRecord200I> record_3;
  wire::Box<WebcastInfoRecord> record_4;
  wire::Box<LinkLayerRecord200K> record_101;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200G&, const LinkLayerRecord200G&) = default;
};

// Found in LinkLayerRecord200::record_200.
struct LinkLayerRecord200B {
  wire::Box<LinkLayerRecord200G> record_1;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200B&, const LinkLayerRecord200B&) = default;
};

// Found in WebcastLinkLayerMessage::record_200.
struct LinkLayerRecord200 {
  std::int64_t number_1 = 0;
  wire::Box<LinkLayerRecord200A> record_100;
  wire::Box<LinkLayerRecord200B> record_200;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const LinkLayerRecord200&, const LinkLayerRecord200&) = default;
};

// The record of the method "WebcastLinkLayerMessage".
struct WebcastLinkLayerMessage {
  wire::Box<MessageCommon> common;
  std::int32_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int32_t number_4 = 0;
  wire::Box<LinkLayerRecord100> record_100;
  wire::Box<LinkLayerRecord102> record_102;
  wire::Box<LinkLayerRecord103> record_103;
  wire::Box<LinkLayerRecord100> record_104;
  wire::Box<LinkLayerRecord105> record_105;
  wire::Box<LinkLayerRecord106> record_106;
  wire::Box<LinkLayerRecord107> record_107;
  wire::Box<LinkLayerRecord100> record_108;
  wire::Box<LinkLayerRecord109> record_109;
  wire::Box<LinkLayerRecord110> record_110;
  wire::Box<LinkLayerRecord110> record_111;
  wire::Box<LinkLayerRecord112> record_112;
  wire::Box<LinkLayerRecord113> record_113;
  wire::Box<LinkLayerRecord114> record_114;
  wire::Box<LinkLayerRecord115> record_115;
  wire::Box<LinkLayerRecord116> record_116;
  wire::Box<LinkLayerRecord117> record_117;
  wire::Box<LinkLayerRecord200> record_200;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLinkLayerMessage&, const WebcastLinkLayerMessage&) = default;
};

// Decodes the payload of one "WebcastLinkLayerMessage" envelope; nothing when it does not decode.
std::optional<WebcastLinkLayerMessage> parse_link_layer_message(std::string_view payload);

}  // namespace castwell
