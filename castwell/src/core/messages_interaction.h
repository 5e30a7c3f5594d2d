// The messages of viewers' actions in the room: chat, emotes, likes, entries, follows and shares,
// and subscription notices. The viewer status flags of chat messages are in core/records_user.h.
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

struct ChatEmote {
  std::string string_1;
  wire::Box<WebcastImage> image_2;
  std::int32_t number_3 = 0;
  std::string string_4;
  std::int32_t number_5 = 0;
  std::int32_t number_6 = 0;
  std::int32_t number_7 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const ChatEmote&, const ChatEmote&) = default;
};

struct ChatEmoteEntry {
  std::int64_t number_1 = 0;
  wire::Box<ChatEmote> emote;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const ChatEmoteEntry&, const ChatEmoteEntry&) = default;
};

// "WebcastChatMessage": a viewer wrote in the chat.
struct WebcastChatMessage {
  wire::Box<MessageCommon> common;
  wire::Box<WebcastUser> user;  // the writer
  std::string text;             // the chat text, as received
  bool flag_4 = false;
  wire::Box<WebcastImage> image_5;
  std::string string_6;
  wire::Box<WebcastImage> image_7;
  wire::Box<WebcastImage> image_10;
  std::int32_t number_11 = 0;
  wire::Box<WebcastUser> user_12;
  std::vector<ChatEmoteEntry> entries_13;
  std::string string_14;
  std::int32_t number_16 = 0;
  std::int32_t number_17 = 0;
  wire::Box<ViewerStatusFlags> status_flags;  // the writer's standing with the streamer
  wire::Int32StringMap map_19;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastChatMessage&, const WebcastChatMessage&) = default;
};

struct EmoteChatRecord4 {
  bool flag_1 = false;
  bool flag_2 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const EmoteChatRecord4&, const EmoteChatRecord4&) = default;
};

// "WebcastEmoteChatMessage": a viewer sent emotes.
struct WebcastEmoteChatMessage {
  wire::Box<MessageCommon> common;
  wire::Box<WebcastUser> user;
  std::vector<ChatEmote> entries_3;
  wire::Box<EmoteChatRecord4> record_4;
  wire::Box<ViewerStatusFlags> status_flags;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastEmoteChatMessage&, const WebcastEmoteChatMessage&) = default;
};

// "WebcastLikeMessage": a viewer liked the live.
struct WebcastLikeMessage {
  wire::Box<MessageCommon> common;
  std::int32_t count = 0;  // likes in this message
  std::int32_t total = 0;  // the room's like total
  wire::Box<WebcastUser> user;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastLikeMessage&, const WebcastLikeMessage&) = default;
};

// "WebcastMemberMessage": a viewer entered the room.
struct WebcastMemberMessage {
  wire::Box<MessageCommon> common;
  wire::Box<WebcastUser> user;
  std::int32_t number_3 = 0;
  wire::Box<WebcastUser> user_4;
  bool flag_5 = false;
  bool flag_6 = false;
  std::int64_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int32_t number_10 = 0;
  std::string string_11;
  std::int64_t number_12 = 0;
  wire::Box<WebcastVisualRecord> record_13;
  std::string string_14;
  wire::Box<WebcastVisualRecord> record_15;
  wire::Box<WebcastImage> image_16;
  wire::Box<WebcastImage> image_17;
  wire::Box<WebcastText> text_18;
  std::string string_19;
  std::string string_20;
  std::string string_21;
  std::int64_t number_22 = 0;
  std::string string_23;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastMemberMessage&, const WebcastMemberMessage&) = default;
};

// "WebcastSocialMessage": a follow or a share, told apart by the key of the common header's display text.
struct WebcastSocialMessage {
  wire::Box<MessageCommon> common;
  wire::Box<WebcastUser> user;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::string string_5;
  std::int32_t number_6 = 0;
  std::int64_t number_7 = 0;
  std::int32_t number_8 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastSocialMessage&, const WebcastSocialMessage&) = default;
};

// "WebcastSubNotifyMessage": a subscription notice.
struct WebcastSubNotifyMessage {
  wire::Box<MessageCommon> common;
  wire::Box<WebcastUser> user;
  std::int64_t months = 0;
  std::int32_t number_5 = 0;
  std::int32_t number_6 = 0;
  std::int32_t number_8 = 0;
  bool flag_9 = false;
  bool flag_10 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastSubNotifyMessage&, const WebcastSubNotifyMessage&) = default;
};
// What a social message reports.
enum class SocialAction : std::uint8_t { Follow, Share };

// A display-text key read as a social action: its ASCII letters lower-cased, a follow when it
// contains "follow", else a share when it contains "share", else nothing.
std::optional<SocialAction> social_action_of_key(std::string_view key);

// The action of a social message, read from the key of its common header's display text.
std::optional<SocialAction> social_action(const WebcastSocialMessage& message);

}  // namespace castwell
