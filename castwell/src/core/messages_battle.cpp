#include "core/messages_battle.h"

namespace castwell {

CASTWELL_SCHEMA(LinkMicBattleBlock, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5))

CASTWELL_SCHEMA(LinkMicBattleDetail, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(5, number_5), CW_FIELD(6, string_6))

CASTWELL_SCHEMA(LinkMicBattleEntry, CW_FIELD(1, number_1), CW_FIELD(2, detail))

CASTWELL_SCHEMA(LinkMicBattleGroup, CW_FIELD(1, number_1), CW_FIELD(2, users))

CASTWELL_SCHEMA(WebcastLinkMicBattle, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, block),
                CW_FIELD(4, number_4), CW_FIELD(5, entries_5), CW_FIELD(9, groups_9), CW_FIELD(10, groups_10),
                CW_FIELD(13, entries_13))

CASTWELL_SCHEMA(LinkMicArmiesUserList, CW_FIELD(1, users), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkMicArmiesGroup, CW_FIELD(1, number_1), CW_FIELD(2, user_lists))

CASTWELL_SCHEMA(WebcastLinkMicArmies, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, groups),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(11, image_11),
                CW_FIELD(12, number_12), CW_FIELD(13, number_13))

CASTWELL_SCHEMA(WebcastLinkMicMethod, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(11, number_11),
                CW_FIELD(12, string_12), CW_FIELD(13, number_13))

CASTWELL_SCHEMA(LinkMicFanTicketItem, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkMicFanTicketBody, CW_FIELD(1, items), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, string_5))

CASTWELL_SCHEMA(WebcastLinkMicFanTicketMethod, CW_FIELD(1, common), CW_FIELD(2, body))

CASTWELL_SCHEMA(BattleTaskInner, CW_FIELD(1, number_1))

CASTWELL_SCHEMA(BattleTaskBody, CW_FIELD(1, inner))

CASTWELL_SCHEMA(BattleTaskPair, CW_FIELD(1, number_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(WebcastLinkmicBattleTaskMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, body),
                CW_FIELD(5, pair))

CASTWELL_SCHEMA(PunishFinishBody, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(8, number_8))

CASTWELL_SCHEMA(WebcastLinkMicBattlePunishFinish, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, body))

}  // namespace castwell
