// One viewer's edits inside one store: taking a viewer off chosen boards with a record of all
// that was taken, putting such a record back, and setting a value by hand; and the forced save
// that follows an edit, worded for the user.
#pragma once

#include "points/board.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::points {

class PointsStore;

// The boards a removal takes the viewer off.
enum class RemovalScope : std::uint8_t { live = 0, today = 1, week = 2, all_time = 3 };

// What one removal took from one store.
struct RemovalRecord {
  std::string id;
  std::optional<PointsEntry> live;
  std::vector<std::pair<std::string, PointsEntry>> days;  // day key, ascending
  std::optional<PointsEntry> all_time;
  std::vector<std::string> handles;  // that mapped to the id, byte order
  [[nodiscard]] bool empty() const { return !live && days.empty() && !all_time && handles.empty(); }
};

// Takes the viewer's entries off the boards of the scopes (the all-time scope also takes the
// handles that map to the id); raises the change signal when something was taken.
[[nodiscard]] RemovalRecord remove_viewer(const PointsStore& store, const std::string& id,
                                          std::span<const RemovalScope> scopes);

// Puts a record back, adding its points to what the viewer earned since; a handle mapped again
// meanwhile keeps its mapping. The handles it put back.
std::vector<std::string> restore_viewer(const PointsStore& store, const RemovalRecord& record);

// Takes back what restore_viewer put (the record's points and the handles it restored), for a
// restore whose save failed.
void undo_restore(const PointsStore& store, const RemovalRecord& record, std::span<const std::string> handles);

// Adds an entry's points to the board's entry of its id (keeping that entry's viewer), or
// inserts it.
void merge_entry(PointsBoard& board, const PointsEntry& entry);

// Sets the viewer's value: 0 removes the entry; an existing entry keeps its viewer.
void set_viewer_points(PointsBoard& board, const Viewer& viewer, std::uint64_t value);

// Saves with force the stores asked for (both are tried); the first failure as "Enregistrement
// des points impossible : …" or "Enregistrement des tapotages impossible : …".
[[nodiscard]] std::optional<std::string> save_points_and_taps(const PointsStore& points, const PointsStore& taps,
                                                              bool save_points, bool save_taps);

}  // namespace trovalen::points
