#include "core/messages_link_layer.h"

namespace castwell {

CASTWELL_SCHEMA(LinkLayerRecord100A, CW_FIELD(1, number_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkLayerRecord100, CW_FIELD(1, record_1), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(LinkLayerRecord102D, CW_FIELD(1, number_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkLayerRecord102C, CW_FIELD(1, number_1), CW_FIELD(2, record_2))

CASTWELL_SCHEMA(LinkLayerRecord102B, CW_FIELD(1, user_1), CW_FIELD(2, number_2), CW_FIELD(3, record_3),
                CW_FIELD(4, number_4), CW_FIELD(5, string_5), CW_FIELD(7, number_7))

CASTWELL_SCHEMA(LinkLayerRecord102A, CW_FIELD(2, records_2), CW_FIELD(3, records_3), CW_FIELD(4, records_4),
                CW_FIELD(5, records_5))

CASTWELL_SCHEMA(LinkLayerRecord102, CW_FIELD(1, number_1), CW_FIELD(2, record_2))

CASTWELL_SCHEMA(LinkLayerRecord103B, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkLayerRecord103D, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkLayerRecord103C, CW_FIELD(1, number_1), CW_FIELD(2, record_2))

CASTWELL_SCHEMA(LinkLayerRecord103A, CW_FIELD(1, record_1), CW_FIELD(2, records_2), CW_FIELD(3, record_3),
                CW_FIELD(4, number_4), CW_FIELD(8, string_8), CW_FIELD(10, number_10))

CASTWELL_SCHEMA(LinkLayerRecord103E, CW_FIELD(1, number_1), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(LinkLayerRecord103, CW_FIELD(1, record_1), CW_FIELD(2, record_2), CW_FIELD(3, string_3),
                CW_FIELD(4, string_4), CW_FIELD(5, flag_5), CW_FIELD(6, record_6), CW_FIELD(7, record_7),
                CW_FIELD(8, user_8), CW_FIELD(9, user_9))

CASTWELL_SCHEMA(LinkLayerRecord105, CW_FIELD(1, record_1), CW_FIELD(2, string_2), CW_FIELD(3, record_3),
                CW_FIELD(4, number_4), CW_FIELD(5, record_5), CW_FIELD(6, user_6), CW_FIELD(7, user_7),
                CW_FIELD(8, string_8))

CASTWELL_SCHEMA(LinkLayerRecord106, CW_FIELD(1, record_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, record_4), CW_FIELD(5, record_5))

CASTWELL_SCHEMA(LinkLayerRecord107, CW_FIELD(1, record_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkLayerRecord109, CW_FIELD(1, record_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3),
                CW_FIELD(4, number_4), CW_FIELD(5, record_5))

CASTWELL_SCHEMA(LinkLayerRecord110, CW_FIELD(1, record_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkLayerRecord112, CW_FIELD(1, record_1), CW_FIELD(2, record_2))

CASTWELL_SCHEMA(LinkLayerRecord113C, CW_FIELD(1, number_1), CW_FIELD(2, user_2))

CASTWELL_SCHEMA(LinkLayerRecord113B, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, record_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, record_7))

CASTWELL_SCHEMA(LinkLayerRecord113A, CW_FIELD(1, number_1), CW_FIELD(2, records_2))

CASTWELL_SCHEMA(LinkLayerRecord113, CW_FIELD(1, record_1), CW_FIELD(2, record_2), CW_FIELD(3, number_3))

CASTWELL_SCHEMA(LinkLayerRecord114, CW_FIELD(1, record_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, records_4), CW_FIELD(5, record_5))

CASTWELL_SCHEMA(LinkLayerRecord115, CW_FIELD(1, records_1), CW_FIELD(2, record_2), CW_FIELD(3, number_3))

CASTWELL_SCHEMA(LinkLayerRecord116, CW_FIELD(1, record_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3))

CASTWELL_SCHEMA(LinkLayerRecord117, CW_FIELD(1, records_1), CW_FIELD(2, record_2))

CASTWELL_SCHEMA(LinkLayerRecord200C, CW_FIELD(1, record_1), CW_FIELD(2, number_2), CW_FIELD(3, user_3),
                CW_FIELD(4, number_4), CW_FIELD(5, user_5))

CASTWELL_SCHEMA(LinkLayerRecord200D, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, user_3))

CASTWELL_SCHEMA(LinkLayerRecord200E, CW_FIELD(1, record_1), CW_FIELD(2, number_2), CW_FIELD(3, user_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkLayerRecord200F, CW_FIELD(1, user_1), CW_FIELD(2, number_2), CW_FIELD(3, user_3))

CASTWELL_SCHEMA(LinkLayerRecord200A, CW_FIELD(2, record_2), CW_FIELD(3, record_3), CW_FIELD(4, record_4),
                CW_FIELD(6, record_6))

CASTWELL_SCHEMA(LinkLayerRecord200H, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3))

CASTWELL_SCHEMA(LinkLayerRecord200J, CW_FIELD(1, number_1), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(LinkLayerRecord200I, CW_FIELD(1, number_1), CW_FIELD(2, text_2), CW_FIELD(3, text_3),
                CW_FIELD(4, text_4), CW_FIELD(5, text_5), CW_FIELD(6, string_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(11, flag_11),
                CW_FIELD(12, records_12), CW_FIELD(13, number_13))

CASTWELL_SCHEMA(LinkLayerRecord200M, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, image_3))

CASTWELL_SCHEMA(LinkLayerRecord200N, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, image_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkLayerRecord200P, CW_FIELD(1, string_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkLayerRecord200L, CW_FIELD(4, number_4), CW_FIELD(5, image_5), CW_FIELD(6, string_6),
                CW_FIELD(7, record_7), CW_FIELD(8, string_8), CW_FIELD(9, number_9), CW_FIELD(10, record_10),
                CW_FIELD(11, record_11), CW_FIELD(12, number_12), CW_FIELD(13, flag_13))

CASTWELL_SCHEMA(LinkLayerRecord200K, CW_FIELD(1, number_1), CW_FIELD(2, record_2), CW_FIELD(3, records_3))

CASTWELL_SCHEMA(LinkLayerRecord200G, CW_FIELD(1, number_1), CW_FIELD(2, record_2), CW_FIELD(3, record_3),
                CW_FIELD(4, record_4), CW_FIELD(101, record_101))

CASTWELL_SCHEMA(LinkLayerRecord200B, CW_FIELD(1, record_1))

CASTWELL_SCHEMA(LinkLayerRecord200, CW_FIELD(1, number_1), CW_FIELD(100, record_100), CW_FIELD(200, record_200))

CASTWELL_SCHEMA(WebcastLinkLayerMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(100, record_100), CW_FIELD(102, record_102), CW_FIELD(103, record_103),
                CW_FIELD(104, record_104), CW_FIELD(105, record_105), CW_FIELD(106, record_106),
                CW_FIELD(107, record_107), CW_FIELD(108, record_108), CW_FIELD(109, record_109),
                CW_FIELD(110, record_110), CW_FIELD(111, record_111), CW_FIELD(112, record_112),
                CW_FIELD(113, record_113), CW_FIELD(114, record_114), CW_FIELD(115, record_115),
                CW_FIELD(116, record_116), CW_FIELD(117, record_117), CW_FIELD(200, record_200))

std::optional<WebcastLinkLayerMessage> parse_link_layer_message(std::string_view payload) {
  return wire::decode<WebcastLinkLayerMessage>(payload);
}

}  // namespace castwell
