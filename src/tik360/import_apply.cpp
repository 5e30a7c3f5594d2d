#include "tik360/import_apply.h"

#include "base/days.h"
#include "base/text.h"
#include "points/store.h"

#include <system_error>

namespace trovalen::tik360 {

std::set<std::string> list_day_files(const std::filesystem::path& days_folder) {
  std::set<std::string> keys;
  std::error_code error;
  std::filesystem::directory_iterator it(days_folder, error);
  if (error) return keys;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.size() <= 5 || !name.ends_with(".json") || utf8_lossy(name) != name) continue;
    const std::string key = name.substr(0, name.size() - 5);
    if (parse_day_key(key)) keys.insert(key);
  }
  return keys;
}

std::expected<void, std::string> apply_tik360_import(const points::PointsStore& store, const BoardReading& board,
                                                     const std::string& fingerprint, const std::string& file_name) {
  const std::uint64_t now = store.now_ms();
  store.with_data([&](points::StoreData& d) {
    points::PointsBoard replaced;
    for (const ImportedRow& row : board.rows) {
      points::PointsEntry entry{points::Viewer{row.id, row.nick, std::nullopt}, row.value};
      if (const points::BoardEntry* known = d.all_time.find(row.id)) {
        if (!trim_white_space(known->nick.view()).empty()) entry.viewer.nick = std::string(known->nick.view());
        // A known avatar stays: the export carries none.
        if (const auto avatar = known->avatar_text()) entry.viewer.avatar = std::string(*avatar);
      }
      replaced.set(row.id, entry);
      if (row.handle && !d.handles.contains(*row.handle)) {
        d.handles.emplace(*row.handle, row.id);
        points::note_handle_changed(d, *row.handle);
      }
    }
    d.all_time = std::move(replaced);
    d.all_time_dirty = true;
    d.last_all_time_write = 0;
    d.imports.push_back(points::ImportRecord{.fingerprint = fingerprint,
                                             .at_ms = now,
                                             .file_name = file_name,
                                             .rows = static_cast<std::uint32_t>(board.rows.size()),
                                             .total = board.total});
    if (d.imports.size() > kMaxImportRecords) {
      d.imports.erase(d.imports.begin(), d.imports.end() - static_cast<std::ptrdiff_t>(kMaxImportRecords));
    }
    d.imports_changed = true;
    d.handles_dirty = true;
  });
  points::reset_period_board(store, points::BoardPeriod::zeza);
  points::reset_period_board(store, points::BoardPeriod::semaine);
  std::set<std::string> keys = list_day_files(store.folder() / "days");
  store.with_data([&](points::StoreData& d) {
    for (const auto& [key, day] : d.days) keys.insert(key);
    for (const std::string& key : keys) {
      d.days.insert_or_assign(key, points::PointsBoard{});
      d.dirty_days.insert(key);
    }
  });
  store.notify_changed();
  return points::points_store_save(store, true);
}

}  // namespace trovalen::tik360
