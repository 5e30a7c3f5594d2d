// One recorded live as its file "history/lives/<id>.json" keeps it: when it started and ended,
// its totals, its figures per scene and per local day, its donors, a timeline of one-minute
// buckets, its audience measures and the figures imported later from the platform's analytics.
// The dashboard upload reads the same files: the keys and their order are an interface.
#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::history {

// Figures of a live, a scene or a day.
struct Totals {
  std::uint64_t diamonds = 0;
  std::uint64_t likes = 0;
  std::uint64_t follows = 0;
  std::uint64_t gifts = 0;
  std::uint64_t peak_viewers = 0;
  std::uint64_t connected_ms = 0;
  friend bool operator==(const Totals&, const Totals&) = default;
};

// The part of a live spent under one scene (no id: no scene was active).
struct SceneSeg {
  std::optional<std::string> scene_id;
  std::string scene_name;
  std::optional<std::string> game;
  Totals totals;
  friend bool operator==(const SceneSeg&, const SceneSeg&) = default;
};

// A gift sender of the live.
struct Donor {
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  friend bool operator==(const Donor&, const Donor&) = default;
};

// One minute with activity; `at_ms` is a multiple of 60,000.
struct Minute {
  std::int64_t at_ms = 0;
  std::optional<std::uint64_t> viewers;  // the highest viewer count of the minute
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t follows = 0;
  std::uint64_t shares = 0;
  std::uint64_t comments = 0;
  std::uint64_t joins = 0;
  friend bool operator==(const Minute&, const Minute&) = default;
};
// Described here: the statistics answer a live's timeline in its file's form.
BOOST_DESCRIBE_STRUCT(Minute, (), (at_ms, viewers, diamonds, gifts, likes, follows, shares, comments, joins))

// The latest viewer count: when it came and the count (written [at_ms, viewers]).
struct ViewerSample {
  std::int64_t at_ms = 0;
  std::uint64_t viewers = 0;
  friend bool operator==(const ViewerSample&, const ViewerSample&) = default;
};

// A live bucket holds at most this many minutes (a day of activity).
inline constexpr std::size_t kMaxTimelineMinutes = 1440;

struct ZezaRecord {
  std::string id;        // "<start in Unix ms>-<8 hexadecimal digits>", the file's name
  std::string username;  // the account the live was started for, as given
  std::int64_t started_ms = 0;
  std::int64_t last_ms = 0;              // the latest activity booked (never less than ended_ms once ended)
  std::optional<std::int64_t> ended_ms;  // none while the live is in progress
  Totals totals;
  std::vector<SceneSeg> scenes;         // in order of first appearance, one per scene id
  std::map<std::string, Totals> days;   // by local day "%Y-%m-%d"
  std::map<std::string, Donor> donors;  // by viewer id
  std::optional<std::uint64_t> views;   // the highest cumulated viewer total of the live
  std::uint64_t viewers_ms_sum = 0;     // viewer count x milliseconds
  std::uint64_t viewers_ms = 0;         // milliseconds covered by viewers_ms_sum
  std::optional<ViewerSample> viewers_last;
  std::optional<std::uint64_t> impressions;      // imported from the analytics export
  std::optional<std::uint64_t> backstage_views;  // imported from the analytics export
  std::optional<std::uint64_t> seen_viewers;     // distinct viewers seen
  std::vector<Minute> timeline;
  std::optional<std::int64_t> boost_ms;  // when the streamer marked a boost
  friend bool operator==(const ZezaRecord&, const ZezaRecord&) = default;
};

// The file's text: two-space pretty JSON, keys in the record's order, days in ascending order.
[[nodiscard]] std::string write_zeza_record(const ZezaRecord& record);
// Reads a live's file: every key optional, unknown keys ignored, a key given twice refused.
[[nodiscard]] std::expected<ZezaRecord, std::string> parse_zeza_record(std::string_view text);

}  // namespace trovalen::history
