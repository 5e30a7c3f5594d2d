#include "core/messages_moderation.h"

namespace castwell {

CASTWELL_SCHEMA(MsgDetectFlags, CW_FIELD(1, flag_1), CW_FIELD(2, flag_2), CW_FIELD(3, flag_3), CW_FIELD(4, flag_4),
                CW_FIELD(5, flag_5))

CASTWELL_SCHEMA(MsgDetectValues, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3))

CASTWELL_SCHEMA(WebcastMsgDetectMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, flags),
                CW_FIELD(4, values), CW_FIELD(5, number_5), CW_FIELD(6, string_6))

CASTWELL_SCHEMA(WebcastUnauthorizedMemberMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, text_3),
                CW_FIELD(4, string_4), CW_FIELD(5, text_5))

CASTWELL_SCHEMA(OecZezaShoppingBody, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3),
                CW_FIELD(4, string_4), CW_FIELD(6, number_6), CW_FIELD(7, string_7), CW_FIELD(8, number_8),
                CW_FIELD(9, string_9), CW_FIELD(10, number_10), CW_FIELD(11, number_11))

CASTWELL_SCHEMA(OecZezaShoppingValues, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3))

CASTWELL_SCHEMA(OecZezaShoppingExtra, CW_FIELD(1, string_1), CW_FIELD(3, string_3), CW_FIELD(4, number_4),
                CW_FIELD(5, number_5), CW_FIELD(6, piece))

CASTWELL_SCHEMA(WebcastOecZezaShoppingMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(4, body),
                CW_FIELD(5, values), CW_FIELD(9, extra))

}  // namespace castwell
