// The statistics store: the board of the current live and the boards of the calendar days, behind
// one lock. Every live event goes to the live board and to today's board; a new live decides
// whether the live board carries over; saves write what changed (zeza.json and the day files of
// the folder "days") outside the lock, from the saver's own copy of each board: under the lock a
// save only takes the events that changed a board since the last one, which the live path sets
// aside as it applies them, so the lock is never held for a time that grows with the boards. The
// overlays read the boards of three periods: the live, today and the current week (the week's
// board is kept up to date beside the day boards, so that reading it never merges seven boards
// while the live waits).
#pragma once

#include "async/change_channel.h"
#include "base/change_log.h"
#include "base/saver_wake.h"
#include "live_records/zeza_event.h"
#include "stats/board.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class Clock;
class DayClock;
}  // namespace trovalen

namespace trovalen::stats {

// The outcome of a save: nothing, or the error with its causes.
using StoreSaveResult = std::expected<void, std::string>;

// The periods of the statistics boards.
enum class BoardPeriod { zeza, jour, semaine };

// "zeza", "jour" or "semaine" exactly (letter case counts).
[[nodiscard]] std::optional<BoardPeriod> board_period_named(std::string_view text);

// A day's board read from its file "<stats>/days/<day key>.json" (without its change log): empty
// without a file (its backup not consulted); a damaged file is set aside and its backup taken
// when it reads, with a notice for the user in both cases.
struct DayBoardLoad {
  Board board;
  std::optional<std::string> notice;
  bool from_backup = false;
};
[[nodiscard]] DayBoardLoad load_day_board(const std::filesystem::path& stats_dir, const std::string& day_key);

class StatsStore {
 public:
  // Where notices about day files found damaged after start-up go (the start-up warnings that
  // the interface takes); called without the store's lock.
  using NoticeSink = std::function<void(std::string)>;

  struct Loaded {
    std::shared_ptr<StatsStore> store;
    std::vector<std::string> notices;  // zeza.json's first, then the week's days, Monday first
  };

  // The statistics of `data_folder`/stats: the old day files pruned, zeza.json read, the seven
  // days of the current week read. A live board or a day taken back from its backup is written
  // back at once.
  static Loaded load(const std::filesystem::path& data_folder, std::shared_ptr<const Clock> clock,
                     std::shared_ptr<const DayClock> dates, NoticeSink later_notices = {},
                     change_log::FoldPolicy policy = {});

  StatsStore(std::filesystem::path dir, std::shared_ptr<const Clock> clock, std::shared_ptr<const DayClock> dates,
             ZezaFile zeza, std::map<std::string, Board> days, NoticeSink later_notices);

  // One live event of any kind: to the live board and to today's board (read from its file when
  // it is not in memory yet); the last activity moves whatever the event.
  void record_zeza_stats(const ZezaEvent& event);
  // A new live of `account`: the live board carries over only at the first new live of the run,
  // for the same account active less than 10 minutes before; otherwise it starts empty.
  void begin_zeza_board(std::string_view account);
  // Writes zeza.json when the live board changed and every changed day, outside the lock; keeps
  // in memory the days of this week and the last one and those not written. A big board's
  // changes are appended to the change log beside its file, the file itself written whole now
  // and then, and always with `force` (at exit). The first error.
  StoreSaveResult save_zeza_stats(bool force = false);

  // The live board emptied (its account and activity kept); the days' boards emptied and marked
  // for writing. Each raises the change signal.
  void reset_zeza_board();
  void reset_days(std::span<const std::chrono::year_month_day> dates);

  // Reads into memory, without holding the lock, the days of `dates` not there yet.
  void ensure_days_loaded(std::span<const std::chrono::year_month_day> dates);

  // Calls `read` once with the period's board under the lock ("zeza", "jour", "semaine"): it must
  // be short and not call back into the store.
  void with_board(BoardPeriod period, const std::function<void(const Board&)>& read);
  // A copy of the period's board.
  [[nodiscard]] Board build_period_board(BoardPeriod period);

  // Today's local date, from the store's date source.
  [[nodiscard]] std::chrono::year_month_day today() const;
  // Compares today with the date seen at the last call (the store's creation for the first) and
  // raises the change signal when it moved; whether it did.
  bool check_day_change();

  // Raised after every change of a board.
  [[nodiscard]] const async::ChangeSignal& changed() const { return changed_; }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  // Whether something waits to be written (the saver's question after a pass); its hook is
  // called at the first change after a no.
  [[nodiscard]] bool has_pending();
  SaverWake saver_wake;

  // When a file's save appends to its change log rather than rewriting it (tests lower the size);
  // set before the store is shared.
  change_log::FoldPolicy fold_policy;

  // The live board's account and last activity.
  [[nodiscard]] std::pair<std::optional<std::string>, std::optional<std::uint64_t>> live_facts_for_testing();

 private:
  struct State {
    std::optional<std::uint64_t> last_activity_ms;
    Board zeza_board;
    std::optional<std::string> owner;
    std::map<std::string, Board, std::less<>> day_boards;
    std::set<std::string, std::less<>> dirty_days;
    bool carry_over_decided = false;
    bool zeza_dirty = false;
    // The change logs of zeza.json and of the day files in memory; a save takes them out while
    // it writes.
    std::optional<change_log::LoggedFile> zeza_log;
    std::map<std::string, change_log::LoggedFile, std::less<>> day_logs;
    // The current week's board, kept as the day boards change: valid for `week_monday` and the
    // day `week_today`, with the ids met on the week's days before that day (their viewer record
    // stays the one first met).
    bool week_valid = false;
    std::string week_monday;
    std::string week_today;
    Board week;
    boost::unordered_flat_set<SharedText, SharedTextContentHash, SharedTextContentEqual> week_earlier_likers;
    boost::unordered_flat_set<SharedText, SharedTextContentHash, SharedTextContentEqual> week_earlier_donors;
  };

  // Under the lock: applies the event to today's board `day` (of `key`) and the live board (and
  // the week's).
  bool apply_locked(State& state, Board& day, const std::string& key, const ZezaEvent& event);
  // Under the lock: the week's board of today's week, rebuilt from the day boards when stale.
  const Board& week_locked(State& state, std::chrono::year_month_day today);
  void rebuild_week_locked(State& state, std::chrono::year_month_day today);
  void notify_later(std::vector<std::string> notices, bool write_back);
  // A day read with its change log (one reader of a day's log at a time: the caller holds the
  // day lock).
  [[nodiscard]] change_log::LoggedRead<Board> read_day(const std::string& key) const;
  // Under the lock: a day board read from its file enters memory with its log.
  static void add_day_locked(State& state, const std::string& key, Board board, change_log::LoggedFile log);

  const std::filesystem::path dir_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<const DayClock> dates_;
  NoticeSink later_notices_;
  async::ChangeSignal changed_;

  std::mutex save_mutex_;      // held for a whole save, taken before the state's lock
  std::mutex day_load_mutex_;  // held while day files are read with their logs
  std::mutex mutex_;
  State state_;

  std::mutex day_seen_mutex_;
  std::chrono::year_month_day last_day_seen_;
};

}  // namespace trovalen::stats
