#include "stats/stats_store.h"

#include "base/clock.h"
#include "base/days.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/side_by_side.h"
#include "live_records/gift_value.h"
#include "stats/carry_over.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <system_error>

namespace trovalen::stats {
namespace {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

constexpr auto stats_store_log = logging::logger<"trovalen_app::stats::store">;

year_month_day to_ymd(const Date& date) {
  return year_month_day{std::chrono::year{date.year}, std::chrono::month{date.month}, std::chrono::day{date.day}};
}

fs::path day_file(const fs::path& dir, std::string_view key) { return dir / "days" / (std::string(key) + ".json"); }

std::string save_error_text(const std::error_code& error) { return files::cause_text(error); }

template <class Best>
bool replaces_in_week(const Best& candidate, const std::optional<Best>& kept) {
  const auto value = [](const Best& b) {
    if constexpr (requires { b.count; }) {
      return static_cast<std::uint64_t>(b.count);
    } else {
      return static_cast<std::uint64_t>(b.gift.diamonds);
    }
  };
  return !kept || value(candidate) > value(*kept) ||
         (value(candidate) == value(*kept) && candidate.at_ms < kept->at_ms);
}

// How the notices name a file of the statistics' folder.
jsonfile::StoreLabel stats_file_label(const fs::path& stats_dir, const fs::path& inside) {
  return {.feature = "Statistiques", .shown_name = (stats_dir.filename() / inside).generic_string()};
}

}  // namespace

std::optional<BoardPeriod> board_period_named(std::string_view text) {
  if (text == "zeza") return BoardPeriod::zeza;
  if (text == "jour") return BoardPeriod::jour;
  if (text == "semaine") return BoardPeriod::semaine;
  return std::nullopt;
}

DayBoardLoad load_day_board(const fs::path& stats_dir, const std::string& key) {
  DayBoardLoad result;
  const fs::path file = day_file(stats_dir, key);
  const jsonfile::LoadOptions options{.label = stats_file_label(stats_dir, file.lexically_relative(stats_dir))};
  const auto outcome =
      jsonfile::load_store(file, options, [&](std::string_view text) -> std::expected<void, std::string> {
        auto board = parse_board(text);
        if (!board) return std::unexpected(std::move(board.error()));
        result.board = std::move(*board);
        return {};
      });
  if (!outcome.loaded) result.board = Board{};
  result.notice = outcome.notice;
  result.from_backup = outcome.from_backup;
  return result;
}

StatsStore::Loaded StatsStore::load(const fs::path& data_folder, std::shared_ptr<const Clock> clock,
                                    std::shared_ptr<const DayClock> dates, NoticeSink later_notices,
                                    change_log::FoldPolicy policy) {
  const fs::path dir = data_folder / "stats";
  const year_month_day today = to_ymd(dates->today());
  const std::uint64_t now = clock->now_ms();
  prune_stats_days(dir, today);

  Loaded loaded;
  auto zeza = change_log::read_logged<ZezaFile>(
      dir / "zeza.json", {.label = stats_file_label(dir, "zeza.json")},
      [](std::string_view text) { return parse_zeza_file(text); },
      [](ZezaFile& file, std::string_view record) { return apply_board_record(file.board, record, &file); }, policy,
      now);
  if (zeza.notice) loaded.notices.push_back(*zeza.notice);
  zeza.value.board.mark_saved();

  auto store = std::make_shared<StatsStore>(dir, std::move(clock), std::move(dates), ZezaFile{},
                                            std::map<std::string, Board>{}, std::move(later_notices));
  store->fold_policy = policy;
  std::vector<std::string> restored_days;
  {
    std::lock_guard loading(store->day_load_mutex_);
    for (const year_month_day date : week_dates(today)) {
      const std::string key = day_key(date);
      auto day = store->read_day(key);
      if (day.notice) loaded.notices.push_back(std::move(*day.notice));
      if (day.from_backup || day.file.whole_next) restored_days.push_back(key);
      add_day_locked(store->state_, key, std::move(day.value), std::move(day.file));
    }
  }
  store->state_.zeza_board = std::move(zeza.value.board);
  store->state_.owner = std::move(zeza.value.owner);
  store->state_.last_activity_ms = zeza.value.last_activity_ms;
  store->state_.zeza_log.emplace(std::move(zeza.file));
  // What came back from a backup has no file of its own any more (the damaged one was set
  // aside): it is written back now, or a start before its next change would find nothing.
  const bool zeza_back = zeza.from_backup || store->state_.zeza_log->whole_next;
  if (zeza_back || !restored_days.empty()) {
    {
      std::lock_guard lock(store->mutex_);
      if (zeza_back) store->state_.zeza_dirty = true;
      for (const std::string& key : restored_days) store->state_.dirty_days.insert(key);
    }
    if (auto saved = store->save_zeza_stats(); !saved) {
      stats_store_log().warn("statistiques reprises non réécrites : {}", saved.error());
    }
  }
  loaded.store = std::move(store);
  return loaded;
}

StatsStore::StatsStore(fs::path dir, std::shared_ptr<const Clock> clock, std::shared_ptr<const DayClock> dates,
                       ZezaFile zeza, std::map<std::string, Board> days, NoticeSink later_notices)
    : dir_(std::move(dir)),
      clock_(std::move(clock)),
      dates_(std::move(dates)),
      later_notices_(std::move(later_notices)),
      last_day_seen_(to_ymd(dates_->today())) {
  state_.zeza_board = std::move(zeza.board);
  state_.owner = std::move(zeza.owner);
  state_.last_activity_ms = zeza.last_activity_ms;
  for (auto& [key, board] : days) state_.day_boards.emplace(key, std::move(board));
}

change_log::LoggedRead<Board> StatsStore::read_day(const std::string& key) const {
  const fs::path file = day_file(dir_, key);
  auto read = change_log::read_logged<Board>(
      file, {.label = stats_file_label(dir_, file.lexically_relative(dir_))},
      [](std::string_view text) { return parse_board(text); },
      [](Board& board, std::string_view record) { return apply_board_record(board, record); }, fold_policy,
      clock_->now_ms());
  read.value.mark_saved();
  return read;
}

void StatsStore::add_day_locked(State& state, const std::string& key, Board board, change_log::LoggedFile log) {
  state.day_boards.emplace(key, std::move(board));
  state.day_logs.insert_or_assign(key, std::move(log));
  state.week_valid = false;
}

year_month_day StatsStore::today() const { return to_ymd(dates_->today()); }

bool StatsStore::has_pending() {
  std::lock_guard lock(mutex_);
  const bool pending = state_.zeza_dirty || !state_.dirty_days.empty();
  if (!pending) saver_wake.nothing_pending_locked();
  return pending;
}

std::pair<std::optional<std::string>, std::optional<std::uint64_t>> StatsStore::live_facts_for_testing() {
  std::lock_guard lock(mutex_);
  return {state_.owner, state_.last_activity_ms};
}

bool StatsStore::check_day_change() {
  const year_month_day now = today();
  bool moved = false;
  {
    std::lock_guard lock(day_seen_mutex_);
    moved = now != last_day_seen_;
    last_day_seen_ = now;
  }
  if (moved) changed_.notify();
  return moved;
}

void StatsStore::notify_later(std::vector<std::string> notices, bool write_back) {
  if (later_notices_) {
    for (std::string& notice : notices) later_notices_(std::move(notice));
  }
  if (write_back) {
    if (auto saved = save_zeza_stats(); !saved)
      stats_store_log().warn("statistiques reprises non réécrites : {}", saved.error());
  }
}

void StatsStore::ensure_days_loaded(std::span<const year_month_day> dates) {
  std::vector<std::string> missing;
  {
    std::lock_guard lock(mutex_);
    for (const year_month_day date : dates) {
      std::string key = day_key(date);
      if (!state_.day_boards.contains(key) && std::find(missing.begin(), missing.end(), key) == missing.end()) {
        missing.push_back(std::move(key));
      }
    }
  }
  if (missing.empty()) return;
  std::lock_guard loading(day_load_mutex_);
  std::vector<std::pair<std::string, change_log::LoggedRead<Board>>> read;
  read.reserve(missing.size());
  for (std::string& key : missing) {
    {
      std::lock_guard lock(mutex_);
      if (state_.day_boards.contains(key)) continue;  // read by the caller before this one
    }
    auto day = read_day(key);
    read.emplace_back(std::move(key), std::move(day));
  }
  std::vector<std::string> notices;
  bool write_back = false;
  SaverWake::Scope wake(saver_wake);
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, day] : read) {
      // Made meanwhile (a reset): that board stays.
      if (state_.day_boards.contains(key)) continue;
      if (day.from_backup || day.file.whole_next) {
        state_.dirty_days.insert(key);
        write_back = true;
        wake.mark();
      }
      if (day.notice) notices.push_back(std::move(*day.notice));
      add_day_locked(state_, key, std::move(day.value), std::move(day.file));
    }
  }
  notify_later(std::move(notices), write_back);
}

bool StatsStore::apply_locked(State& state, Board& day, const std::string& key, const ZezaEvent& event) {
  const bool live_changed = apply_zeza_event(state.zeza_board, event);
  state.last_activity_ms = clock_->now_ms();
  state.zeza_dirty = true;
  const bool day_changed = apply_zeza_event(day, event);
  if (!day_changed) return live_changed;
  state.dirty_days.insert(key);
  if (!state.week_valid) return true;
  if (state.week_today != key) {
    state.week_valid = false;
    return true;
  }
  // The week's board follows today's: today is the week's last day with data, so the week's
  // records are what a merge of the seven days would give.
  const ZezaUser& user = *event.user;
  Board& week = state.week;
  if (day.top_gift && replaces_in_week(*day.top_gift, week.top_gift)) week.top_gift = day.top_gift;
  if (day.top_combo && replaces_in_week(*day.top_combo, week.top_combo)) week.top_combo = day.top_combo;
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>(); gift && gift->diamonds > 0) {
    const StoredDonor* today_donor = day.donors.find_stored(user.id);
    const std::uint64_t value = gift_value(*gift);
    week.donors.update_stored(
        user.id,
        [&] {
          return StoredDonor{today_donor->viewer, 0, std::nullopt};
        },
        [&](StoredDonor& kept) {
          // Looked up only when the viewer's record moved, which is rare.
          if (!(kept.viewer == today_donor->viewer) && !state.week_earlier_donors.contains(std::string_view(user.id)))
            kept.viewer = today_donor->viewer;
          kept.diamonds = add_saturating(kept.diamonds, value);
          if (today_donor->best && (!kept.best || kept.best->diamonds < today_donor->best->diamonds))
            kept.best = today_donor->best;
        });
  } else if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    const StoredLiker* today_liker = day.likes.find_stored(user.id);
    week.likes.update_stored(
        user.id,
        [&] {
          return StoredLiker{today_liker->viewer, 0};
        },
        [&](StoredLiker& kept) {
          if (!(kept.viewer == today_liker->viewer) && !state.week_earlier_likers.contains(std::string_view(user.id)))
            kept.viewer = today_liker->viewer;
          kept.likes = add_saturating(kept.likes, like->count);
        });
  }
  return true;
}

void StatsStore::record_zeza_stats(const ZezaEvent& event) {
  const year_month_day date = today();
  const std::string key = day_key(date);
  // Today's board is in memory but for the first event after midnight or a reset: one hold then.
  SaverWake::Scope wake(saver_wake);
  const auto apply_if_loaded = [&]() -> std::optional<bool> {
    std::lock_guard lock(mutex_);
    auto day = state_.day_boards.find(key);
    if (day == state_.day_boards.end()) return std::nullopt;
    wake.mark();
    return apply_locked(state_, day->second, key, event);
  };
  const std::array<year_month_day, 1> one{date};
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) ensure_days_loaded(one);
    if (const std::optional<bool> changed = apply_if_loaded()) {
      if (*changed) changed_.notify();
      return;
    }
  }
  // The day keeps leaving memory between the read and the lock: read it under the lock.
  bool changed = false;
  std::vector<std::string> notices;
  bool write_back = false;
  {
    std::lock_guard loading(day_load_mutex_);
    std::lock_guard lock(mutex_);
    if (!state_.day_boards.contains(key)) {
      auto day = read_day(key);
      if (day.from_backup || day.file.whole_next) {
        state_.dirty_days.insert(key);
        write_back = true;
      }
      if (day.notice) notices.push_back(std::move(*day.notice));
      add_day_locked(state_, key, std::move(day.value), std::move(day.file));
    }
    changed = apply_locked(state_, state_.day_boards.find(key)->second, key, event);
    wake.mark();
  }
  if (changed) changed_.notify();
  notify_later(std::move(notices), write_back);
}

void StatsStore::begin_zeza_board(std::string_view account) {
  const std::uint64_t now = clock_->now_ms();
  SaverWake::Scope wake(saver_wake);
  {
    std::lock_guard lock(mutex_);
    wake.mark();
    const bool first = !std::exchange(state_.carry_over_decided, true);
    if (first && continues_previous_zeza(state_.owner, state_.last_activity_ms, account, now)) {
      stats_store_log().info("classement Zeza conservé : même compte, actif il y a moins de 10 min");
    } else {
      state_.zeza_board = Board{};
    }
    state_.owner = normalize_owner_name(account);
    state_.last_activity_ms = now;
    state_.zeza_dirty = true;
  }
  changed_.notify();
}

namespace {

// One file of a save: its log, taken out of the state while the save writes, and what it writes:
// the whole board copied (its text made outside the lock), or the board's changes.
struct FileSave {
  std::string key;  // the day's, empty for the live board
  change_log::LoggedFile log;
  std::optional<BoardSnapshot> whole;
  std::optional<BoardChanges> changes;
  bool failed = false;
};

FileSave take_save(change_log::LoggedFile log, Board& board, const change_log::FoldPolicy& policy, std::uint64_t now,
                   bool force, std::string key) {
  FileSave save{std::move(key), std::move(log), std::nullopt, std::nullopt};
  if (save.log.whole_due(policy, now, force)) {
    save.whole.emplace(board);
    board.mark_saved();
  } else {
    save.changes = take_board_changes(board);
  }
  return save;
}

}  // namespace

StoreSaveResult StatsStore::save_zeza_stats(bool force) {
  if (force) {
    // A day that a start does not read (last week's, when a crash ended the last live of a week)
    // and whose log holds records is read now, so that this whole save folds it too.
    const auto logged_days = change_log::days_with_logged_records(dir_ / "days", [&](std::string_view key) {
      std::lock_guard lock(mutex_);
      return state_.day_boards.contains(std::string(key));
    });
    if (!logged_days.empty()) ensure_days_loaded(logged_days);
  }
  std::lock_guard save_lock(save_mutex_);
  const std::uint64_t now_ms = clock_->now_ms();
  std::optional<FileSave> live;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
  std::vector<FileSave> days;
  {
    // Under the lock only what changed since the last save is taken (or, for a whole save, the
    // handles of the board's entries); the texts are made and written once it is released.
    std::lock_guard lock(mutex_);
    if (force) {
      // A whole save folds every log in, also that of a board unchanged since its last append.
      if (state_.zeza_log && state_.zeza_log->log.holds_records()) state_.zeza_dirty = true;
      for (const auto& [key, log] : state_.day_logs) {
        if (log.log.holds_records() && state_.day_boards.contains(key)) state_.dirty_days.insert(key);
      }
    }
    if (std::exchange(state_.zeza_dirty, false)) {
      change_log::LoggedFile log =
          state_.zeza_log ? std::move(*state_.zeza_log) : change_log::LoggedFile(dir_ / "zeza.json");
      state_.zeza_log.reset();
      live.emplace(take_save(std::move(log), state_.zeza_board, fold_policy, now_ms, force, {}));
      owner = state_.owner;
      last_activity_ms = state_.last_activity_ms;
    }
    for (const std::string& key : std::exchange(state_.dirty_days, {})) {
      auto found = state_.day_boards.find(key);
      if (found == state_.day_boards.end()) continue;
      auto node = state_.day_logs.extract(key);
      change_log::LoggedFile log =
          node.empty() ? change_log::LoggedFile(day_file(dir_, key)) : std::move(node.mapped());
      days.push_back(take_save(std::move(log), found->second, fold_policy, now_ms, force, key));
    }
    // The week's board is never written: its notes are let go.
    state_.week.mark_saved();
  }

  const auto write_file = [&](FileSave& save, bool zeza, StoreSaveResult& result) {
    std::expected<void, std::error_code> written;
    if (save.whole) {
      // Laid out straight into the file: a board of 100,000 viewers is never held as one text.
      written = save.log.write_whole_laid_out(
          [&](json::Writer& out) {
            if (zeza) {
              lay_out_zeza_file(out, *save.whole, owner, last_activity_ms);
            } else {
              lay_out_board(out, *save.whole);
            }
          },
          fold_policy, now_ms);
    } else {
      std::vector<std::string> records = board_change_records(*save.changes);
      if (zeza) records.push_back(zeza_facts_record(owner, last_activity_ms));
      written = save.log.write_records(records);
    }
    if (written) return;
    save.failed = true;
    if (result) result = std::unexpected(save_error_text(written.error()));
  };
  // An unexpected failure is a failed write like the others: the file is written again at the
  // next save, and the other files of this one are still written.
  const auto write = [&](FileSave& save, bool zeza, StoreSaveResult& result) {
    try {
      write_file(save, zeza, result);
    } catch (const std::exception& e) {
      save.failed = true;
      if (result) result = std::unexpected(std::string(e.what()));
    } catch (...) {
      save.failed = true;
      if (result) result = std::unexpected(std::string("erreur inconnue"));
    }
  };
  StoreSaveResult result;
  StoreSaveResult days_result;
  const auto write_days = [&] {
    for (FileSave& day : days) write(day, false, days_result);
  };
  if (live && force && !days.empty()) {
    // The stop's whole save: the live board and its day are as big as each other (53.7 MB each
    // at 100,000 viewers), written side by side.
    run_side_by_side([&] { write(*live, true, result); }, write_days);
  } else {
    if (live) write(*live, true, result);
    write_days();
  }
  if (result && !days_result) result = std::move(days_result);

  std::set<std::string, std::less<>> kept;
  const year_month_day now = today();
  for (const year_month_day date : week_dates(now)) kept.insert(day_key(date));
  for (const year_month_day date : week_dates(year_month_day{std::chrono::sys_days{now} - std::chrono::days{7}})) {
    kept.insert(day_key(date));
  }
  std::vector<Board> freed;
  std::vector<change_log::LoggedFile> closed;
  {
    std::lock_guard lock(mutex_);
    if (live) {
      if (live->failed) state_.zeza_dirty = true;
      state_.zeza_log.emplace(std::move(live->log));
    }
    for (FileSave& day : days) {
      if (!state_.day_boards.contains(day.key)) continue;
      if (day.failed) state_.dirty_days.insert(day.key);
      state_.day_logs.insert_or_assign(day.key, std::move(day.log));
    }
    for (auto it = state_.day_boards.begin(); it != state_.day_boards.end();) {
      if (kept.contains(it->first) || state_.dirty_days.contains(it->first)) {
        ++it;
        continue;
      }
      if (auto node = state_.day_logs.extract(it->first); !node.empty()) closed.push_back(std::move(node.mapped()));
      freed.push_back(std::move(it->second));
      it = state_.day_boards.erase(it);
    }
  }
  // The days gone are freed here, out of the lock's way.
  return result;
}

void StatsStore::reset_zeza_board() {
  SaverWake::Scope wake(saver_wake);
  {
    std::lock_guard lock(mutex_);
    wake.mark();
    state_.zeza_board = Board{};
    state_.zeza_dirty = true;
  }
  changed_.notify();
}

void StatsStore::reset_days(std::span<const year_month_day> dates) {
  SaverWake::Scope wake(saver_wake);
  {
    std::lock_guard lock(mutex_);
    wake.mark();
    for (const year_month_day date : dates) {
      const std::string key = day_key(date);
      state_.day_boards.insert_or_assign(key, Board{});
      state_.dirty_days.insert(key);
    }
    state_.week_valid = false;
  }
  changed_.notify();
}

void StatsStore::rebuild_week_locked(State& state, year_month_day today) {
  const auto dates = week_dates(today);
  const std::string today_key = day_key(today);
  std::vector<const Board*> boards;
  state.week_earlier_likers.clear();
  state.week_earlier_donors.clear();
  bool later_days_hold_data = false;
  for (const year_month_day date : dates) {
    const std::string key = day_key(date);
    auto found = state.day_boards.find(key);
    if (found == state.day_boards.end()) continue;
    const Board& day = found->second;
    boards.push_back(&day);
    if (key < today_key) {
      day.likes.for_each_stored(
          [&](const SharedText& id, const StoredLiker&) { state.week_earlier_likers.insert(id); });
      day.donors.for_each_stored(
          [&](const SharedText& id, const StoredDonor&) { state.week_earlier_donors.insert(id); });
    } else if (key > today_key && !(day == Board{})) {
      later_days_hold_data = true;
    }
  }
  state.week = merge_week_boards(boards);
  state.week.mark_saved();
  state.week_monday = day_key(dates.front());
  // Today's events can follow the week's board only while today is its last day with data.
  state.week_today = later_days_hold_data ? std::string() : today_key;
  state.week_valid = true;
}

const Board& StatsStore::week_locked(State& state, year_month_day today) {
  if (!state.week_valid || state.week_monday != day_key(week_dates(today).front()) ||
      state.week_today != day_key(today)) {
    rebuild_week_locked(state, today);
  }
  return state.week;
}

void StatsStore::with_board(BoardPeriod period, const std::function<void(const Board&)>& read) {
  switch (period) {
    case BoardPeriod::zeza: {
      std::lock_guard lock(mutex_);
      read(state_.zeza_board);
      return;
    }
    case BoardPeriod::jour: {
      const year_month_day date = today();
      const std::array<year_month_day, 1> one{date};
      ensure_days_loaded(one);
      std::lock_guard lock(mutex_);
      auto found = state_.day_boards.find(day_key(date));
      if (found == state_.day_boards.end()) {
        read(Board{});
      } else {
        read(found->second);
      }
      return;
    }
    case BoardPeriod::semaine: {
      const year_month_day date = today();
      ensure_days_loaded(week_dates(date));
      std::lock_guard lock(mutex_);
      read(week_locked(state_, date));
      return;
    }
  }
}

Board StatsStore::build_period_board(BoardPeriod period) {
  Board copy;
  with_board(period, [&](const Board& board) { copy = board; });
  return copy;
}

}  // namespace trovalen::stats
