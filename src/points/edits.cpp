#include "points/edits.h"

#include "base/days.h"
#include "base/saturating.h"
#include "points/store.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::points {

using std::chrono::year_month_day;

namespace {

bool has_scope(std::span<const RemovalScope> scopes, RemovalScope scope) {
  return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

// Takes `points` off the entry of `id`, removing it at 0.
void subtract(PointsBoard& board, const std::string& id, std::uint64_t points) {
  const BoardEntry* found = board.find(id);
  if (!found) return;
  if (found->points <= points) {
    board.erase(id);
  } else {
    board.change(id, [&](BoardEntry& entry) { entry.points -= points; });
  }
}

// Takes the entry of `id` out of the board.
std::optional<PointsEntry> take_entry(PointsBoard& board, const std::string& id) { return board.take(id); }

std::vector<year_month_day> record_dates(const RemovalRecord& record) {
  std::vector<year_month_day> dates;
  for (const auto& [key, entry] : record.days) {
    if (auto date = parse_day_key(key)) dates.push_back(*date);
  }
  return dates;
}

}  // namespace

RemovalRecord remove_viewer(const PointsStore& store, const std::string& id, std::span<const RemovalScope> scopes) {
  const year_month_day today = store.today_date();
  std::vector<year_month_day> dates;
  if (has_scope(scopes, RemovalScope::today)) dates.push_back(today);
  if (has_scope(scopes, RemovalScope::week)) {
    const auto week = week_dates(today);
    dates.insert(dates.end(), week.begin(), week.end());
  }
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  load_day_boards(store, dates);

  RemovalRecord record{id, {}, {}, {}, {}};
  store.with_data([&](StoreData& d) {
    if (has_scope(scopes, RemovalScope::live)) {
      if (auto entry = take_entry(d.live, id)) {
        record.live = std::move(*entry);
        d.live_dirty = true;
      }
    }
    for (const year_month_day& date : dates) {
      const std::string key = day_key(date);
      const auto day = d.days.find(key);
      if (day == d.days.end()) continue;
      if (auto entry = take_entry(day->second, id)) {
        record.days.emplace_back(key, std::move(*entry));
        d.dirty_days.insert(key);
      }
    }
    if (has_scope(scopes, RemovalScope::all_time)) {
      if (auto entry = take_entry(d.all_time, id)) {
        record.all_time = std::move(*entry);
        d.all_time_dirty = true;
        d.last_all_time_write = 0;
      }
      for (const auto& [handle, user] : d.handles) {
        if (user.view() == id) record.handles.push_back(handle.str());
      }
      std::sort(record.handles.begin(), record.handles.end());
      for (const std::string& handle : record.handles) {
        d.handles.erase(handle);
        note_handle_changed(d, handle);
      }
    }
  });
  if (!record.empty()) store.notify_changed();
  return record;
}

std::vector<std::string> restore_viewer(const PointsStore& store, const RemovalRecord& record) {
  std::vector<std::string> restored;
  if (record.empty()) return restored;
  load_day_boards(store, record_dates(record));
  store.with_data([&](StoreData& d) {
    if (record.live) {
      merge_entry(d.live, *record.live);
      d.live_dirty = true;
    }
    for (const auto& [key, entry] : record.days) {
      merge_entry(d.days[key], entry);
      d.dirty_days.insert(key);
    }
    if (record.all_time) {
      PointsEntry entry = *record.all_time;
      entry.viewer.avatar.reset();
      merge_entry(d.all_time, entry);
      d.all_time_dirty = true;
      d.last_all_time_write = 0;
    }
    for (const std::string& handle : record.handles) {
      if (d.handles.emplace(handle, record.id)) {
        restored.push_back(handle);
        note_handle_changed(d, handle);
      }
    }
  });
  store.notify_changed();
  return restored;
}

void undo_restore(const PointsStore& store, const RemovalRecord& record, std::span<const std::string> handles) {
  if (record.empty()) return;
  load_day_boards(store, record_dates(record));
  store.with_data([&](StoreData& d) {
    if (record.live) {
      subtract(d.live, record.live->viewer.id, record.live->points);
      d.live_dirty = true;
    }
    for (const auto& [key, entry] : record.days) {
      if (const auto day = d.days.find(key); day != d.days.end()) subtract(day->second, entry.viewer.id, entry.points);
      d.dirty_days.insert(key);
    }
    if (record.all_time) {
      subtract(d.all_time, record.all_time->viewer.id, record.all_time->points);
      d.all_time_dirty = true;
      d.last_all_time_write = 0;
    }
    for (const std::string& handle : handles) {
      if (const auto found = d.handles.find(handle); found && *found == record.id) {
        d.handles.erase(handle);
        note_handle_changed(d, handle);
      }
    }
  });
  store.notify_changed();
}

void merge_entry(PointsBoard& board, const PointsEntry& entry) {
  if (!board.change(entry.viewer.id,
                    [&](BoardEntry& kept) { kept.points = add_saturating(kept.points, entry.points); })) {
    board.set(entry.viewer.id, entry);
  }
}

void set_viewer_points(PointsBoard& board, const Viewer& viewer, std::uint64_t value) {
  if (value == 0) {
    board.erase(viewer.id);
    return;
  }
  if (!board.change(viewer.id, [&](BoardEntry& kept) { kept.points = value; }))
    board.set(viewer.id, PointsEntry{viewer, value});
}

std::optional<std::string> save_points_and_taps(const PointsStore& points, const PointsStore& taps, bool save_points,
                                                bool save_taps) {
  std::optional<std::string> sentence;
  if (save_points) {
    if (auto saved = points_store_save(points, true); !saved)
      sentence = fmt::format("Enregistrement des points impossible : {}", saved.error());
  }
  if (save_taps) {
    if (auto saved = points_store_save(taps, true); !saved && !sentence)
      sentence = fmt::format("Enregistrement des tapotages impossible : {}", saved.error());
  }
  return sentence;
}

}  // namespace trovalen::points
