// A live read's points and likers rows made into one table with the columns of an export file,
// read by the export reader, fingerprinted; and the journal a live read keeps of its steps.
#pragma once

#include "tik360/export_reading.h"
#include "tik360/live_rows.h"
#include "tik360/tik360_status.h"

#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tik360 {

// The lines of one live read: each also goes to the log; at most 200, then one truncation line.
class ReadJournal {
 public:
  void append(std::string line);
  [[nodiscard]] std::vector<std::string> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// An address as a journal or log line shows it: without its query and fragment (they may carry
// the dashboard's session).
[[nodiscard]] std::string address_for_journal(std::string_view url);

// The eight columns of the merged table, in order.
[[nodiscard]] const std::vector<std::string>& live_table_header();

// One row per trimmed user id, in the order the ids first appear, the points rows first.
[[nodiscard]] std::vector<CsvRow> merge_live_rows(const std::vector<RawRow>& points, const std::vector<RawRow>& likers);

// The fingerprint of a merged table: SHA-256 of its rows sorted by id, every cell quoted, so that
// the same leaderboards read in another order, or with a ";" inside a name, give the same or
// different fingerprints as they should.
[[nodiscard]] std::string live_table_fingerprint(const std::vector<CsvRow>& rows);

// A row in its debug form: RawRow { user_id: "…", … }.
[[nodiscard]] std::string raw_row_debug(const RawRow& row);

struct LiveReading {
  ExportReading reading;
  std::string fingerprint;
};

// The merged table read as an export file, with the journal's lines of each board: a board with
// no usable viewer fails the read (BadPage for that board).
[[nodiscard]] std::expected<LiveReading, Tik360Status> build_live_reading(const std::vector<RawRow>& points,
                                                                          const std::vector<RawRow>& likers,
                                                                          std::size_t gift_rows, const LocalZone& zone,
                                                                          ReadJournal& journal);

}  // namespace trovalen::tik360
