// The reader of the platform's analytics export of the streamer's lives (a CSV file the streamer
// picks): its bytes read within a size limit, the text decoded (UTF-8 with or without a mark,
// UTF-16 with a mark, else Windows-1252), split into records by a strict splitter, the header
// row found among the first records and the columns that matter chosen from it, or taken from the
// streamer's own choice and checked. Pure computations; nothing is stored.
#pragma once

#include "base/json.h"
#include "base/json_mapping.h"

#include <boost/describe/class.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::history {

inline constexpr std::size_t kBackstageMaxBytes = 5'242'880;
inline constexpr std::size_t kBackstageMaxColumns = 100;
inline constexpr std::size_t kBackstageMaxRows = 5000;
inline constexpr std::size_t kBackstageMaxRecords = 5010;
inline constexpr std::size_t kBackstageHeaderSearch = 10;
inline constexpr std::size_t kBackstageHeaderChars = 60;

// The columns to read, 0-based indexes of the header row's cells.
struct Mapping {
  std::optional<std::size_t> date;
  std::optional<std::size_t> time;
  std::optional<std::size_t> impressions;
  std::optional<std::size_t> views;
  std::optional<std::size_t> duration;
  friend bool operator==(const Mapping&, const Mapping&) = default;
};
BOOST_DESCRIBE_STRUCT(Mapping, (), (date, time, impressions, views, duration))

// A mapping as the interface sends it: an object with the five keys (each null or an index), or
// an array of up to five of them in that order.
[[nodiscard]] std::expected<Mapping, json::MapError> parse_mapping(const json::Json& value);
[[nodiscard]] json::Json mapping_json(const Mapping& mapping);

// A record of the file: the line it begins on (1-based) and its fields, untrimmed.
struct BackstageRecord {
  std::uint64_t line = 0;
  std::vector<std::string> fields;
};

struct BackstageTable {
  std::vector<std::string> headers;      // the header row's cells, trimmed and cut to 60 characters
  Mapping mapping;                       // the one given, or the one guessed from the header row
  std::optional<std::string> missing;    // why the mapping cannot be used
  std::vector<BackstageRecord> records;  // the data rows after the header row
};

// The file's bytes, at most 5 MiB; the French error otherwise.
[[nodiscard]] std::expected<std::string, std::string> read_backstage_file(const std::filesystem::path& path);

// The text of the file's bytes as UTF-8.
[[nodiscard]] std::expected<std::string, std::string> decode_text(std::string_view bytes);
// The separator of the first non-blank line: the tab, the semicolon or the comma (ties: the comma).
[[nodiscard]] char choose_delimiter(std::string_view text);
// The non-blank records of the text (at most 5,010), with the line each begins on.
[[nodiscard]] std::expected<std::vector<BackstageRecord>, std::string> split_records(std::string_view text,
                                                                                     char delimiter);
// A header's comparison key: lower case, common accents dropped, every run of other characters
// than letters and digits one space ("Durée du live" gives "duree du live").
[[nodiscard]] std::string normalize_header(std::string_view header);
// The columns guessed from a header row's cells.
[[nodiscard]] Mapping guess_mapping(const std::vector<std::string>& cells);
// Why a mapping cannot be used on a header row of `columns` cells, or nothing.
[[nodiscard]] std::optional<std::string> check_mapping(const Mapping& mapping, std::size_t columns);

// The whole reading of the bytes with an optional mapping; the French error of a file that cannot
// be read as an export.
[[nodiscard]] std::expected<BackstageTable, std::string> read_backstage_table(std::string_view bytes,
                                                                              const std::optional<Mapping>& mapping);

}  // namespace trovalen::history
