#include "core/messages_interaction.h"

#include "base/text.h"

namespace castwell {

CASTWELL_SCHEMA(ChatEmote, CW_FIELD(1, string_1), CW_FIELD(2, image_2), CW_FIELD(3, number_3), CW_FIELD(4, string_4),
                CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7))

CASTWELL_SCHEMA(ChatEmoteEntry, CW_FIELD(1, number_1), CW_FIELD(2, emote))

CASTWELL_SCHEMA(WebcastChatMessage, CW_FIELD(1, common), CW_FIELD(2, user), CW_FIELD(3, text), CW_FIELD(4, flag_4),
                CW_FIELD(5, image_5), CW_FIELD(6, string_6), CW_FIELD(7, image_7), CW_FIELD(10, image_10),
                CW_FIELD(11, number_11), CW_FIELD(12, user_12), CW_FIELD(13, entries_13), CW_FIELD(14, string_14),
                CW_FIELD(16, number_16), CW_FIELD(17, number_17), CW_FIELD(18, status_flags), CW_FIELD(19, map_19))

CASTWELL_SCHEMA(EmoteChatRecord4, CW_FIELD(1, flag_1), CW_FIELD(2, flag_2))

CASTWELL_SCHEMA(WebcastEmoteChatMessage, CW_FIELD(1, common), CW_FIELD(2, user), CW_FIELD(3, entries_3),
                CW_FIELD(4, record_4), CW_FIELD(5, status_flags))

CASTWELL_SCHEMA(WebcastLikeMessage, CW_FIELD(1, common), CW_FIELD(2, count), CW_FIELD(3, total), CW_FIELD(5, user))

CASTWELL_SCHEMA(WebcastMemberMessage, CW_FIELD(1, common), CW_FIELD(2, user), CW_FIELD(3, number_3),
                CW_FIELD(4, user_4), CW_FIELD(5, flag_5), CW_FIELD(6, flag_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(11, string_11),
                CW_FIELD(12, number_12), CW_FIELD(13, record_13), CW_FIELD(14, string_14), CW_FIELD(15, record_15),
                CW_FIELD(16, image_16), CW_FIELD(17, image_17), CW_FIELD(18, text_18), CW_FIELD(19, string_19),
                CW_FIELD(20, string_20), CW_FIELD(21, string_21), CW_FIELD(22, number_22), CW_FIELD(23, string_23))

CASTWELL_SCHEMA(WebcastSocialMessage, CW_FIELD(1, common), CW_FIELD(2, user), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, string_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8))

CASTWELL_SCHEMA(WebcastSubNotifyMessage, CW_FIELD(1, common), CW_FIELD(2, user), CW_FIELD(4, months),
                CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(8, number_8), CW_FIELD(9, flag_9),
                CW_FIELD(10, flag_10))
std::optional<SocialAction> social_action_of_key(std::string_view key) {
  std::string lowered = trovalen::ascii_lower(key);
  if (lowered.find("follow") != std::string::npos) return SocialAction::Follow;
  if (lowered.find("share") != std::string::npos) return SocialAction::Share;
  return std::nullopt;
}

std::optional<SocialAction> social_action(const WebcastSocialMessage& message) {
  return social_action_of_key(message.common.value_or_default().display_text.value_or_default().key);
}

}  // namespace castwell
