#include "points/store.h"

#include "base/days.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "stats/carry_over.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::points {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

namespace {

constexpr auto points_store_log = logging::logger<"trovalen_app::points::store">;

// The boards' copies taken under the data lock for one save.
struct SaveCopies {
  std::optional<ZezaFileCopy> live;
  std::optional<BoardCopy> all_time;
  std::optional<HandlesFile> handles;
  std::vector<std::pair<std::string, BoardCopy>> days;
};

std::string write_error(const fs::path& path, const std::error_code& error) {
  return fmt::format("{} : {}", path.filename().string(), error.message());
}

// Keeps the `cap` entries that rank first; the number removed.
std::size_t cap_board(PointsBoard& board, std::size_t cap) {
  if (board.size() <= cap) return 0;
  std::vector<BoardPair> pairs = board_pairs(board);
  const auto before = [](const BoardPair& a, const BoardPair& b) {
    return ranks_before(*a.viewer, a.points, *b.viewer, b.points);
  };
  std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(cap), pairs.end(), before);
  std::vector<std::string> removed;
  removed.reserve(pairs.size() - cap);
  for (auto it = pairs.begin() + static_cast<std::ptrdiff_t>(cap); it != pairs.end(); ++it)
    removed.push_back(it->viewer->id);
  for (const std::string& id : removed) board.erase(id);
  return removed.size();
}

FileRead<PointsBoard> load_day_file(const PointsStore& store, std::string_view key) {
  const fs::path file = internal::day_file(store.folder(), key);
  return load_board_file(file, store.file_label(file.lexically_relative(store.folder())));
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

std::uint64_t board_value(const PointsBoard& board, std::string_view id) {
  const auto found = board.find(std::string(id));
  return found == board.end() ? 0 : found->second.points;
}

}  // namespace

namespace internal {

fs::path day_file(const fs::path& folder, std::string_view key) {
  return folder / "days" / (std::string(key) + ".json");
}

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
                              std::shared_ptr<const Clock> clock, std::string feature) {
  auto store = std::make_shared<PointsStore>(folder, std::move(dates), std::move(clock), std::move(feature));
  const year_month_day today = store->today_date();
  prune_stats_days(folder, today);
  std::vector<std::string> notices;
  StoreData data;

  FileRead<ZezaFile> live = load_zeza_file(folder / "zeza.json", store->file_label("zeza.json"));
  if (live.notice) notices.push_back(std::move(*live.notice));
  data.live = std::move(live.value.board);
  data.owner = std::move(live.value.owner);
  data.last_activity_ms = live.value.last_activity_ms;
  data.live_dirty = live.from_backup;

  FileRead<PointsBoard> all_time = load_board_file(folder / "toujours.json", store->file_label("toujours.json"));
  if (all_time.notice) notices.push_back(std::move(*all_time.notice));
  data.all_time = std::move(all_time.value);
  for (auto& [key, entry] : data.all_time) entry.viewer.avatar.reset();
  data.all_time_dirty = all_time.from_backup;

  FileRead<HandlesFile> handles = load_handles_file(folder / "handles.json", store->file_label("handles.json"));
  if (handles.notice) notices.push_back(std::move(*handles.notice));
  data.handles = std::move(handles.value.handles);
  data.imports = std::move(handles.value.imports);
  data.handles_dirty = handles.from_backup;

  for (const year_month_day& date : week_dates(today)) {
    const std::string key = day_key(date);
    FileRead<PointsBoard> day = load_day_file(*store, key);
    if (day.notice) notices.push_back(std::move(*day.notice));
    if (day.from_backup) data.dirty_days.insert(key);
    data.days.insert_or_assign(key, std::move(day.value));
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

std::expected<void, std::string> points_store_save(const PointsStore& store, bool force) {
  std::lock_guard save(store.save_lock_);
  const std::uint64_t now = store.now_ms();
  SaveCopies copies;
  std::size_t capped = 0;
  store.data_.with([&](StoreData& d) {
    if (d.live_dirty) {
      d.live_dirty = false;
      copies.live = ZezaFileCopy{BoardCopy(d.live), d.owner, d.last_activity_ms};
    }
    const bool due = force || d.last_all_time_write == 0 || d.last_all_time_write > now ||
                     now - d.last_all_time_write >= kAllTimeWriteEveryMs;
    if (d.all_time_dirty && due) {
      capped = cap_board(d.all_time, store.all_time_cap);
      d.all_time_dirty = false;
      d.last_all_time_write = now == 0 ? 1 : now;
      // Copied here, written as text outside the lock: the same bytes, a shorter hold.
      copies.all_time.emplace(d.all_time);
    }
    if (d.handles_dirty && due) {
      d.handles_dirty = false;
      if (d.handles.size() > kHandlesPruneAbove)
        std::erase_if(d.handles, [&](const auto& item) { return !d.all_time.contains(item.second); });
      copies.handles = HandlesFile{d.handles, d.imports};
    }
    for (const std::string& key : std::exchange(d.dirty_days, {})) {
      const auto found = d.days.find(key);
      if (found != d.days.end()) copies.days.emplace_back(key, BoardCopy(found->second));
    }
  });
  if (capped > 0)
    points_store_log().info("{} : {} entrées retirées du classement de toujours (au plus {})",
                            store.folder().filename().string(), capped, store.all_time_cap);

  std::optional<std::string> first_error;
  const auto write = [&](const fs::path& path, std::string_view text) {
    auto saved = jsonfile::save_json_file(path, text);
    if (saved) return true;
    if (!first_error) first_error = write_error(path, saved.error());
    return false;
  };
  const fs::path& folder = store.folder();
  const bool live_failed = copies.live && !write(folder / "zeza.json", zeza_file_text(*copies.live));
  const bool all_time_failed =
      copies.all_time && !write(folder / "toujours.json", board_compact_text(*copies.all_time));
  const bool handles_failed = copies.handles && !write(folder / "handles.json", handles_file_text(*copies.handles));
  std::vector<std::string> failed_days;
  for (const auto& [key, board] : copies.days) {
    if (!write(internal::day_file(folder, key), board_pretty_text(board))) failed_days.push_back(key);
  }

  // The days kept in memory: this week's and last week's, and those still to be written.
  const year_month_day today = store.today_date();
  std::set<std::string> kept;
  for (const year_month_day& date : week_dates(today)) kept.insert(day_key(date));
  const year_month_day last_week{std::chrono::sys_days{today} - std::chrono::days{7}};
  for (const year_month_day& date : week_dates(last_week)) kept.insert(day_key(date));

  store.data_.with([&](StoreData& d) {
    if (live_failed) d.live_dirty = true;
    if (all_time_failed) {
      d.all_time_dirty = true;
      d.last_all_time_write = 0;
    }
    if (handles_failed) d.handles_dirty = true;
    for (std::string& key : failed_days) {
      if (d.days.contains(key)) d.dirty_days.insert(std::move(key));
    }
    std::erase_if(d.days,
                  [&](const auto& item) { return !kept.contains(item.first) && !d.dirty_days.contains(item.first); });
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

void record_handle(PointsStore& store, std::string_view handle, const std::string& user_id) {
  if (!valid_user_id(trim_white_space(user_id))) return;
  std::optional<std::string> key = normalize_handle(handle);
  if (!key) return;
  store.with_data([&](StoreData& d) {
    auto [it, inserted] = d.handles.try_emplace(std::move(*key), user_id);
    if (inserted) {
      d.handles_dirty = true;
    } else if (it->second != user_id) {
      it->second = user_id;
      d.handles_dirty = true;
    }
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
    const auto avatar_in = [](const PointsBoard& board, const std::string& id) -> const std::optional<std::string>* {
      const auto found = board.find(id);
      if (found == board.end() || !found->second.viewer.avatar) return nullptr;
      return &found->second.viewer.avatar;
    };
    for (BoardRow& row : rows) {
      if (row.viewer.avatar) continue;
      const std::optional<std::string>* found = avatar_in(d.live, row.viewer.id);
      for (std::size_t i = 0; !found && i < keys.size(); ++i) {
        if (const auto day = d.days.find(keys[i]); day != d.days.end()) found = avatar_in(day->second, row.viewer.id);
      }
      if (found) row.viewer.avatar = **found;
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
  std::vector<std::string> missing;
  store.with_data([&](const StoreData& d) {
    for (const year_month_day& date : dates) {
      std::string key = day_key(date);
      if (!d.days.contains(key) && std::find(missing.begin(), missing.end(), key) == missing.end())
        missing.push_back(std::move(key));
    }
  });
  if (missing.empty()) return;
  std::vector<FileRead<PointsBoard>> read;
  read.reserve(missing.size());
  for (const std::string& key : missing) read.push_back(load_day_file(store, key));
  std::vector<std::string> notices;
  store.with_data([&](StoreData& d) {
    for (std::size_t i = 0; i < missing.size(); ++i) {
      auto [it, inserted] = d.days.try_emplace(missing[i], std::move(read[i].value));
      if (!inserted) continue;
      if (read[i].notice) notices.push_back(std::move(*read[i].notice));
      if (read[i].from_backup) d.dirty_days.insert(missing[i]);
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
  const Viewer* viewer = nullptr;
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
    std::unordered_map<std::string_view, WeekSum> sums;
    for (const PointsBoard* board : boards) {
      for (const auto& [key, entry] : *board) {
        WeekSum& sum = sums[key];
        sum.points = add_saturating(sum.points, entry.points);
        sum.viewer = &entry.viewer;
      }
    }
    pairs.reserve(sums.size());
    for (const auto& [key, sum] : sums) pairs.push_back({sum.viewer, sum.points});
    return f(std::move(pairs));
  });
}

}  // namespace

// The week's rows for the viewer cards' ranks: each key once, with its points summed over the
// days and the viewer of the latest day it is on, their texts in one buffer.
struct PointsStore::RankRows {
  struct Row {
    std::uint64_t points = 0;
    std::size_t key = 0;  // offsets into `texts`: the key, the id, the nick, one after the other
    std::uint32_t key_size = 0;
    std::uint32_t id_size = 0;
    std::uint32_t nick_size = 0;
    [[nodiscard]] std::string_view key_in(std::string_view texts) const { return texts.substr(key, key_size); }
    [[nodiscard]] std::string_view id_in(std::string_view texts) const { return texts.substr(key + key_size, id_size); }
    [[nodiscard]] std::string_view nick_in(std::string_view texts) const {
      return texts.substr(key + key_size + id_size, nick_size);
    }
  };
  std::uint64_t generation = 0;
  std::string day;
  std::string texts;
  std::vector<Row> rows;

  void add(const std::string& key, const PointsEntry& entry) {
    rows.push_back(Row{entry.points, texts.size(), static_cast<std::uint32_t>(key.size()),
                       static_cast<std::uint32_t>(entry.viewer.id.size()),
                       static_cast<std::uint32_t>(entry.viewer.nick.size())});
    texts.append(key).append(entry.viewer.id).append(entry.viewer.nick);
  }
};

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
  if (board_period != BoardPeriod::semaine) {
    // One board: one walk under the lock, reading only its slots but for equal points (a copy
    // of the rows would read every entry's texts, several times as long).
    const std::string key(viewer_id);
    return with_data([&](const StoreData& d) -> std::optional<std::uint32_t> {
      const std::vector<const PointsBoard*> boards = period_boards(d, board_period, week, today);
      if (boards.empty()) return std::nullopt;
      const PointsBoard& board = *boards.front();
      const auto found = board.find(key);
      if (found == board.end() || found->second.points == 0) return std::nullopt;
      const PointsEntry& mine = found->second;
      std::uint32_t ahead = 0;
      for (const auto& [id, entry] : board) {
        if (entry.points > mine.points || (entry.points == mine.points && &entry != &mine &&
                                           ranks_before(entry.viewer, entry.points, mine.viewer, mine.points))) {
          ++ahead;
        }
      }
      return ahead + 1;
    });
  }
  const std::string day = day_key(today);
  std::shared_ptr<const RankRows> rows;
  {
    std::lock_guard lock(ranks_mutex_);
    rows = week_ranks_;
  }
  // The week: under the lock its days' rows are only copied, and only when the boards changed
  // since the last copy; they are added up and the rank counted once it is released.
  std::vector<RankRows> copies;
  const std::uint64_t generation = with_data([&](const StoreData& d) {
    if (rows && rows->generation == d.generation && rows->day == day) return d.generation;
    rows.reset();
    for (const PointsBoard* board : period_boards(d, board_period, week, today)) {
      if (board->empty()) continue;
      RankRows& copy = copies.emplace_back();
      copy.rows.reserve(board->size());
      copy.texts.reserve(board->size() * 48);
      // The texts of an entry a few places ahead are asked for early: most live apart from it.
      constexpr int kAhead = 8;
      auto ahead = board->begin();
      for (int i = 0; i < kAhead && ahead != board->end(); ++i) ++ahead;
      for (const auto& [key, entry] : *board) {
        if (ahead != board->end()) {
          __builtin_prefetch(ahead->first.data());
          __builtin_prefetch(ahead->second.viewer.id.data());
          ++ahead;
        }
        copy.add(key, entry);
      }
    }
    return d.generation;
  });
  if (!rows) {
    auto built = std::make_shared<RankRows>();
    if (copies.size() == 1) {
      *built = std::move(copies.front());
    } else if (!copies.empty()) {
      // The days in date order: a key's sum, with the viewer of the latest day it is on.
      std::unordered_map<std::string_view, std::size_t> at;
      for (const RankRows& copy : copies) {
        for (const RankRows::Row& row : copy.rows) {
          const std::string_view key = row.key_in(copy.texts);
          auto [it, added] = at.try_emplace(key, built->rows.size());
          if (added) {
            built->rows.push_back(RankRows::Row{row.points, 0, row.key_size, row.id_size, row.nick_size});
          } else {
            built->rows[it->second].points = add_saturating(built->rows[it->second].points, row.points);
          }
        }
      }
      // The texts laid out again, each key's with the viewer of its latest day.
      std::vector<std::pair<const RankRows*, const RankRows::Row*>> latest(built->rows.size());
      for (const RankRows& copy : copies) {
        for (const RankRows::Row& row : copy.rows) latest[at.find(row.key_in(copy.texts))->second] = {&copy, &row};
      }
      for (std::size_t i = 0; i < built->rows.size(); ++i) {
        const auto [copy, row] = latest[i];
        RankRows::Row& merged = built->rows[i];
        merged.key = built->texts.size();
        merged.key_size = row->key_size;
        merged.id_size = row->id_size;
        merged.nick_size = row->nick_size;
        built->texts.append(copy->texts, row->key, row->key_size + row->id_size + row->nick_size);
      }
    }
    built->generation = generation;
    built->day = day;
    rows = std::move(built);
    std::lock_guard lock(ranks_mutex_);
    // A later generation already there stays.
    if (!week_ranks_ || week_ranks_->generation <= generation) week_ranks_ = rows;
  }
  // The place in the ranked list without sorting it: one more than the rows ranked before; the
  // viewer found by id.
  const std::string_view texts = rows->texts;
  // The boards' ranking order (ranks_before) over the copied rows.
  const auto ranks_before_row = [&](const RankRows::Row& a, const RankRows::Row& b) {
    if (a.points != b.points) return a.points > b.points;
    if (const int c = a.nick_in(texts).compare(b.nick_in(texts)); c != 0) return c < 0;
    return a.id_in(texts) < b.id_in(texts);
  };
  const auto found = std::find_if(rows->rows.begin(), rows->rows.end(),
                                  [&](const RankRows::Row& row) { return row.id_in(texts) == viewer_id; });
  if (found == rows->rows.end() || found->points == 0) return std::nullopt;
  std::uint32_t ahead = 0;
  for (const RankRows::Row& row : rows->rows) {
    if (row.points != 0 && ranks_before_row(row, *found)) ++ahead;
  }
  return ahead + 1;
}

std::uint64_t period_total(const PointsStore& store, BoardPeriod period) {
  const year_month_day today = store.today_date();
  const auto week = week_dates(today);
  load_period_days(store, period, week, today);
  return store.with_data([&](const StoreData& d) {
    std::uint64_t total = 0;
    for (const PointsBoard* board : period_boards(d, period, week, today)) {
      for (const auto& [key, entry] : *board) total = add_saturating(total, entry.points);
    }
    return total;
  });
}

void award_points(const PointsStore& store, const Viewer& viewer, std::uint64_t amount) {
  if (amount == 0) return;
  const year_month_day today = store.today_date();
  const std::string key = day_key(today);
  const std::uint64_t now = store.now_ms();
  const auto award = [&](StoreData& d, PointsBoard& day) {
    const std::array<AwardTarget, 3> targets{AwardTarget{&d.live, true}, AwardTarget{&day, true},
                                             AwardTarget{&d.all_time, false}};
    board_add_all(targets, viewer, amount);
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
  FileRead<PointsBoard> read = load_day_file(store, key);
  store.with_data([&](StoreData& d) {
    auto [it, inserted] = d.days.try_emplace(key, std::move(read.value));
    if (inserted && read.notice && !store.notice_sink) d.notices.push_back(*read.notice);
    if (!inserted) read.notice.reset();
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
      return ranks_before(*a.viewer, a.points, *b.viewer, b.points);
    };
    // The best `n` matches, in rank order; only they need their place on the whole board.
    std::vector<BoardPair> matches;
    std::string nick;  // one buffer for every nick's folded form
    for (const BoardPair& pair : pairs) {
      const std::string& raw = pair.viewer->nick;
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
      rows.push_back(BoardRow{static_cast<std::uint32_t>(place + 1), *matches[i].viewer, matches[i].points});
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
