#include "core/messages_room.h"

namespace castwell {

CASTWELL_SCHEMA(RoomViewerEntry, CW_FIELD(1, number_1), CW_FIELD(2, user), CW_FIELD(3, number_3), CW_FIELD(4, number_4))

CASTWELL_SCHEMA(WebcastRoomUserSeqMessage, CW_FIELD(1, common), CW_FIELD(2, entries_2), CW_FIELD(3, viewer_count),
                CW_FIELD(4, string_4), CW_FIELD(5, entries_5), CW_FIELD(6, number_6), CW_FIELD(7, viewer_total),
                CW_FIELD(8, number_8))

CASTWELL_SCHEMA(ControlRecord4, CW_FIELD(1, string_1), CW_FIELD(2, number_2), CW_FIELD(3, text_3), CW_FIELD(4, text_4),
                CW_FIELD(5, text_5), CW_FIELD(6, text_6), CW_FIELD(7, text_7), CW_FIELD(8, string_8))

CASTWELL_SCHEMA(WebcastControlMessage, CW_FIELD(1, common), CW_FIELD(2, action), CW_FIELD(3, string_3),
                CW_FIELD(4, record_4), CW_FIELD(6, text_6), CW_FIELD(7, record_7), CW_FIELD(8, text_8),
                CW_FIELD(9, number_9))

CASTWELL_SCHEMA(WebcastRoomMessage, CW_FIELD(1, common), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(WebcastSystemMessage, CW_FIELD(1, common), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(WebcastInRoomBannerMessage, CW_FIELD(1, common), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(WebcastRoomPinMessage, CW_FIELD(1, common), CW_BYTES(2, bytes_2), CW_FIELD(30, string_30),
                CW_FIELD(31, number_31))

CASTWELL_SCHEMA(CaptionRecord4, CW_FIELD(1, string_1), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(WebcastCaptionMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(4, record_4))

CASTWELL_SCHEMA(BarrageRecord2, CW_FIELD(1, string_1))

CASTWELL_SCHEMA(BarrageRecord100, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, user))

CASTWELL_SCHEMA(BarrageRecord101, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(4, user))

CASTWELL_SCHEMA(BarrageRecord102, CW_FIELD(1, number_1), CW_FIELD(2, flag_2))

CASTWELL_SCHEMA(WebcastBarrageMessage, CW_FIELD(1, common), CW_FIELD(2, record_2), CW_FIELD(3, number_3),
                CW_FIELD(4, image_4), CW_FIELD(5, text_5), CW_FIELD(6, number_6), CW_FIELD(7, image_7),
                CW_FIELD(8, image_8), CW_FIELD(100, record_100), CW_FIELD(101, record_101), CW_FIELD(102, record_102))

CASTWELL_SCHEMA(EnvelopeRecord2, CW_FIELD(1, string_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, string_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, string_8), CW_FIELD(9, image_9), CW_FIELD(10, string_10), CW_FIELD(11, string_11),
                CW_FIELD(12, number_12), CW_FIELD(13, number_13))

CASTWELL_SCHEMA(WebcastEnvelopeMessage, CW_FIELD(1, common), CW_FIELD(2, record_2), CW_FIELD(3, number_3))

CASTWELL_SCHEMA(WebcastImDeleteMessage, CW_FIELD(1, common), CW_FIELD(2, numbers_2), CW_FIELD(3, numbers_3))

CASTWELL_SCHEMA(RoomVerifyMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, number_4), CW_FIELD(5, flag_5))

CASTWELL_SCHEMA(QuestionRecord2, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(4, number_4), CW_FIELD(5, user),
                CW_FIELD(20, number_20))

CASTWELL_SCHEMA(WebcastQuestionNewMessage, CW_FIELD(1, common), CW_FIELD(2, record_2))
}  // namespace castwell
