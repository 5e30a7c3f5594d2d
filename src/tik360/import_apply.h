// A TIK360 board applied to a points or taps store: the all-time board becomes the imported one,
// the import is remembered, the live board and every day board are emptied, and the store is
// saved at once.
#pragma once

#include "tik360/export_reading.h"

#include <expected>
#include <filesystem>
#include <set>
#include <string>

namespace trovalen::points {
class PointsStore;
}

namespace trovalen::tik360 {

// The store's imports keep the newest this many records.
inline constexpr std::size_t kMaxImportRecords = 100;

// Replaces the store's all-time board by `board` (a viewer already there keeps a non-blank nick
// and its avatar), appends the import record, empties the live board, this week's days and every
// day board in memory or on disk, then saves with force: the save's error, if any.
[[nodiscard]] std::expected<void, std::string> apply_tik360_import(const points::PointsStore& store,
                                                                   const BoardReading& board,
                                                                   const std::string& fingerprint,
                                                                   const std::string& file_name);

// The day keys among the names of a days folder ("%Y-%m-%d.json"); none when it cannot be listed.
[[nodiscard]] std::set<std::string> list_day_files(const std::filesystem::path& days_folder);

}  // namespace trovalen::tik360
