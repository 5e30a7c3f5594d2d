// The lives history: one record per live of the streamer, the live in progress growing from the
// live's events, connection statuses and scene changes, the finished lives kept one file each
// in "history/lives". Finished lives are shared immutable records: a snapshot copies pointers,
// an edit replaces a live's record with an edited copy. Files are read and written outside the
// state lock.
#pragma once

#include "base/local_time.h"
#include "base/saver_wake.h"
#include "history/zeza_record.h"
#include "live_records/zeza_event.h"
#include "presets/active_scene.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace trovalen {
class Clock;
class DayClock;
}  // namespace trovalen

namespace trovalen::history {

using presets::ActiveScene;

// The scene connected time goes to while no scene is active.
[[nodiscard]] ActiveScene no_active_scene();

// The distinct viewers a live counts at most.
inline constexpr std::size_t kSeenLimit = 200'000;
// The live in progress is written at most this often.
inline constexpr std::int64_t kCurrentSaveIntervalMs = 10'000;

// The history's time: the current instant and the local days of the computer's zone.
class HistoryClock {
 public:
  HistoryClock(std::shared_ptr<const Clock> clock, LocalZone zone) : clock_(std::move(clock)), zone_(zone) {}
  [[nodiscard]] std::int64_t now_ms() const;
  [[nodiscard]] std::string day_key(std::int64_t ms) const { return local_day_key(zone_, ms); }
  [[nodiscard]] std::int64_t next_day_start_ms(std::int64_t ms) const { return next_local_day_start_ms(zone_, ms); }
  [[nodiscard]] const LocalZone& zone() const { return zone_; }

 private:
  std::shared_ptr<const Clock> clock_;
  LocalZone zone_;
};

using SharedRecord = std::shared_ptr<const ZezaRecord>;

// The scene segment of `scene` in the live (made when missing), its name and game brought up to
// date; its figures.
Totals& active_scene_totals(ZezaRecord& live, const ActiveScene& scene);
// Books connected time from `from` to `to` into the live, split at local midnights into its days,
// to the scene's segment; the live's last activity becomes at least `to`.
void book_connected_time(ZezaRecord& live, std::int64_t from, std::int64_t to, const ActiveScene& scene,
                         const HistoryClock& clock);

class HistoryStore {
 public:
  using SaveResult = std::expected<void, std::string>;

  struct Loaded {
    std::shared_ptr<HistoryStore> store;
    std::vector<std::string> warnings;
  };
  // Every "<id>.json" of `lives_dir`: a damaged file set aside (its backup taken when it reads),
  // a file whose id is not its name set aside, a live left unfinished closed at its last known
  // instant. A live taken back or closed is written at once (queued for the next save when that
  // fails). Never fails.
  static Loaded load(const std::filesystem::path& lives_dir, HistoryClock clock);

  HistoryStore(std::filesystem::path lives_dir, HistoryClock clock);

  // ---- The live in progress (the live's events and statuses, the scene commands) ----
  // A new live: the one in progress is ended, a new record starts (connected time is booked
  // only from the next resume_booking).
  void start_zeza(std::string_view account);
  // One live event into the live in progress (nothing without one), `scene` taken before.
  void record_zeza_event(const ZezaEvent& event, const ActiveScene& scene);
  // Connected: connected time accrues from now, to `scene`.
  void resume_booking(const ActiveScene& scene);
  // Connecting, reconnecting or waiting: the time so far is booked and no time accrues.
  void pause_booking();
  // The active scene changed: the time so far goes to the previous scene.
  void set_active_scene(const ActiveScene& scene);
  // The live went idle (or the program exits): the live in progress is ended now and queued.
  void finish_zeza_now();

  // Writes the live in progress (at most every 10 seconds, when it changed or while connected)
  // and every queued live; the first error.
  SaveResult save_zeza_history();

  // Every live, the live in progress included (its connected time brought up to now), newest
  // first: started_ms descending, then id descending.
  [[nodiscard]] std::vector<SharedRecord> lives_snapshot() const;

  // What an edit of one live did.
  enum class Edit { missing, left, booked };
  // Runs `edit` under the state lock on the live of `id` (the one in progress, else a stored
  // one); when it returns true the edit is kept and booked for writing, else the live is left
  // as it was.
  Edit edit_zeza(std::string_view id, const std::function<bool(ZezaRecord&)>& edit);

  // Fills the distinct viewers of the newest live from the viewer profiles' (first seen, last
  // seen) pairs when it has none: the profiles last seen during it, when every profile was seen
  // first before the live's first 10 minutes were over and none was seen after the live ended.
  // The live's id and the count it took.
  std::optional<std::pair<std::string, std::uint64_t>> backfill_seen_viewers(
      const std::vector<std::pair<std::uint64_t, std::uint64_t>>& spans);

  // Whether something waits to be written (a change, connected time running, a queued live): the
  // saver's question after a pass; its hook is called at the first change after a no.
  [[nodiscard]] bool has_pending();
  SaverWake saver_wake;

  [[nodiscard]] const HistoryClock& clock() const { return clock_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return dir_; }

 private:
  struct State {
    std::optional<std::int64_t> cursor;  // connected time from here on is owed to the live in progress
    std::optional<std::int64_t> last_saved_ms;
    std::optional<ZezaRecord> current;
    ActiveScene active_scene = no_active_scene();
    std::vector<SharedRecord> pending;  // oldest first
    std::map<std::string, SharedRecord, std::less<>> lives;
    std::unordered_set<std::string> seen;
    bool dirty = false;
  };

  void finish_locked(State& state, std::int64_t now);
  void book_from_cursor_locked(State& state, std::int64_t now);
  [[nodiscard]] SaveResult write_live(const ZezaRecord& record) const;

  const std::filesystem::path dir_;
  const HistoryClock clock_;
  std::mutex save_mutex_;  // held for a whole save, taken before the state lock
  mutable std::mutex mutex_;
  State state_;
};

}  // namespace trovalen::history
