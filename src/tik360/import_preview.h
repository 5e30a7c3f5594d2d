// The preview of a TIK360 import: how each board of a reading compares with the store it would
// replace, whether the same data was imported before, and the refusal text when the replacement
// must not happen (nothing to import, or a board that would shrink below 5 % of its viewers).
// It only reads the stores.
#pragma once

#include "tik360/export_reading.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::points {
class PointsStore;
}

namespace trovalen::tik360 {

// One board compared with its store.
struct BoardPreview {
  std::uint32_t current_viewers = 0;
  std::uint64_t current_total = 0;
  std::uint64_t current_zeza = 0;
  std::uint64_t current_week = 0;
  std::uint32_t lines = 0;
  std::uint32_t viewers = 0;
  std::uint64_t total = 0;
  std::uint32_t known = 0;
  std::uint32_t new_viewers = 0;
  std::uint32_t dropped = 0;
  std::uint32_t duplicates = 0;
  std::vector<std::string> duplicate_list;
  std::uint32_t invalid = 0;
  std::uint32_t negative = 0;
  std::uint32_t zero = 0;
  std::vector<RowProblem> ignored;
  // The store's all-time board keeps at most `cap` viewers: the lowest ranked of the reading past
  // it are left out at the write, `over_cap` viewers holding `over_cap_total`.
  std::uint32_t cap = 0;
  std::uint32_t over_cap = 0;
  std::uint64_t over_cap_total = 0;
  // Only in a replacement's answer: what the board holds once replaced.
  std::optional<std::uint32_t> kept_viewers;
  std::optional<std::uint64_t> kept_total;
};

// What a live read adds: the distinct gifts and the gift rows it read.
struct GiftImportSummary {
  std::uint64_t gifts = 0;
  std::uint64_t rows = 0;
};

struct ImportPreview {
  ImportKind kind = ImportKind::points;
  std::string file_name;
  std::string fingerprint;
  std::optional<BoardPreview> points;
  std::optional<BoardPreview> taps;
  std::uint32_t profiles = 0;
  std::optional<std::uint64_t> already_imported_ms;
  std::optional<std::string> backup;  // only in a replacement's answer
  std::optional<std::string> blocked;
  std::optional<GiftImportSummary> gifts;  // only for a live read
};

// A board compared with a store's all-time, live and week boards, and what the store's cap will
// leave out of it (the store's lock taken for short sections only).
[[nodiscard]] BoardPreview import_comparison(const BoardReading& reading, const points::PointsStore& store);

// The viewers of a store's all-time board and their points (the answer's kept_viewers, kept_total).
void note_kept(BoardPreview& board, const points::PointsStore& store);

// The preview of a reading against the points and taps stores.
[[nodiscard]] ImportPreview build_import_preview(const ExportReading& reading, std::string fingerprint,
                                                 std::string file_name, const points::PointsStore& points,
                                                 const points::PointsStore& taps);

// The preview as compact JSON, keys in their documented order.
[[nodiscard]] std::string serialize_import_preview(const ImportPreview& preview);
[[nodiscard]] boost::json::value import_preview_json(const ImportPreview& preview);

}  // namespace trovalen::tik360
