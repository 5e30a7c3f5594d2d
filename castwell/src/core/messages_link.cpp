#include "core/messages_link.h"

namespace castwell {

CASTWELL_SCHEMA(LinkRecord5, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3), CW_FIELD(4, flag_4),
                CW_FIELD(5, number_5), CW_FIELD(6, string_6), CW_FIELD(7, string_7), CW_FIELD(8, user_8),
                CW_FIELD(9, number_9))

CASTWELL_SCHEMA(LinkRecord6A, CW_FIELD(1, string_1), CW_FIELD(2, number_2), CW_FIELD(3, flag_3), CW_FIELD(4, number_4),
                CW_FIELD(5, string_5), CW_FIELD(6, string_6), CW_FIELD(7, string_7), CW_FIELD(8, string_8),
                CW_FIELD(9, number_9))

CASTWELL_SCHEMA(LinkRecord6B, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6))

CASTWELL_SCHEMA(LinkRecord6, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, record_3), CW_FIELD(4, number_4),
                CW_FIELD(5, record_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7), CW_FIELD(8, record_8),
                CW_FIELD(9, user_9), CW_FIELD(10, user_10))

CASTWELL_SCHEMA(LinkRecord7, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3))

// A record with no fields of its own: the schema is spelled out because the macro needs at least one.
const wire::RecordInfo& LinkEmptyRecord::schema() {
  static const wire::RecordInfo info = wire::make_record_info("LinkEmptyRecord", {}, &wire::unknown_of<LinkEmptyRecord>,
                                                              wire::defaults_of<LinkEmptyRecord>());
  return info;
}

CASTWELL_SCHEMA(LinkRecord9A, CW_FIELD(1, user_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3), CW_FIELD(4, number_4),
                CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7), CW_FIELD(8, number_8),
                CW_FIELD(9, number_9), CW_FIELD(10, number_10))

CASTWELL_SCHEMA(LinkRecord9B, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(7, number_7))

CASTWELL_SCHEMA(LinkRecord9, CW_FIELD(1, records_1), CW_FIELD(2, number_2), CW_FIELD(3, record_3))

CASTWELL_SCHEMA(LinkRecord10, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkRecord11, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(LinkRecord12, CW_FIELD(1, number_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkRecord14, CW_FIELD(1, number_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(LinkRecord17, CW_FIELD(1, user_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3), CW_FIELD(4, string_4),
                CW_FIELD(5, number_5))

CASTWELL_SCHEMA(LinkRecord20, CW_FIELD(1, records_1), CW_FIELD(2, records_2), CW_FIELD(3, records_3))

CASTWELL_SCHEMA(LinkRecord22, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5))

CASTWELL_SCHEMA(LinkRecord101, CW_FIELD(1, number_1), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(LinkRecord102, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, text_3))

CASTWELL_SCHEMA(WebcastLinkMessage, CW_FIELD(1, common), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, record_5), CW_FIELD(6, record_6), CW_FIELD(7, record_7),
                CW_FIELD(8, record_8), CW_FIELD(9, record_9), CW_FIELD(10, record_10), CW_FIELD(11, record_11),
                CW_FIELD(12, record_12), CW_FIELD(13, record_13), CW_FIELD(14, record_14), CW_FIELD(15, record_15),
                CW_FIELD(16, record_16), CW_FIELD(17, record_17), CW_FIELD(18, record_18), CW_FIELD(19, record_19),
                CW_FIELD(20, record_20), CW_FIELD(21, record_21), CW_FIELD(22, record_22), CW_FIELD(23, record_23),
                CW_FIELD(101, record_101), CW_FIELD(102, record_102), CW_FIELD(200, string_200),
                CW_FIELD(201, number_201), CW_FIELD(202, string_202))

std::optional<WebcastLinkMessage> parse_link_message(std::string_view payload) {
  return wire::decode<WebcastLinkMessage>(payload);
}

}  // namespace castwell
