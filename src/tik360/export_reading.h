// Reading a TIK360 export file: the file read whole (30 MiB at most), its text checked and cut
// into rows and cells (the separator found from the header line), the columns recognised by their
// names, and each value column read into a board of accepted rows with the counts of what was
// refused. The live read builds a header and rows of its own and hands them to read_export_table.
// Nothing here keeps state or touches a store.
#pragma once

#include "base/local_time.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tik360 {

// The largest export file read (30 MiB); its refusal names "30 Mo".
inline constexpr std::size_t kMaxExportBytes = 31'457'280;
// Samples of duplicates and of problems a board keeps, whatever the size of the file.
inline constexpr std::size_t kMaxSamples = 10;

// One row of the parsed text: the 1-based physical line it begins on, its cells untrimmed.
struct CsvRow {
  std::uint32_t line = 0;
  std::vector<std::string> cells;
  friend bool operator==(const CsvRow&, const CsvRow&) = default;
};

// The recognised columns of a header, as 0-based cell positions.
struct ExportColumns {
  std::size_t id = 0;
  std::optional<std::size_t> handle;
  std::optional<std::size_t> name;
  std::optional<std::size_t> lives;
  std::optional<std::size_t> first_activity;
  std::optional<std::size_t> last_activity;
  std::optional<std::size_t> points;
  std::optional<std::size_t> taps;
  std::size_t header_len = 0;
};

enum class ImportKind { points, taps, merged };
[[nodiscard]] std::string_view import_kind_name(ImportKind kind);

// A viewer's profile data of one export row (at least one value present).
struct ProfileRow {
  std::string id;
  std::optional<std::uint64_t> first_activity_ms;
  std::optional<std::uint64_t> last_activity_ms;
  std::optional<std::uint32_t> lives;  // never 0
  friend bool operator==(const ProfileRow&, const ProfileRow&) = default;
};

// One accepted row of a board.
struct ImportedRow {
  std::string id;
  std::string nick;
  std::optional<std::string> handle;  // normalised
  std::uint64_t value = 0;
  std::uint32_t line = 0;
  friend bool operator==(const ImportedRow&, const ImportedRow&) = default;
};

struct RowProblem {
  std::string reason;
  std::uint32_t line = 0;
  friend bool operator==(const RowProblem&, const RowProblem&) = default;
};

// One value column read from the rows: the accepted rows in file order (one per id) and the
// counts of the refused ones, with the first few described.
struct BoardReading {
  std::vector<ImportedRow> rows;
  std::vector<std::string> duplicate_samples;
  std::vector<RowProblem> problems;
  std::uint64_t total = 0;  // saturating
  std::uint32_t lines = 0;
  std::uint32_t duplicates = 0;
  std::uint32_t invalid = 0;
  std::uint32_t negative = 0;
  std::uint32_t zero = 0;
};

struct ExportReading {
  std::vector<ProfileRow> profiles;
  std::optional<BoardReading> points;
  std::optional<BoardReading> taps;
  ImportKind kind = ImportKind::points;
};

struct ExportFile {
  std::string bytes;
  std::string file_name;
};

// The file's bytes and its name (the path's last component as text); a French error text when
// it cannot be read or holds more than 30 MiB.
[[nodiscard]] std::expected<ExportFile, std::string> read_export_file(const std::filesystem::path& path);

// Checks and splits the text (UTF-8, byte-order mark dropped, separator from the header line),
// then reads the table; dates are local dates of `zone`.
[[nodiscard]] std::expected<ExportReading, std::string> parse_export_text(std::string_view bytes,
                                                                          const LocalZone& zone);

// The rows and cells of a text split at `separator`, blank lines left out.
[[nodiscard]] std::vector<CsvRow> split_export_rows(std::string_view text, char separator);

// The separator of a text: ";", tab or "," by their counts in the first non-blank line.
[[nodiscard]] char detect_separator(std::string_view text);

// Finds the columns of `header` and reads the profiles and the boards of `rows`.
[[nodiscard]] std::expected<ExportReading, std::string> read_export_table(const std::vector<std::string>& header,
                                                                          const std::vector<CsvRow>& rows,
                                                                          const LocalZone& zone);

// One value column of the rows.
[[nodiscard]] BoardReading read_board_column(const std::vector<CsvRow>& rows, const ExportColumns& columns,
                                             std::size_t value_column);

// An activity cell as Unix ms: digits are milliseconds, a text starting "%Y-%m-%d" the local
// midnight of that date; only instants from 2016 to 2100 count.
[[nodiscard]] std::optional<std::uint64_t> parse_activity_time(std::string_view text, const LocalZone& zone);

// How a value cell reads.
struct ExportValue {
  enum class Kind { unreadable, negative, zero, positive };
  Kind kind = Kind::unreadable;
  std::uint64_t value = 0;
  friend bool operator==(const ExportValue&, const ExportValue&) = default;
};
[[nodiscard]] ExportValue read_export_value(std::string_view cell);

// Whether an id cell, trimmed, is 1 to 24 ASCII digits, not only zeros.
[[nodiscard]] bool is_valid_export_id(std::string_view trimmed);

}  // namespace trovalen::tik360
