// A store of viewer boards: the points store (folder "points") and the taps store (folder
// "taps") are two of this one type. It holds the live board, the day boards of the weeks in use
// and the all-time board, with the handles table and the imports, behind one data lock, writes
// them back to its folder through its save, and raises its change signal after every change of a
// board. File work never happens under the data lock.
#pragma once

#include "async/change_channel.h"
#include "base/change_log.h"
#include "base/clock.h"
#include "base/locked.h"
#include "base/saver_wake.h"
#include "overlay_live/tallies.h"
#include "points/board.h"
#include "points/rank_index.h"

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
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::points {

// The change log beside one of a store's files; a save takes it out of the data while it writes.
using FileLog = change_log::LoggedFile;

// What the data lock guards.
struct StoreData {
  std::optional<std::uint64_t> last_activity_ms;
  std::optional<std::string> owner;  // trimmed, without leading "@", lower case
  std::vector<ImportRecord> imports;
  HandleTable handles;                    // normalised handle -> user id
  std::set<std::string> changed_handles;  // since the handles were last written
  std::vector<std::string> notices;       // load notices of days read later
  PointsBoard live;
  std::map<std::string, PointsBoard> days;  // day key "%Y-%m-%d" -> board
  std::set<std::string> dirty_days;
  PointsBoard all_time;                   // without avatars
  std::uint64_t last_all_time_write = 0;  // Unix ms, 0 = never
  bool live_decided = false;
  bool live_dirty = false;
  bool all_time_dirty = false;
  bool handles_dirty = false;
  bool imports_changed = false;
  // The change logs of the files, by their name in the store folder ("zeza.json", "days/<day>.json").
  std::map<std::string, FileLog> logs;
  // Moves after every access that may write (with_data given a mutable StoreData), so that what
  // is worked out from the boards outside the lock knows when it is out of date.
  std::uint64_t generation = 0;
  // The viewer cards' ranks on the live board, today's, the week's and the all-time board, made
  // at a card's first rank and kept in step by the awards; worked out under the data lock by
  // readers too, hence mutable.
  struct RankIndexes {
    RankIndex zeza;
    RankIndex jour;
    RankIndex semaine;
    RankIndex toujours;
  };
  mutable RankIndexes ranks;
};

// Whether the data holds something a save would write.
[[nodiscard]] inline bool has_unsaved(const StoreData& d) {
  return d.live_dirty || d.all_time_dirty || d.handles_dirty || !d.dirty_days.empty();
}

// The all-time board keeps at most this many entries (the lowest ranked go at write time).
inline constexpr std::size_t kAllTimeCap = 50'000;
// Above this many handles, those of viewers no longer on the all-time board are dropped.
inline constexpr std::size_t kHandlesPruneAbove = 200'000;
// The all-time file is written at most this often unless a save is forced.
inline constexpr std::uint64_t kAllTimeWriteEveryMs = 10'000;

class PointsStore final : public overlay_live::PointsValues {
 public:
  // `feature`: the store's French name in the user's notices ("Points", "Tapotages").
  PointsStore(std::filesystem::path folder, std::shared_ptr<const DayClock> dates, std::shared_ptr<const Clock> clock,
              std::string feature = "Points");

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  // How the notices name one of the store's files, given its path inside the folder
  // ("Points", "points/zeza.json").
  [[nodiscard]] jsonfile::StoreLabel file_label(const std::filesystem::path& inside) const;
  [[nodiscard]] std::chrono::year_month_day today_date() const;
  [[nodiscard]] std::uint64_t now_ms() const { return clock_->now_ms(); }
  // Raised after every change of a board.
  [[nodiscard]] const async::ChangeSignal& changes() const { return changes_; }
  void notify_changed() const { changes_.notify(); }

  // Runs `f` on the data under the data lock; an `f` that takes the data mutable moves its
  // generation, and wakes the saver when it leaves something to write after the saver heard
  // there was nothing.
  template <class F>
  decltype(auto) with_data(F&& f) const {
    if constexpr (std::is_invocable_v<F&, const StoreData&>) {
      return std::as_const(data_).with(std::forward<F>(f));
    } else {
      SaverWake::Scope wake(saver_wake);
      return data_.with([&](StoreData& d) -> decltype(auto) {
        struct Moved {
          StoreData& d;
          SaverWake::Scope& wake;
          ~Moved() {
            ++d.generation;
            if (has_unsaved(d)) wake.mark();
          }
        } moved{d, wake};
        return std::forward<F>(f)(d);
      });
    }
  }

  // How the saver that writes this store is woken (points_store_pending answers it).
  mutable SaverWake saver_wake;

  // Where the notices of day boards read after start-up go (the start-up warnings); set before
  // the store is shared. Without it they stay in the data's `notices`.
  std::function<void(std::string)> notice_sink;

  // The all-time cap (kAllTimeCap; tests lower it).
  std::size_t all_time_cap = kAllTimeCap;
  // When a file's save appends to its change log rather than rewriting it (tests lower the size).
  change_log::FoldPolicy fold_policy;

  // What the overlays read.
  std::chrono::year_month_day today() const override { return today_date(); }
  std::uint64_t live_value(std::string_view viewer_id) const override;
  std::uint64_t all_time_value(std::string_view viewer_id) const override;
  std::uint64_t day_value(std::chrono::year_month_day date, std::string_view viewer_id) const override;
  std::optional<std::uint32_t> period_rank(overlay_live::PointsPeriod period,
                                           std::string_view viewer_id) const override;

 private:
  friend std::expected<void, std::string> points_store_save(const PointsStore& store, bool force);
  friend void check_day_change(const PointsStore& store);
  friend void load_day_boards(const PointsStore& store, std::span<const std::chrono::year_month_day> dates);
  friend void award_points(const PointsStore& store, const Viewer& viewer, std::uint64_t amount);
  friend bool points_store_pending(const PointsStore& store);
  std::filesystem::path folder_;
  std::string feature_;
  std::shared_ptr<const DayClock> dates_;
  std::shared_ptr<const Clock> clock_;
  async::ChangeSignal changes_;
  mutable Locked<StoreData> data_;
  mutable std::mutex save_lock_;
  // Held while day boards are read with their change logs: one reader of a day's log at a time.
  mutable std::mutex day_load_lock_;
  mutable Locked<std::chrono::year_month_day> last_seen_date_;
};

// A store and its load notices (live, all-time, handles, then Monday to Sunday).
struct OpenedStore {
  std::shared_ptr<PointsStore> store;
  std::vector<std::string> notices;
};

// Opens a store on its folder: deletes day files older than 35 days, reads the live board, the
// all-time board (without avatars), the handles and the seven days of this week. A file taken
// back from its ".bak" is marked to be written back at the next save. Never fails.
[[nodiscard]] OpenedStore open_points_store(const std::filesystem::path& folder, std::shared_ptr<const DayClock> dates,
                                            std::shared_ptr<const Clock> clock, std::string feature = "Points",
                                            change_log::FoldPolicy policy = {});

// Writes what changed: the live board and the days when they changed, the all-time board at most
// every 10 s unless `force` (capped to 50,000 entries first) and the handles. A big file's changes
// are appended to its change log, the file itself written whole only now and then and when
// `force` (at exit); a small one is written whole. Copies under the data lock, writes after; a
// failed write comes back as changed. The first error met, as "<file> : <cause>".
[[nodiscard]] std::expected<void, std::string> points_store_save(const PointsStore& store, bool force);

// Whether a save would write something (the saver's question after a pass; a no lets the next
// change wake it).
[[nodiscard]] bool points_store_pending(const PointsStore& store);

// Compares today with the date seen last and raises the change signal when midnight passed.
void check_day_change(const PointsStore& store);

// Notes a change of the handles table for the next save.
void note_handle_changed(StoreData& data, const std::string& handle);

// Maps a viewer's handle to its user id (1 to 24 ASCII digits, not all zeros).
void record_handle(PointsStore& store, std::string_view handle, const std::string& user_id);

// The time of the newest import with this fingerprint.
[[nodiscard]] std::optional<std::uint64_t> find_import(const PointsStore& store, std::string_view fingerprint);

// The rows with their missing avatars taken from the live board, then this week's days from
// Sunday back (loaded ones only), every avatar passed through the platform image check.
[[nodiscard]] std::vector<BoardRow> fill_row_avatars(const PointsStore& store, std::vector<BoardRow> rows);

// A live connection to `account` begins: the live board carries over only at the first
// connection of the run, for the same account active less than 10 minutes before.
void begin_zeza(PointsStore& store, std::string_view account);

// Brings the boards of these dates into memory (read outside the lock; a day already there is
// kept).
void load_day_boards(const PointsStore& store, std::span<const std::chrono::year_month_day> dates);

// The saturating total of a period's board or boards.
[[nodiscard]] std::uint64_t period_total(const PointsStore& store, BoardPeriod period);

// Adds `amount` for the viewer on the live board, today's board and the all-time board (there
// without avatar); 0 does nothing.
void award_points(const PointsStore& store, const Viewer& viewer, std::uint64_t amount);

// No limit for board_rows and search_board_rows.
inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

// The period's rows in rank order, at most `n`.
[[nodiscard]] std::vector<BoardRow> board_rows(const PointsStore& store, BoardPeriod period, std::uint64_t n);
// The rows whose folded nick holds the folded query, each with its rank on the whole board, at
// most `n`; an empty query gives board_rows.
[[nodiscard]] std::vector<BoardRow> search_board_rows(const PointsStore& store, BoardPeriod period,
                                                      std::string_view query, std::uint64_t n);

// Empties the period's board or boards in memory (the next save writes them) and raises the
// change signal.
void reset_period_board(const PointsStore& store, BoardPeriod period);

namespace internal {
// The store folder's day file of a key.
[[nodiscard]] std::filesystem::path day_file(const std::filesystem::path& folder, std::string_view key);
// A day's file name in the store folder, as its change log is known ("days/<key>.json").
[[nodiscard]] std::string day_name(std::string_view key);
[[nodiscard]] std::chrono::year_month_day ymd_of(const Date& date);
}  // namespace internal

}  // namespace trovalen::points
