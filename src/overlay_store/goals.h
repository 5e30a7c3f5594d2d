// The goal overlays' state: each goal's progress towards its target, its laps or steps, who
// brought the lap in progress and the last celebration, kept in overlay-goals.json across
// restarts, with the account whose live the goals were last counted for. The store holds every
// goal behind one lock; how an amount moves a goal is in goal_steps.h.
#pragma once

#include "async/change_channel.h"
#include "base/json_mapping.h"
#include "base/locked.h"

#include <boost/describe/class.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace trovalen::overlay_store {

struct GoalSettings;

inline constexpr std::string_view kGoalsFileName = "overlay-goals.json";
inline constexpr std::size_t kMaxCountedFollowers = 200'000;

// One viewer's contribution to the lap in progress.
struct Contributor {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t count = 0;
  friend bool operator==(const Contributor&, const Contributor&) = default;
};
BOOST_DESCRIBE_STRUCT(Contributor, (), (id, nick, avatar, count))

// The last lap or step celebrated; `seq` lets the pages play each one once.
struct Celebration {
  std::uint32_t seq = 0;
  std::uint32_t lap = 0;
  std::uint64_t target = 0;
  std::optional<Contributor> hero;
  std::uint64_t at_ms = 0;
  friend bool operator==(const Celebration&, const Celebration&) = default;
};
BOOST_DESCRIBE_STRUCT(Celebration, (), (seq, lap, target, hero, at_ms))

struct GoalState {
  std::uint64_t current = 0;
  std::uint64_t target = 1;
  std::uint32_t laps = 0;
  std::optional<std::string> day;  // "%Y-%m-%d", daily goals only
  // Laps whose linked rules were launched; none in a state read from a file that lacked it.
  std::optional<std::uint32_t> fired;
  std::vector<Contributor> tally;  // at most 500, in order of first contribution
  std::optional<Celebration> celebration;
  friend bool operator==(const GoalState&, const GoalState&) = default;
};
BOOST_DESCRIBE_STRUCT(GoalState, (), (current, target, laps, day, fired, tally, celebration))

struct GoalsFile {
  std::map<std::string, GoalState> goals;  // by overlay id
  std::optional<std::string> zeza_owner;   // handle trimmed, without "@", lower case
  std::optional<std::uint64_t> zeza_last_ms;
  friend bool operator==(const GoalsFile&, const GoalsFile&) = default;
};
BOOST_DESCRIBE_STRUCT(GoalsFile, (), (goals, zeza_owner, zeza_last_ms))

json::RecordForm json_record_form(json::MapTag, const Contributor*);
json::RecordForm json_record_form(json::MapTag, const Celebration*);
json::RecordForm json_record_form(json::MapTag, const GoalState*);
json::RecordForm json_record_form(json::MapTag, const GoalsFile*);

// Reads the file's text; the error names the problem with its line and column.
[[nodiscard]] std::expected<GoalsFile, std::string> parse_goals_file(std::string_view text);
// The file's text: two-space pretty form, empty optional members left out.
[[nodiscard]] std::string write_goals_file(const GoalsFile& file);

// What a goal's state is made from: its overlay's target, whether it starts again each day
// (`periode` "jour") and today's key.
struct GoalBasis {
  std::uint64_t target = 1;
  bool daily = false;
  std::string_view today;
};
[[nodiscard]] GoalBasis goal_basis(const GoalSettings& settings, std::string_view today);

// A state that starts from nothing: the target (1 for 0), today's day for a daily goal, fired 0.
[[nodiscard]] GoalState fresh_goal_state(const GoalBasis& basis);

// The store's content; every member behind the store's lock.
struct Goals {
  std::map<std::string, GoalState> goals;
  std::optional<std::string> zeza_owner;
  std::optional<std::uint64_t> zeza_last_ms;
  std::unordered_set<std::string> counted_followers;  // in memory only
  std::uint64_t activity_mark_ms = 0;                 // in memory only
  bool dirty = false;
  bool carry_over_decided = false;
};

// The goal's state, to read or change in place (the caller holds the lock): a missing state, or
// a daily goal's state of another day, is replaced by a fresh one (and the store marked dirty);
// otherwise the stored state as it is, whatever the basis's target.
[[nodiscard]] GoalState& goal_state_entry(Goals& goals, const std::string& overlay_id, const GoalBasis& basis);

// A deep copy of a goal's state (tally, celebration and hero included).
[[nodiscard]] GoalState goals_snapshot(const GoalState& state);

class GoalsStore {
 public:
  // `changes` is notified after a change that left the store to be saved (the saver waits on it).
  GoalsStore(std::filesystem::path path, Goals goals, async::ChangeSignal changes = {});

  const std::filesystem::path& path() const { return path_; }

  // Runs f with the content under the store's lock; a caller that changes it sets `dirty`.
  // The saver is told after a call that left the store marked.
  template <class F>
  decltype(auto) with(F&& f) {
    const Notify notify{this};
    return goals_.with(std::forward<F>(f));
  }

  // Drops the goal's state (its overlay is gone); the store is marked only when it held one.
  bool forget_goal(std::string_view overlay_id);
  // Puts a fresh state in place of the goal's.
  void reset_goal_state(const std::string& overlay_id, const GoalBasis& basis);
  // A copy of the goal's state through goal_state_entry (a daily goal shown on a new day starts
  // again even without events).
  [[nodiscard]] GoalState current_goal_state(const std::string& overlay_id, const GoalBasis& basis);
  // Whether the viewer's follow was not counted yet; the set is emptied whole at 200,000 ids. The
  // set is never saved, so the store is not marked changed.
  [[nodiscard]] bool count_follow_once(const std::string& viewer_id);

  // Writes the file when something changed since the last save; a failure keeps the change
  // marked for the next save. The error is the writer's text.
  [[nodiscard]] std::expected<void, std::string> save_if_changed();

 private:
  struct Notify {
    GoalsStore* store;
    ~Notify() { store->notify_if_marked(); }
  };
  void notify_if_marked();

  std::filesystem::path path_;
  std::mutex save_mutex_;
  Locked<Goals> goals_;
  async::ChangeSignal changes_;
};

struct LoadedGoals {
  std::shared_ptr<GoalsStore> store;
  std::optional<std::string> notice;
};

// Reads overlay-goals.json from the data folder. A damaged file gives way to its ".bak", which is
// then written back. Never fails.
[[nodiscard]] LoadedGoals load_goals(const std::filesystem::path& data_folder, async::ChangeSignal changes = {});

}  // namespace trovalen::overlay_store
