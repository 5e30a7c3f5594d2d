#include "stats/stats_store.h"

#include "base/clock.h"
#include "base/days.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "stats/carry_over.h"

#include <algorithm>
#include <array>

namespace trovalen::stats {
namespace {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

constexpr auto stats_store_log = logging::logger<"trovalen_app::stats::store">;

year_month_day to_ymd(const Date& date) {
  return year_month_day{std::chrono::year{date.year}, std::chrono::month{date.month}, std::chrono::day{date.day}};
}

fs::path day_file(const fs::path& dir, std::string_view key) { return dir / "days" / (std::string(key) + ".json"); }

std::string save_error_text(const std::error_code& error) { return error.message(); }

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

// The most events a board keeps for the saver: past them (no save for that long) the next save
// copies the board whole under the lock, as a bound on the memory they take.
constexpr std::size_t kMaxKeptEvents = 200'000;

template <class Changes>
void keep_event(Changes& changes, const std::shared_ptr<const BoardEvent>& shared) {
  if (changes.whole || !shared) return;
  if (changes.events.size() >= kMaxKeptEvents) {
    changes.events.clear();
    changes.whole = true;
    return;
  }
  changes.events.push_back(shared);
}

// Brings the saver's copy of a board up to date: started again when the board was, then the
// board's events since replayed in order, which gives the board's entries in the board's order.
template <class Changes>
void apply_changes(Board& written, Changes& changes) {
  if (changes.restart) written = std::move(*changes.restart);
  for (const auto& event : changes.events) apply_board_event(written, *event);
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
                                    std::shared_ptr<const DayClock> dates, NoticeSink later_notices) {
  const fs::path dir = data_folder / "stats";
  const year_month_day today = to_ymd(dates->today());
  prune_stats_days(dir, today);

  Loaded loaded;
  ZezaFile zeza;
  const auto outcome = jsonfile::load_store(dir / "zeza.json", {.label = stats_file_label(dir, "zeza.json")},
                                            [&](std::string_view text) -> std::expected<void, std::string> {
                                              auto file = parse_zeza_file(text);
                                              if (!file) return std::unexpected(std::move(file.error()));
                                              zeza = std::move(*file);
                                              return {};
                                            });
  if (!outcome.loaded) zeza = ZezaFile{};
  if (outcome.notice) loaded.notices.push_back(*outcome.notice);

  std::map<std::string, Board> days;
  std::vector<std::string> restored_days;
  for (const year_month_day date : week_dates(today)) {
    const std::string key = day_key(date);
    DayBoardLoad day = load_day_board(dir, key);
    if (day.notice) loaded.notices.push_back(std::move(*day.notice));
    if (day.from_backup) restored_days.push_back(key);
    days.emplace(key, std::move(day.board));
  }

  auto store = std::make_shared<StatsStore>(dir, std::move(clock), std::move(dates), std::move(zeza), std::move(days),
                                            std::move(later_notices));
  // What came back from a backup has no file of its own any more (the damaged one was set
  // aside): it is written back now, or a start before its next change would find nothing.
  if (outcome.from_backup || !restored_days.empty()) {
    {
      std::lock_guard lock(store->mutex_);
      if (outcome.from_backup) store->state_.zeza_dirty = true;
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
  written_zeza_ = state_.zeza_board;
  for (auto& [key, board] : days) {
    written_days_.emplace(key, board);
    state_.day_boards.emplace(key, std::move(board));
  }
}

void StatsStore::add_day_locked(State& state, const std::string& key, Board board, Board copy) {
  state.day_boards.emplace(key, std::move(board));
  // A day that left memory may still have a copy on the saver's side: it starts again from the file.
  state.day_changes.insert_or_assign(key, BoardChanges{std::move(copy), {}, false});
  state.week_valid = false;
}

year_month_day StatsStore::today() const { return to_ymd(dates_->today()); }

bool StatsStore::has_pending() {
  std::lock_guard lock(mutex_);
  const bool pending = state_.zeza_dirty || !state_.dirty_days.empty();
  if (!pending) saver_wake.nothing_pending_locked();
  return pending;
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
  struct Read {
    std::string key;
    DayBoardLoad day;
    Board copy;  // the saver's, made here rather than under the lock
  };
  std::vector<Read> read;
  read.reserve(missing.size());
  for (std::string& key : missing) {
    DayBoardLoad day = load_day_board(dir_, key);
    Board copy = day.board;
    read.push_back(Read{std::move(key), std::move(day), std::move(copy)});
  }
  std::vector<std::string> notices;
  bool write_back = false;
  SaverWake::Scope wake(saver_wake);
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, day, copy] : read) {
      // Another caller read it meanwhile: the first board in wins, this one and its notice go.
      if (state_.day_boards.contains(key)) continue;
      if (day.from_backup) {
        state_.dirty_days.insert(key);
        write_back = true;
        wake.mark();
      }
      if (day.notice) notices.push_back(std::move(*day.notice));
      add_day_locked(state_, key, std::move(day.board), std::move(copy));
    }
  }
  notify_later(std::move(notices), write_back);
}

bool StatsStore::apply_locked(State& state, Board& day, const std::string& key, const ZezaEvent& event,
                              const std::shared_ptr<const BoardEvent>& shared) {
  const bool live_changed = apply_zeza_event(state.zeza_board, event);
  if (live_changed) keep_event(state.zeza_changes, shared);
  state.last_activity_ms = clock_->now_ms();
  state.zeza_dirty = true;
  const bool day_changed = apply_zeza_event(day, event);
  if (!day_changed) return live_changed;
  keep_event(state.day_changes[key], shared);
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
    const Donor* today_donor = day.donors.find(user.id);
    const std::uint64_t value = static_cast<std::uint64_t>(gift->diamonds) * std::max<std::uint32_t>(gift->count, 1);
    week.donors.update(
        user.id,
        [&] {
          return Donor{today_donor->viewer, 0, std::nullopt};
        },
        [&](Donor& kept) {
          // Looked up only when the viewer's record moved, which is rare.
          if (kept.viewer != today_donor->viewer && !state.week_earlier_donors.contains(user.id)) {
            kept.viewer = today_donor->viewer;
          }
          kept.diamonds = add_saturating(kept.diamonds, value);
          if (today_donor->best && (!kept.best || kept.best->diamonds < today_donor->best->diamonds)) {
            kept.best = today_donor->best;
          }
        });
  } else if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    const Liker* today_liker = day.likes.find(user.id);
    week.likes.update(
        user.id,
        [&] {
          return Liker{today_liker->viewer, 0};
        },
        [&](Liker& kept) {
          if (kept.viewer != today_liker->viewer && !state.week_earlier_likers.contains(user.id)) {
            kept.viewer = today_liker->viewer;
          }
          kept.likes = add_saturating(kept.likes, like->count);
        });
  }
  return true;
}

void StatsStore::record_zeza_stats(const ZezaEvent& event) {
  const year_month_day date = today();
  const std::string key = day_key(date);
  // Copied once, out of the lock, for the saver's copies of the boards it changes: only what the
  // boards read of it.
  std::shared_ptr<const BoardEvent> shared;
  if (std::optional<BoardEvent> kept = board_event_of(event))
    shared = std::make_shared<const BoardEvent>(std::move(*kept));
  // Today's board is in memory but for the first event after midnight or a reset: one hold then.
  SaverWake::Scope wake(saver_wake);
  const auto apply_if_loaded = [&]() -> std::optional<bool> {
    std::lock_guard lock(mutex_);
    auto day = state_.day_boards.find(key);
    if (day == state_.day_boards.end()) return std::nullopt;
    wake.mark();
    return apply_locked(state_, day->second, key, event, shared);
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
    std::lock_guard lock(mutex_);
    if (!state_.day_boards.contains(key)) {
      DayBoardLoad day = load_day_board(dir_, key);
      if (day.from_backup) {
        state_.dirty_days.insert(key);
        write_back = true;
      }
      if (day.notice) notices.push_back(std::move(*day.notice));
      Board copy = day.board;
      add_day_locked(state_, key, std::move(day.board), std::move(copy));
    }
    changed = apply_locked(state_, state_.day_boards.find(key)->second, key, event, shared);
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
      state_.zeza_changes = BoardChanges{Board{}, {}, false};
    }
    state_.owner = normalize_owner_name(account);
    state_.last_activity_ms = now;
    state_.zeza_dirty = true;
  }
  changed_.notify();
}

StoreSaveResult StatsStore::save_zeza_stats() {
  std::lock_guard save_lock(save_mutex_);
  struct Taken {
    std::string key;
    BoardChanges changes;
  };
  std::optional<Taken> live;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
  std::vector<Taken> days;
  {
    // Only what changed since the last save is taken here: the saver's copies are brought up to
    // date and written once the lock is released.
    std::lock_guard lock(mutex_);
    if (std::exchange(state_.zeza_dirty, false)) {
      live = Taken{{}, std::exchange(state_.zeza_changes, {})};
      if (live->changes.whole) live->changes = BoardChanges{state_.zeza_board, {}, false};
      owner = state_.owner;
      last_activity_ms = state_.last_activity_ms;
    }
    for (const std::string& key : std::exchange(state_.dirty_days, {})) {
      auto found = state_.day_boards.find(key);
      if (found == state_.day_boards.end()) continue;
      BoardChanges changes;
      if (auto pending = state_.day_changes.find(key); pending != state_.day_changes.end()) {
        changes = std::move(pending->second);
        state_.day_changes.erase(pending);
      }
      // A day in memory always has its copy on the saver's side or a start of one; should that
      // ever fail, the board is copied whole rather than written wrong.
      if (changes.whole || (!changes.restart && !written_days_.contains(key))) {
        changes = BoardChanges{found->second, {}, false};
      }
      days.push_back(Taken{key, std::move(changes)});
    }
  }

  StoreSaveResult result;
  bool live_failed = false;
  if (live) {
    apply_changes(written_zeza_, live->changes);
    const std::string text = write_zeza_file(written_zeza_, owner, last_activity_ms);
    if (auto saved = jsonfile::save_json_file(dir_ / "zeza.json", text); !saved) {
      live_failed = true;
      result = std::unexpected(save_error_text(saved.error()));
    }
  }
  std::vector<std::string> failed_days;
  for (Taken& day : days) {
    Board& written = written_days_[day.key];
    apply_changes(written, day.changes);
    const std::string text = write_board(written);
    if (auto saved = jsonfile::save_json_file(day_file(dir_, day.key), text); !saved) {
      failed_days.push_back(day.key);
      if (result) result = std::unexpected(save_error_text(saved.error()));
    }
  }

  std::set<std::string, std::less<>> kept;
  const year_month_day now = today();
  for (const year_month_day date : week_dates(now)) kept.insert(day_key(date));
  for (const year_month_day date : week_dates(year_month_day{std::chrono::sys_days{now} - std::chrono::days{7}})) {
    kept.insert(day_key(date));
  }
  std::vector<std::string> gone;
  std::vector<Board> freed;
  {
    std::lock_guard lock(mutex_);
    if (live_failed) state_.zeza_dirty = true;
    for (std::string& key : failed_days) state_.dirty_days.insert(std::move(key));
    for (auto it = state_.day_boards.begin(); it != state_.day_boards.end();) {
      if (kept.contains(it->first) || state_.dirty_days.contains(it->first)) {
        ++it;
        continue;
      }
      state_.day_changes.erase(it->first);
      gone.push_back(it->first);
      freed.push_back(std::move(it->second));
      it = state_.day_boards.erase(it);
    }
  }
  // The days gone are freed here, out of the lock's way, with the saver's copies of them.
  for (const std::string& key : gone) written_days_.erase(key);
  return result;
}

void StatsStore::reset_zeza_board() {
  SaverWake::Scope wake(saver_wake);
  {
    std::lock_guard lock(mutex_);
    wake.mark();
    state_.zeza_board = Board{};
    state_.zeza_changes = BoardChanges{Board{}, {}, false};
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
      state_.day_changes.insert_or_assign(key, BoardChanges{Board{}, {}, false});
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
      day.likes.for_each([&](const std::string& id, const Liker&) { state.week_earlier_likers.insert(id); });
      day.donors.for_each([&](const std::string& id, const Donor&) { state.week_earlier_donors.insert(id); });
    } else if (key > today_key && !(day == Board{})) {
      later_days_hold_data = true;
    }
  }
  state.week = merge_week_boards(boards);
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
