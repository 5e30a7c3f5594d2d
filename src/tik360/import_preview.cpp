#include "tik360/import_preview.h"

#include "base/json.h"
#include "base/json_mapping.h"
#include "base/saturating.h"
#include "points/store.h"

#include <boost/describe/class.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace trovalen::tik360 {
namespace {

namespace bj = boost::json;

std::uint32_t count32(std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)); }

std::optional<std::string> guard_text(const char* label, const std::optional<BoardPreview>& board) {
  if (!board || board->current_viewers == 0) return std::nullopt;
  if (static_cast<std::uint64_t>(board->viewers) * 20 >= board->current_viewers) return std::nullopt;
  return fmt::format(
      "« {} » : la source n'a que {} viewer{} contre {} aujourd'hui (moins de 5 %). Remplacement bloqué par sécurité : "
      "vérifie l'export ou TIK360, puis réessaie.",
      label, board->viewers, board->viewers >= 2 ? "s" : "", board->current_viewers);
}

}  // namespace

// The answer's records, members in their documented order. A board's kept counts are written only
// in a replacement's answer, and so are the answer's backup and a live read's gift summary; the
// absent boards, already-imported time and refusal are null.
BOOST_DESCRIBE_STRUCT(RowProblem, (), (line, reason))
BOOST_DESCRIBE_STRUCT(BoardPreview, (),
                      (current_viewers, current_total, current_zeza, current_week, lines, viewers, total, known,
                       new_viewers, dropped, duplicates, duplicate_list, invalid, negative, zero, ignored, cap,
                       over_cap, over_cap_total, kept_viewers, kept_total))
BOOST_DESCRIBE_STRUCT(GiftImportSummary, (), (gifts, rows))
BOOST_DESCRIBE_STRUCT(ImportPreview, (),
                      (kind, file_name, fingerprint, points, taps, profiles, already_imported_ms, backup, blocked,
                       gifts))

json::RecordForm json_record_form(json::MapTag, const BoardPreview*) {
  static constexpr std::array<std::string_view, 2> kOmitted = {"kept_viewers", "kept_total"};
  return {.required = {}, .omitted_when_empty = kOmitted};
}

json::RecordForm json_record_form(json::MapTag, const ImportPreview*) {
  static constexpr std::array<std::string_view, 2> kOmitted = {"backup", "gifts"};
  return {.required = {}, .omitted_when_empty = kOmitted};
}

json::Json to_json_value(json::MapTag, ImportKind kind) { return json::Json(import_kind_name(kind)); }

BoardPreview import_comparison(const BoardReading& reading, const points::PointsStore& store) {
  BoardPreview out;
  // The lock is held for the copy only (the texts are shared), never while the rows are looked up.
  const points::PointsBoard all_time = store.with_data([](const points::StoreData& d) { return d.all_time; });
  out.current_viewers = count32(all_time.size());
  all_time.for_each([&](const SharedText&, const points::BoardEntry& entry) {
    out.current_total = add_saturating(out.current_total, entry.points);
  });
  for (const ImportedRow& row : reading.rows) {
    if (all_time.contains(row.id)) ++out.known;
  }
  out.current_zeza = points::period_total(store, points::BoardPeriod::zeza);
  out.current_week = points::period_total(store, points::BoardPeriod::semaine);
  out.lines = reading.lines;
  out.viewers = count32(reading.rows.size());
  out.total = reading.total;
  out.new_viewers = out.viewers - std::min(out.known, out.viewers);
  out.dropped = out.current_viewers > out.known ? out.current_viewers - out.known : 0;
  out.duplicates = reading.duplicates;
  out.duplicate_list = reading.duplicate_samples;
  out.invalid = reading.invalid;
  out.negative = reading.negative;
  out.zero = reading.zero;
  out.ignored = reading.problems;
  // The cap keeps the best ranked: whichever of equal values go, the points left out are the
  // lowest values past the cap.
  out.cap = count32(store.all_time_cap);
  if (reading.rows.size() > store.all_time_cap) {
    std::vector<std::uint64_t> values;
    values.reserve(reading.rows.size());
    for (const ImportedRow& row : reading.rows) values.push_back(row.value);
    const auto cut = values.begin() + static_cast<std::ptrdiff_t>(store.all_time_cap);
    std::nth_element(values.begin(), cut, values.end(), std::greater<>());
    out.over_cap = count32(values.size() - store.all_time_cap);
    for (auto it = cut; it != values.end(); ++it) out.over_cap_total = add_saturating(out.over_cap_total, *it);
  }
  return out;
}

void note_kept(BoardPreview& board, const points::PointsStore& store) {
  std::uint64_t total = 0;
  const std::size_t viewers = store.with_data([&](const points::StoreData& d) {
    d.all_time.for_each(
        [&](const SharedText&, const points::BoardEntry& entry) { total = add_saturating(total, entry.points); });
    return d.all_time.size();
  });
  board.kept_viewers = count32(viewers);
  board.kept_total = total;
}

ImportPreview build_import_preview(const ExportReading& reading, std::string fingerprint, std::string file_name,
                                   const points::PointsStore& points, const points::PointsStore& taps) {
  ImportPreview preview;
  preview.kind = reading.kind;
  preview.file_name = std::move(file_name);
  if (reading.points) preview.points = import_comparison(*reading.points, points);
  if (reading.taps) preview.taps = import_comparison(*reading.taps, taps);
  preview.profiles = count32(reading.profiles.size());
  preview.already_imported_ms = points::find_import(points, fingerprint);
  if (!preview.already_imported_ms) preview.already_imported_ms = points::find_import(taps, fingerprint);
  preview.fingerprint = std::move(fingerprint);
  const std::uint64_t viewers = (preview.points ? preview.points->viewers : 0u) +
                                static_cast<std::uint64_t>(preview.taps ? preview.taps->viewers : 0u);
  if (viewers == 0) {
    preview.blocked = "Aucun viewer à importer : la source est vide (0 viewer). Rien n'a été remplacé.";
  } else if (auto text = guard_text("Points", preview.points)) {
    preview.blocked = std::move(text);
  } else {
    preview.blocked = guard_text("Tapotages", preview.taps);
  }
  return preview;
}

std::string serialize_import_preview(const ImportPreview& preview) {
  return bj::serialize(import_preview_json(preview));
}

boost::json::value import_preview_json(const ImportPreview& preview) { return json::to_json(preview); }

}  // namespace trovalen::tik360
