#include "points/store.h"

#include "base/days.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/side_by_side.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "stats/carry_over.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace trovalen::points {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

namespace {

constexpr auto points_store_log = logging::logger<"trovalen_app::points::store">;

std::string write_error(const fs::path& path, const std::error_code& error) {
  return fmt::format("{} : {}", path.filename().string(), files::cause_text(error));
}

template <class T>
using ReadWithLog = change_log::LoggedRead<T>;

ReadWithLog<PointsBoard> read_board_with_log(const fs::path& path, jsonfile::StoreLabel label,
                                             const change_log::FoldPolicy& policy, std::uint64_t now) {
  auto read = change_log::read_logged<PointsBoard>(
      path, {.label = std::move(label)}, [](std::string_view text) { return parse_board(text); },
      [](PointsBoard& board, std::string_view record) { return apply_board_record(board, record); }, policy, now);
  read.value.mark_saved();
  return read;
}

// Keeps the `cap` entries that rank first; the number removed. A rank index that follows the
// board names the others without a sort, and follows the board still after.
std::size_t cap_board(PointsBoard& board, std::size_t cap, RankIndex& index) {
  if (board.size() <= cap) return 0;
  const std::array<const PointsBoard*, 1> one{&board};
  if (index.follows(one)) {
    const std::vector<SharedText> removed = index.keys_from(cap);
    for (const SharedText& key : removed) {
      board.erase(key);
      index.refresh(key.view(), one);
    }
    return removed.size();
  }
  std::vector<BoardPair> pairs = board_pairs(board);
  const auto before = [](const BoardPair& a, const BoardPair& b) {
    return ranks_before(*a.entry, a.points, *b.entry, b.points);
  };
  std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(cap), pairs.end(), before);
  std::vector<SharedText> removed;
  removed.reserve(pairs.size() - cap);
  for (auto it = pairs.begin() + static_cast<std::ptrdiff_t>(cap); it != pairs.end(); ++it)
    removed.push_back(it->entry->id);
  // The pairs point into the board: the ids are taken before any entry goes.
  for (const SharedText& id : removed) board.erase(id);
  return removed.size();
}

ReadWithLog<PointsBoard> read_day_with_log(const PointsStore& store, std::string_view key, std::uint64_t now) {
  const fs::path file = internal::day_file(store.folder(), key);
  return read_board_with_log(file, store.file_label(file.lexically_relative(store.folder())), store.fold_policy, now);
}

bool valid_user_id(std::string_view id) {
  if (id.empty() || id.size() > 24) return false;
  bool non_zero = false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
    non_zero |= c != '0';
  }
  return non_zero;
}

std::uint64_t board_value(const PointsBoard& board, std::string_view id) { return board.points_of(id); }

}  // namespace

namespace internal {

fs::path day_file(const fs::path& folder, std::string_view key) {
  return folder / "days" / (std::string(key) + ".json");
}

std::string day_name(std::string_view key) { return "days/" + std::string(key) + ".json"; }

year_month_day ymd_of(const Date& date) {
  return year_month_day{std::chrono::year{date.year}, std::chrono::month{date.month}, std::chrono::day{date.day}};
}

}  // namespace internal

PointsStore::PointsStore(fs::path folder, std::shared_ptr<const DayClock> dates, std::shared_ptr<const Clock> clock,
                         std::string feature)
    : folder_(std::move(folder)), feature_(std::move(feature)), dates_(std::move(dates)), clock_(std::move(clock)) {
  last_seen_date_.replace(today_date());
}

jsonfile::StoreLabel PointsStore::file_label(const fs::path& inside) const {
  return {.feature = feature_, .shown_name = (folder_.filename() / inside).generic_string()};
}

year_month_day PointsStore::today_date() const { return internal::ymd_of(dates_->today()); }

std::uint64_t PointsStore::live_value(std::string_view viewer_id) const {
  return data_.with([&](const StoreData& d) { return board_value(d.live, viewer_id); });
}

std::uint64_t PointsStore::all_time_value(std::string_view viewer_id) const {
  return data_.with([&](const StoreData& d) { return board_value(d.all_time, viewer_id); });
}

std::uint64_t PointsStore::day_value(year_month_day date, std::string_view viewer_id) const {
  const std::array<year_month_day, 1> one{date};
  load_day_boards(*this, one);
  const std::string key = day_key(date);
  return data_.with([&](const StoreData& d) {
    const auto found = d.days.find(key);
    return found == d.days.end() ? 0 : board_value(found->second, viewer_id);
  });
}

OpenedStore open_points_store(const fs::path& folder, std::shared_ptr<const DayClock> dates,
                              std::shared_ptr<const Clock> clock, std::string feature, change_log::FoldPolicy policy) {
  auto store = std::make_shared<PointsStore>(folder, std::move(dates), std::move(clock), std::move(feature));
  store->fold_policy = policy;
  const year_month_day today = store->today_date();
  const std::uint64_t now = store->now_ms();
  prune_stats_days(folder, today);
  std::vector<std::string> notices;
  StoreData data;

  auto live = change_log::read_logged<ZezaFile>(
      folder / "zeza.json", {.label = store->file_label("zeza.json")},
      [](std::string_view text) { return parse_zeza_file(text); },
      [](ZezaFile& file, std::string_view record) { return apply_board_record(file.board, record, &file); }, policy,
      now);
  if (live.notice) notices.push_back(std::move(*live.notice));
  data.live = std::move(live.value.board);
  data.live.mark_saved();
  data.owner = std::move(live.value.owner);
  data.last_activity_ms = live.value.last_activity_ms;
  data.live_dirty = live.from_backup || live.file.whole_next;
  data.logs.emplace("zeza.json", std::move(live.file));

  auto all_time = read_board_with_log(folder / "toujours.json", store->file_label("toujours.json"), policy, now);
  if (all_time.notice) notices.push_back(std::move(*all_time.notice));
  data.all_time = std::move(all_time.value);
  data.all_time.drop_avatars_as_read();
  data.all_time_dirty = all_time.from_backup || all_time.file.whole_next;
  data.logs.emplace("toujours.json", std::move(all_time.file));

  auto handles = change_log::read_logged<HandlesFile>(
      folder / "handles.json", {.label = store->file_label("handles.json")},
      [](std::string_view text) { return parse_handles_file(text); },
      [](HandlesFile& file, std::string_view record) { return apply_handles_record(file, record); }, policy, now);
  if (handles.notice) notices.push_back(std::move(*handles.notice));
  data.handles = std::move(handles.value.handles);
  data.imports = std::move(handles.value.imports);
  data.handles_dirty = handles.from_backup || handles.file.whole_next;
  data.logs.emplace("handles.json", std::move(handles.file));

  for (const year_month_day& date : week_dates(today)) {
    const std::string key = day_key(date);
    auto day = read_day_with_log(*store, key, now);
    if (day.notice) notices.push_back(std::move(*day.notice));
    if (day.from_backup || day.file.whole_next) data.dirty_days.insert(key);
    data.days.insert_or_assign(key, std::move(day.value));
    data.logs.insert_or_assign(internal::day_name(key), std::move(day.file));
  }
  // What was taken back from a ".bak" has no file of its own any more (the damaged one was set
  // aside): it is written back now, or a start before the next save would find nothing.
  const bool restored = data.live_dirty || data.all_time_dirty || data.handles_dirty || !data.dirty_days.empty();
  store->with_data([&](StoreData& d) { d = std::move(data); });
  if (restored) {
    if (auto saved = points_store_save(*store, true); !saved)
      points_store_log().warn("{} : fichiers repris non réécrits : {}", folder.string(), saved.error());
  }
  return OpenedStore{std::move(store), std::move(notices)};
}

namespace {

// One file of a save: its log, taken out of the data while the save writes, and what the save
// writes: the file's whole text (laid out by `whole` into the file, outside the lock, in `form`),
// or records for the log.
struct FileSave {
  std::string name;
  fs::path path;
  FileLog log;
  std::function<void(json::Writer&)> whole;
  json::Writer::Form form = json::Writer::Form::pretty;
  std::vector<std::string> records;
  bool failed = false;
};

FileLog take_log(StoreData& d, const std::string& name, const fs::path& path) {
  auto node = d.logs.extract(name);
  if (node.empty()) return FileLog(path);
  return std::move(node.mapped());
}

// Whether this save writes the file whole, given its log.
bool whole_save(const PointsStore& store, const FileLog& log, std::uint64_t now, bool force) {
  return log.whole_due(store.fold_policy, now, force);
}

// Writes one file of a save; the first error goes to `first_error`.
void write_file_save(const PointsStore& store, FileSave& save, std::uint64_t now,
                     std::optional<std::string>& first_error) try {
  const auto written = save.whole ? save.log.write_whole_laid_out(save.whole, store.fold_policy, now, save.form)
                                  : save.log.write_records(save.records);
  if (written) return;
  save.failed = true;
  if (!first_error) first_error = write_error(save.path, written.error());
} catch (const std::exception& e) {
  // An unexpected failure is a failed write like the others: the file is written again at the
  // next save, and the other files of this one are still written.
  save.failed = true;
  if (!first_error) first_error = fmt::format("{} : {}", save.path.filename().string(), e.what());
} catch (...) {
  save.failed = true;
  if (!first_error) first_error = fmt::format("{} : erreur inconnue", save.path.filename().string());
}

}  // namespace

std::expected<void, std::string> points_store_save(const PointsStore& store, bool force) {
  if (force) {
    // A day that a start does not read (last week's, when a crash ended the last live of a week)
    // and whose log holds records is read now, so that this whole save folds it too.
    const auto logged_days = change_log::days_with_logged_records(store.folder() / "days", [&](std::string_view key) {
      return store.with_data([&](const StoreData& d) { return d.days.contains(std::string(key)); });
    });
    if (!logged_days.empty()) load_day_boards(store, logged_days);
  }
  std::lock_guard save(store.save_lock_);
  const std::uint64_t now = store.now_ms();
  const fs::path& folder = store.folder();
  std::optional<FileSave> live;
  std::optional<FileSave> all_time;
  std::optional<FileSave> handles;
  std::vector<std::pair<std::string, FileSave>> days;
  std::size_t capped = 0;
  store.data_.with([&](StoreData& d) {
    if (force) {
      // A whole save folds every log in, also that of a file unchanged since its last append.
      const auto logged = [&](const std::string& name) {
        const auto found = d.logs.find(name);
        return found != d.logs.end() && found->second.log.holds_records();
      };
      d.live_dirty |= logged("zeza.json");
      d.all_time_dirty |= logged("toujours.json");
      d.handles_dirty |= logged("handles.json");
      for (const auto& [key, board] : d.days) {
        if (logged(internal::day_name(key))) d.dirty_days.insert(key);
      }
    }
    if (d.live_dirty) {
      d.live_dirty = false;
      live.emplace(FileSave{"zeza.json", folder / "zeza.json", take_log(d, "zeza.json", folder / "zeza.json"), {}, {}});
      if (whole_save(store, live->log, now, force)) {
        live->whole = [copy = ZezaFileCopy{BoardCopy(d.live), d.owner, d.last_activity_ms}](json::Writer& out) {
          lay_out_zeza_file(out, copy);
        };
        d.live.mark_saved();
      } else {
        live->records = board_change_records(d.live, d.live.take_changes());
        live->records.push_back(zeza_facts_record(d.owner, d.last_activity_ms));
      }
    }
    const bool due = force || d.last_all_time_write == 0 || d.last_all_time_write > now ||
                     now - d.last_all_time_write >= kAllTimeWriteEveryMs;
    if (d.all_time_dirty && due) {
      capped = cap_board(d.all_time, store.all_time_cap, d.ranks.toujours);
      d.all_time_dirty = false;
      d.last_all_time_write = now == 0 ? 1 : now;
      all_time.emplace(FileSave{
          "toujours.json", folder / "toujours.json", take_log(d, "toujours.json", folder / "toujours.json"), {}, {}});
      if (whole_save(store, all_time->log, now, force)) {
        // Copied here, written as text outside the lock: the same bytes, a shorter hold.
        all_time->whole = [copy = BoardCopy(d.all_time)](json::Writer& out) { lay_out_board_compact(out, copy); };
        all_time->form = json::Writer::Form::compact;
        d.all_time.mark_saved();
      } else {
        all_time->records = board_change_records(d.all_time, d.all_time.take_changes());
      }
    }
    if (d.handles_dirty && due) {
      d.handles_dirty = false;
      if (d.handles.size() > kHandlesPruneAbove) {
        d.handles.erase_if([&](std::string_view handle, std::string_view id) {
          if (d.all_time.contains(id)) return false;
          d.changed_handles.emplace(handle);
          return true;
        });
      }
      handles.emplace(FileSave{
          "handles.json", folder / "handles.json", take_log(d, "handles.json", folder / "handles.json"), {}, {}});
      // A change of the table that was not noted (nothing says which handle) is written whole.
      if (whole_save(store, handles->log, now, force) || (d.changed_handles.empty() && !d.imports_changed)) {
        handles->whole = [copy = HandlesFile{d.handles, d.imports}](json::Writer& out) {
          lay_out_handles_file(out, copy);
        };
        handles->form = json::Writer::Form::compact;
      } else {
        for (const std::string& handle : d.changed_handles) {
          const auto found = d.handles.find(handle);
          handles->records.push_back(handle_record(handle, found ? std::optional<std::string>(*found) : std::nullopt));
        }
        if (d.imports_changed) handles->records.push_back(imports_record(d.imports));
      }
      d.changed_handles.clear();
      d.imports_changed = false;
    }
    for (const std::string& key : std::exchange(d.dirty_days, {})) {
      const auto found = d.days.find(key);
      if (found == d.days.end()) continue;
      const std::string name = internal::day_name(key);
      const fs::path path = internal::day_file(folder, key);
      FileSave day{name, path, take_log(d, name, path), {}, {}};
      if (whole_save(store, day.log, now, force)) {
        day.whole = [copy = BoardCopy(found->second)](json::Writer& out) { lay_out_board_pretty(out, copy); };
        found->second.mark_saved();
      } else {
        day.records = board_change_records(found->second, found->second.take_changes());
      }
      days.emplace_back(key, std::move(day));
    }
  });
  if (capped > 0)
    points_store_log().info("{} : {} entrées retirées du classement de toujours (au plus {})",
                            store.folder().filename().string(), capped, store.all_time_cap);

  std::optional<std::string> first_error;
  std::optional<std::string> days_error;
  const auto write_days = [&] {
    for (auto& [key, day] : days) write_file_save(store, day, now, days_error);
  };
  const auto write_others = [&] {
    if (live) write_file_save(store, *live, now, first_error);
    if (all_time) write_file_save(store, *all_time, now, first_error);
    if (handles) write_file_save(store, *handles, now, first_error);
  };
  if (force && live && !days.empty()) {
    // The stop's whole save: today's board is as big as the live's (22 MB each at 100,000
    // viewers), the days are written beside the other files.
    run_side_by_side(write_others, write_days);
  } else {
    write_others();
    write_days();
  }
  if (!first_error) first_error = std::move(days_error);

  // The days kept in memory: this week's and last week's, and those still to be written.
  const year_month_day today = store.today_date();
  std::set<std::string> kept;
  for (const year_month_day& date : week_dates(today)) kept.insert(day_key(date));
  const year_month_day last_week{std::chrono::sys_days{today} - std::chrono::days{7}};
  for (const year_month_day& date : week_dates(last_week)) kept.insert(day_key(date));

  std::vector<FileLog> closed;  // the logs of the days that leave memory, closed out of the lock
  store.data_.with([&](StoreData& d) {
    const auto put_back = [&](FileSave& save) { d.logs.insert_or_assign(save.name, std::move(save.log)); };
    if (live) {
      if (live->failed) d.live_dirty = true;
      put_back(*live);
    }
    if (all_time) {
      if (all_time->failed) {
        d.all_time_dirty = true;
        d.last_all_time_write = 0;
      }
      put_back(*all_time);
    }
    if (handles) {
      if (handles->failed) d.handles_dirty = true;
      put_back(*handles);
    }
    for (auto& [key, day] : days) {
      if (!d.days.contains(key)) continue;  // dropped meanwhile: read again, log and all, when needed
      if (day.failed) d.dirty_days.insert(key);
      put_back(day);
    }
    for (auto it = d.days.begin(); it != d.days.end();) {
      if (kept.contains(it->first) || d.dirty_days.contains(it->first)) {
        ++it;
        continue;
      }
      if (auto node = d.logs.extract(internal::day_name(it->first)); !node.empty())
        closed.push_back(std::move(node.mapped()));
      it = d.days.erase(it);
    }
  });
  if (first_error) return std::unexpected(std::move(*first_error));
  return {};
}

bool points_store_pending(const PointsStore& store) {
  return store.data_.with([&](const StoreData& d) {
    const bool pending = has_unsaved(d);
    if (!pending) store.saver_wake.nothing_pending_locked();
    return pending;
  });
}

void check_day_change(const PointsStore& store) {
  const year_month_day today = store.today_date();
  const bool changed =
      store.last_seen_date_.with([&](year_month_day& seen) { return std::exchange(seen, today) != today; });
  if (changed) store.notify_changed();
}

void note_handle_changed(StoreData& data, const std::string& handle) {
  data.handles_dirty = true;
  data.changed_handles.insert(handle);
}

void record_handle(PointsStore& store, std::string_view handle, const std::string& user_id) {
  if (!valid_user_id(trim_white_space(user_id))) return;
  std::optional<std::string> key = normalize_handle(handle);
  if (!key) return;
  store.with_data([&](StoreData& d) {
    if (d.handles.assign(*key, user_id)) note_handle_changed(d, *key);
  });
}

std::optional<std::uint64_t> find_import(const PointsStore& store, std::string_view fingerprint) {
  return store.with_data([&](const StoreData& d) -> std::optional<std::uint64_t> {
    for (auto it = d.imports.rbegin(); it != d.imports.rend(); ++it) {
      if (it->fingerprint == fingerprint) return it->at_ms;
    }
    return std::nullopt;
  });
}

std::vector<BoardRow> fill_row_avatars(const PointsStore& store, std::vector<BoardRow> rows) {
  const auto week = week_dates(store.today_date());
  std::array<std::string, 7> keys;
  for (std::size_t i = 0; i < 7; ++i) keys[i] = day_key(week[6 - i]);  // Sunday first
  store.with_data([&](const StoreData& d) {
    const auto avatar_in = [](const PointsBoard& board, const std::string& id) -> std::optional<std::string_view> {
      const BoardEntry* found = board.find(id);
      if (!found) return std::nullopt;
      return found->avatar_text();
    };
    for (BoardRow& row : rows) {
      if (row.viewer.avatar) continue;
      std::optional<std::string_view> found = avatar_in(d.live, row.viewer.id);
      for (std::size_t i = 0; !found && i < keys.size(); ++i) {
        if (const auto day = d.days.find(keys[i]); day != d.days.end()) found = avatar_in(day->second, row.viewer.id);
      }
      if (found) row.viewer.avatar = std::string(*found);
    }
  });
  for (BoardRow& row : rows) {
    if (row.viewer.avatar) row.viewer.avatar = gifts::tiktok_cdn_image_url(*row.viewer.avatar);
  }
  return rows;
}

void begin_zeza(PointsStore& store, std::string_view account) {
  const std::uint64_t now = store.now_ms();
  store.with_data([&](StoreData& d) {
    const bool first = !std::exchange(d.live_decided, true);
    if (!(first && stats::continues_previous_zeza(d.owner, d.last_activity_ms, account, now))) d.live.clear();
    d.owner = stats::normalize_owner_name(account);
    d.last_activity_ms = now;
    d.live_dirty = true;
  });
  store.notify_changed();
}

void load_day_boards(const PointsStore& store, std::span<const year_month_day> dates) {
  std::lock_guard loading(store.day_load_lock_);
  std::vector<std::string> missing;
  store.with_data([&](const StoreData& d) {
    for (const year_month_day& date : dates) {
      std::string key = day_key(date);
      if (!d.days.contains(key) && std::find(missing.begin(), missing.end(), key) == missing.end())
        missing.push_back(std::move(key));
    }
  });
  if (missing.empty()) return;
  const std::uint64_t now = store.now_ms();
  std::vector<ReadWithLog<PointsBoard>> read;
  read.reserve(missing.size());
  for (const std::string& key : missing) read.push_back(read_day_with_log(store, key, now));
  std::vector<std::string> notices;
  store.with_data([&](StoreData& d) {
    for (std::size_t i = 0; i < missing.size(); ++i) {
      // Days are read one caller at a time; one made meanwhile (a reset) stays.
      if (!d.days.try_emplace(missing[i], std::move(read[i].value)).second) continue;
      if (read[i].notice) notices.push_back(std::move(*read[i].notice));
      if (read[i].from_backup || read[i].file.whole_next) d.dirty_days.insert(missing[i]);
      d.logs.insert_or_assign(internal::day_name(missing[i]), std::move(read[i].file));
    }
    if (!store.notice_sink) std::move(notices.begin(), notices.end(), std::back_inserter(d.notices));
  });
  if (store.notice_sink) {
    for (std::string& notice : notices) store.notice_sink(std::move(notice));
  }
}

namespace {

// The boards a period shows (the days must be loaded), in order; the week Monday first.
std::vector<const PointsBoard*> period_boards(const StoreData& d, BoardPeriod period,
                                              const std::array<year_month_day, 7>& week, const year_month_day& today) {
  std::vector<const PointsBoard*> boards;
  switch (period) {
    case BoardPeriod::zeza: boards.push_back(&d.live); break;
    case BoardPeriod::toujours: boards.push_back(&d.all_time); break;
    case BoardPeriod::jour:
      if (const auto found = d.days.find(day_key(today)); found != d.days.end()) boards.push_back(&found->second);
      break;
    case BoardPeriod::semaine:
      for (const year_month_day& date : week) {
        if (const auto found = d.days.find(day_key(date)); found != d.days.end()) boards.push_back(&found->second);
      }
      break;
  }
  return boards;
}

RankIndex& rank_index_of(const StoreData& d, BoardPeriod period) {
  switch (period) {
    case BoardPeriod::zeza: return d.ranks.zeza;
    case BoardPeriod::jour: return d.ranks.jour;
    case BoardPeriod::semaine: return d.ranks.semaine;
    case BoardPeriod::toujours: break;
  }
  return d.ranks.toujours;
}

// The rank indexes that follow their boards before a change of one viewer's entries, brought
// along after it.
class FollowedRanks {
 public:
  FollowedRanks(const StoreData& d, const std::array<year_month_day, 7>& week, const year_month_day& today) {
    for (const BoardPeriod period :
         {BoardPeriod::zeza, BoardPeriod::jour, BoardPeriod::semaine, BoardPeriod::toujours}) {
      RankIndex& index = rank_index_of(d, period);
      if (!index.built()) continue;
      std::vector<const PointsBoard*> boards = period_boards(d, period, week, today);
      if (index.follows(boards)) followed_.emplace_back(&index, std::move(boards));
    }
  }
  void changed(std::string_view key) const {
    for (const auto& [index, boards] : followed_) index->refresh(key, boards);
  }

 private:
  std::vector<std::pair<RankIndex*, std::vector<const PointsBoard*>>> followed_;
};

void load_period_days(const PointsStore& store, BoardPeriod period, const std::array<year_month_day, 7>& week,
                      const year_month_day& today) {
  if (period == BoardPeriod::jour) {
    const std::array<year_month_day, 1> one{today};
    load_day_boards(store, one);
  } else if (period == BoardPeriod::semaine) {
    load_day_boards(store, week);
  }
}

// The week's sums per key, showing the viewer of the latest day the key is on.
struct WeekSum {
  const BoardEntry* entry = nullptr;
  std::uint64_t points = 0;
};

// The pairs of a period's boards: one board's entries, or the week merged.
template <class F>
auto with_period_pairs(const PointsStore& store, BoardPeriod period, F&& f) {
  const year_month_day today = store.today_date();
  const auto week = week_dates(today);
  load_period_days(store, period, week, today);
  return store.with_data([&](const StoreData& d) {
    const std::vector<const PointsBoard*> boards = period_boards(d, period, week, today);
    std::vector<BoardPair> pairs;
    if (period != BoardPeriod::semaine) {
      if (!boards.empty()) pairs = board_pairs(*boards.front());
      return f(std::move(pairs));
    }
    boost::unordered_flat_map<std::uint32_t, WeekSum> sums;
    for (const PointsBoard* board : boards) {
      board->for_each([&](const SharedText& key, const BoardEntry& entry) {
        WeekSum& sum = sums[key.slot()];
        sum.points = add_saturating(sum.points, entry.points);
        sum.entry = &entry;
      });
    }
    pairs.reserve(sums.size());
    for (const auto& [key, sum] : sums) pairs.push_back({sum.entry, sum.points});
    return f(std::move(pairs));
  });
}

}  // namespace

std::optional<std::uint32_t> PointsStore::period_rank(overlay_live::PointsPeriod period,
                                                      std::string_view viewer_id) const {
  BoardPeriod board_period = BoardPeriod::toujours;
  switch (period) {
    case overlay_live::PointsPeriod::zeza: board_period = BoardPeriod::zeza; break;
    case overlay_live::PointsPeriod::jour: board_period = BoardPeriod::jour; break;
    case overlay_live::PointsPeriod::semaine: board_period = BoardPeriod::semaine; break;
    case overlay_live::PointsPeriod::toujours: break;
  }
  const year_month_day today = today_date();
  const auto week = week_dates(today);
  load_period_days(*this, board_period, week, today);
  // The index is made from the boards only at a card's first rank and after a change the awards
  // did not bring it along (an edit, a reset, a day read, a new day); else a rank is a look-up.
  return with_data([&](const StoreData& d) -> std::optional<std::uint32_t> {
    const std::vector<const PointsBoard*> boards = period_boards(d, board_period, week, today);
    if (boards.empty()) return std::nullopt;
    RankIndex& index = rank_index_of(d, board_period);
    if (!index.follows(boards)) index.rebuild(boards);
    return index.rank(viewer_id);
  });
}

std::uint64_t period_total(const PointsStore& store, BoardPeriod period) {
  const year_month_day today = store.today_date();
  const auto week = week_dates(today);
  load_period_days(store, period, week, today);
  return store.with_data([&](const StoreData& d) {
    std::uint64_t total = 0;
    for (const PointsBoard* board : period_boards(d, period, week, today)) {
      board->for_each([&](const SharedText&, const BoardEntry& entry) { total = add_saturating(total, entry.points); });
    }
    return total;
  });
}

void award_points(const PointsStore& store, const Viewer& viewer, std::uint64_t amount) {
  if (amount == 0) return;
  const year_month_day today = store.today_date();
  const std::string key = day_key(today);
  const std::uint64_t now = store.now_ms();
  const auto week = week_dates(today);
  const auto award = [&](StoreData& d, PointsBoard& day) {
    const FollowedRanks ranks(d, week, today);
    const std::array<AwardTarget, 3> targets{AwardTarget{&d.live, true}, AwardTarget{&day, true},
                                             AwardTarget{&d.all_time, false}};
    board_add_all(targets, viewer, amount);
    ranks.changed(viewer.id);
    d.last_activity_ms = now;
    d.live_dirty = true;
    d.dirty_days.insert(key);
    d.all_time_dirty = true;
  };
  const auto award_if_loaded = [&] {
    return store.with_data([&](StoreData& d) {
      const auto found = d.days.find(key);
      if (found == d.days.end()) return false;
      award(d, found->second);
      return true;
    });
  };
  // Today's board is in memory but at the first award of a day: one pass under the lock then.
  bool done = award_if_loaded();
  const std::array<year_month_day, 1> one{today};
  for (int attempt = 0; !done && attempt < 3; ++attempt) {
    load_day_boards(store, one);
    done = award_if_loaded();
  }
  if (done) {
    store.notify_changed();
    return;
  }
  // A save kept dropping the day between the read and the lock: read it and insert it here.
  points_store_log().warn("points : jour {} rechargé plusieurs fois", key);
  std::lock_guard loading(store.day_load_lock_);
  auto day = read_day_with_log(store, key, now);
  ReadWithLog<PointsBoard>& read = day;
  store.with_data([&](StoreData& d) {
    auto [it, inserted] = d.days.try_emplace(key, std::move(read.value));
    if (inserted) {
      if (read.notice && !store.notice_sink) d.notices.push_back(*read.notice);
      if (read.from_backup || day.file.whole_next) d.dirty_days.insert(key);
      d.logs.insert_or_assign(internal::day_name(key), std::move(day.file));
    } else {
      read.notice.reset();
    }
    award(d, it->second);
  });
  if (read.notice && store.notice_sink) store.notice_sink(std::move(*read.notice));
  store.notify_changed();
}

std::vector<BoardRow> board_rows(const PointsStore& store, BoardPeriod period, std::uint64_t n) {
  return with_period_pairs(store, period, [&](std::vector<BoardPair> pairs) { return top_rows(std::move(pairs), n); });
}

std::vector<BoardRow> search_board_rows(const PointsStore& store, BoardPeriod period, std::string_view query,
                                        std::uint64_t n) {
  const std::string folded = fold_text(trim_white_space(query));
  if (folded.empty()) return board_rows(store, period, n);
  return with_period_pairs(store, period, [&](std::vector<BoardPair> pairs) {
    std::erase_if(pairs, [](const BoardPair& p) { return p.points == 0; });
    const auto before = [](const BoardPair& a, const BoardPair& b) {
      return ranks_before(*a.entry, a.points, *b.entry, b.points);
    };
    // The best `n` matches, in rank order; only they need their place on the whole board.
    std::vector<BoardPair> matches;
    std::string nick;  // one buffer for every nick's folded form
    for (const BoardPair& pair : pairs) {
      const std::string_view raw = pair.entry->nick.view();
      if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // An ASCII nick folds to its lower case: no allocation per viewer.
        nick.assign(raw);
        for (char& c : nick) c = ascii_lower(c);
      } else {
        nick = fold_text(raw);
      }
      if (nick.find(folded) != std::string::npos) matches.push_back(pair);
    }
    if (n < matches.size()) {
      const auto middle = matches.begin() + static_cast<std::ptrdiff_t>(n);
      std::nth_element(matches.begin(), middle - 1, matches.end(), before);
      matches.erase(middle, matches.end());
    }
    std::sort(matches.begin(), matches.end(), before);
    if (matches.empty()) return std::vector<BoardRow>{};
    // A match's place: the entries that rank before it. One pass over the board, without sorting
    // it: the matches an entry ranks before are those from some point of their rank order on
    // (fewer points, or as many and the entry first), found by halving; a difference array
    // counts them.
    std::vector<std::size_t> starting_here(matches.size() + 1, 0);
    for (const BoardPair& pair : pairs) {
      const auto fewer = std::partition_point(matches.begin(), matches.end(),
                                              [&](const BoardPair& m) { return m.points >= pair.points; });
      auto first =
          std::partition_point(matches.begin(), fewer, [&](const BoardPair& m) { return m.points > pair.points; });
      if (first != fewer)
        first = std::partition_point(first, fewer, [&](const BoardPair& m) { return !before(pair, m); });
      ++starting_here[static_cast<std::size_t>(first - matches.begin())];
    }
    std::vector<BoardRow> rows;
    rows.reserve(matches.size());
    std::size_t place = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      place += starting_here[i];
      rows.push_back(BoardRow{static_cast<std::uint32_t>(place + 1), matches[i].entry->viewer(), matches[i].points});
    }
    return rows;
  });
}

void reset_period_board(const PointsStore& store, BoardPeriod period) {
  const year_month_day today = store.today_date();
  store.with_data([&](StoreData& d) {
    switch (period) {
      case BoardPeriod::zeza:
        d.live.clear();
        d.live_dirty = true;
        break;
      case BoardPeriod::jour: {
        const std::string key = day_key(today);
        d.days.insert_or_assign(key, PointsBoard{});
        d.dirty_days.insert(key);
        break;
      }
      case BoardPeriod::semaine:
        for (const year_month_day& date : week_dates(today)) {
          const std::string key = day_key(date);
          d.days.insert_or_assign(key, PointsBoard{});
          d.dirty_days.insert(key);
        }
        break;
      case BoardPeriod::toujours:
        d.all_time.clear();
        d.all_time_dirty = true;
        d.last_all_time_write = 0;
        break;
    }
  });
  store.notify_changed();
}

}  // namespace trovalen::points
