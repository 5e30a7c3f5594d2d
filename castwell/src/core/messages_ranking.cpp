#include "core/messages_ranking.h"

namespace castwell {

CASTWELL_SCHEMA(RankUpdateItem, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, text_3), CW_FIELD(5, flag_5),
                CW_FIELD(6, number_6), CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10),
                CW_FIELD(11, flag_11))

CASTWELL_SCHEMA(RankUpdateRow, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, text_3), CW_FIELD(4, number_4))

CASTWELL_SCHEMA(WebcastRankUpdateMessage, CW_FIELD(1, common), CW_FIELD(2, items), CW_FIELD(3, number_3),
                CW_FIELD(5, number_5), CW_FIELD(6, rows), CW_FIELD(7, flag_7), CW_FIELD(8, flag_8))

CASTWELL_SCHEMA(WebcastRankTextMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, text_5), CW_FIELD(6, text_6), CW_FIELD(7, number_7))

CASTWELL_SCHEMA(HourlyRankTextAttributes, CW_FIELD(1, string_1), CW_FIELD(4, number_4), CW_FIELD(6, number_6))

CASTWELL_SCHEMA(WebcastPieceRecord, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3),
                CW_FIELD(11, string_11))

CASTWELL_SCHEMA(HourlyRankText, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, attributes),
                CW_FIELD(4, pieces))

CASTWELL_SCHEMA(HourlyRankItem, CW_FIELD(1, number_1), CW_FIELD(2, text_2), CW_FIELD(3, string_3))

CASTWELL_SCHEMA(HourlyRankBlock, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, text_3),
                CW_FIELD(4, string_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6))

CASTWELL_SCHEMA(HourlyRankBody, CW_FIELD(1, number_1), CW_FIELD(2, item), CW_FIELD(3, number_3), CW_FIELD(4, text_4),
                CW_FIELD(5, block), CW_FIELD(6, number_6), CW_FIELD(7, number_7))

CASTWELL_SCHEMA(WebcastHourlyRankMessage, CW_FIELD(1, common), CW_FIELD(2, body), CW_FIELD(3, number_3))

CASTWELL_SCHEMA(GoalUpdatePair, CW_FIELD(1, string_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(GoalUpdateEntry, CW_FIELD(1, number_1), CW_FIELD(2, image_2), CW_FIELD(3, string_3),
                CW_FIELD(4, number_4), CW_FIELD(5, string_5), CW_FIELD(6, flag_6), CW_FIELD(7, flag_7),
                CW_FIELD(8, badges), CW_FIELD(9, flag_9), CW_FIELD(10, flag_10))

CASTWELL_SCHEMA(GoalUpdateValues, CW_FIELD(1, number_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(GoalUpdateBody, CW_FIELD(1, number_1), CW_FIELD(5, string_5), CW_FIELD(6, number_6),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(11, entries),
                CW_FIELD(12, number_12), CW_FIELD(13, string_13), CW_FIELD(14, string_14), CW_FIELD(15, values))

CASTWELL_SCHEMA(WebcastGoalUpdateMessage, CW_FIELD(1, common), CW_FIELD(2, pair), CW_FIELD(3, body),
                CW_FIELD(4, number_4), CW_FIELD(5, image_5), CW_FIELD(6, string_6), CW_FIELD(9, number_9),
                CW_FIELD(10, number_10), CW_FIELD(11, number_11), CW_FIELD(12, string_12), CW_FIELD(13, flag_13),
                CW_FIELD(14, flag_14))

CASTWELL_SCHEMA(WebcastZezaIntroMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, string_4), CW_FIELD(5, user), CW_FIELD(6, number_6), CW_FIELD(7, badges),
                CW_FIELD(8, string_8))

CASTWELL_SCHEMA(PollEntryItem, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, image_3))

CASTWELL_SCHEMA(PollEntry, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, number_3), CW_FIELD(4, items))

CASTWELL_SCHEMA(PollBlockA, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, entries), CW_FIELD(4, string_4),
                CW_FIELD(5, user))

CASTWELL_SCHEMA(PollBlockB, CW_FIELD(1, number_1), CW_FIELD(2, entries), CW_FIELD(3, user))

CASTWELL_SCHEMA(PollBlockC, CW_FIELD(2, entries))

CASTWELL_SCHEMA(WebcastPollMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, block_a), CW_FIELD(5, block_b), CW_FIELD(6, block_c), CW_FIELD(7, number_7))

}  // namespace castwell
