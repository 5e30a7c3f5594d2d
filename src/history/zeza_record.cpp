#include "history/zeza_record.h"

#include "base/json_mapping.h"

namespace trovalen::history {

BOOST_DESCRIBE_STRUCT(Totals, (), (diamonds, likes, follows, gifts, peak_viewers, connected_ms))
BOOST_DESCRIBE_STRUCT(SceneSeg, (), (scene_id, scene_name, game, totals))
BOOST_DESCRIBE_STRUCT(Donor, (), (nick, avatar, diamonds, gifts))
BOOST_DESCRIBE_STRUCT(ZezaRecord, (),
                      (id, username, started_ms, last_ms, ended_ms, totals, scenes, days, donors, views, viewers_ms_sum,
                       viewers_ms, viewers_last, impressions, backstage_views, seen_viewers, timeline, boost_ms))

json::Json to_json_value(json::MapTag, const ViewerSample& sample) {
  return boost::json::array{sample.at_ms, sample.viewers};
}

json::Status from_json_value(json::MapTag tag, const json::Json& value, ViewerSample& out) {
  const auto* pair = value.if_array();
  if (!pair || pair->size() != 2) return std::unexpected(json::MapError{"tableau de deux entiers attendu", {}});
  std::int64_t at = 0;
  std::uint64_t viewers = 0;
  if (auto read = json::read_value(tag, (*pair)[0], at); !read) return read;
  if (auto read = json::read_value(tag, (*pair)[1], viewers); !read) return read;
  out = ViewerSample{at, viewers};
  return {};
}

std::string write_zeza_record(const ZezaRecord& record) { return json::to_pretty_json(record); }

std::expected<ZezaRecord, std::string> parse_zeza_record(std::string_view text) {
  auto record = json::read_document<ZezaRecord>(text);
  if (!record) return std::unexpected(record.error().to_string());
  return std::move(*record);
}

}  // namespace trovalen::history
