#include "overlay_store/goals.h"

#include "base/json.h"
#include "base/logging.h"
#include "overlay_store/internal/state_file.h"
#include "overlay_store/settings_feeds.h"

#include <array>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto goals_log = logging::logger<"trovalen_app::overlays_v2::goals">;

constexpr std::array<std::string_view, 3> kContributorKeys = {"id", "nick", "count"};
constexpr std::array<std::string_view, 1> kContributorOptional = {"avatar"};
constexpr std::array<std::string_view, 4> kCelebrationKeys = {"seq", "lap", "target", "at_ms"};
constexpr std::array<std::string_view, 1> kCelebrationOptional = {"hero"};
constexpr std::array<std::string_view, 3> kGoalStateKeys = {"current", "target", "laps"};
constexpr std::array<std::string_view, 4> kGoalStateOptional = {"day", "fired", "tally", "celebration"};
constexpr std::array<std::string_view, 2> kGoalsFileOptional = {"zeza_owner", "zeza_last_ms"};

}  // namespace

json::RecordForm json_record_form(json::MapTag, const Contributor*) {
  return {.required = kContributorKeys, .omitted_when_empty = kContributorOptional};
}
json::RecordForm json_record_form(json::MapTag, const Celebration*) {
  return {.required = kCelebrationKeys, .omitted_when_empty = kCelebrationOptional};
}
json::RecordForm json_record_form(json::MapTag, const GoalState*) {
  return {.required = kGoalStateKeys, .omitted_when_empty = kGoalStateOptional};
}
json::RecordForm json_record_form(json::MapTag, const GoalsFile*) { return {.omitted_when_empty = kGoalsFileOptional}; }

std::expected<GoalsFile, std::string> parse_goals_file(std::string_view text) {
  auto file = json::read_document<GoalsFile>(text);
  if (!file) return std::unexpected(internal::read_error_text(file.error()));
  return std::move(*file);
}

std::string write_goals_file(const GoalsFile& file) { return json::to_pretty_json(file); }

GoalBasis goal_basis(const GoalSettings& settings, std::string_view today) {
  return {.target = settings.target, .daily = settings.periode == GoalPeriod::jour, .today = today};
}

GoalState fresh_goal_state(const GoalBasis& basis) {
  GoalState state;
  state.target = basis.target == 0 ? 1 : basis.target;
  if (basis.daily) state.day = std::string(basis.today);
  state.fired = 0;
  return state;
}

GoalState& goal_state_entry(Goals& goals, const std::string& overlay_id, const GoalBasis& basis) {
  auto [slot, added] = goals.goals.try_emplace(overlay_id);
  if (added || (basis.daily && slot->second.day != basis.today)) {
    slot->second = fresh_goal_state(basis);
    goals.dirty = true;
  }
  return slot->second;
}

GoalState goals_snapshot(const GoalState& state) { return state; }

GoalsStore::GoalsStore(fs::path path, Goals goals, async::ChangeSignal changes)
    : path_(std::move(path)), goals_(std::move(goals)), changes_(std::move(changes)) {}

void GoalsStore::notify_if_marked() {
  if (goals_.with([](const Goals& goals) { return goals.dirty; })) changes_.notify();
}

bool GoalsStore::forget_goal(std::string_view overlay_id) {
  return with([&](Goals& goals) {
    const auto found = goals.goals.find(std::string(overlay_id));
    if (found == goals.goals.end()) return false;
    goals.goals.erase(found);
    goals.dirty = true;
    return true;
  });
}

void GoalsStore::reset_goal_state(const std::string& overlay_id, const GoalBasis& basis) {
  with([&](Goals& goals) {
    goals.goals.insert_or_assign(overlay_id, fresh_goal_state(basis));
    goals.dirty = true;
  });
}

GoalState GoalsStore::current_goal_state(const std::string& overlay_id, const GoalBasis& basis) {
  return with([&](Goals& goals) { return goals_snapshot(goal_state_entry(goals, overlay_id, basis)); });
}

bool GoalsStore::count_follow_once(const std::string& viewer_id) {
  return goals_.with([&](Goals& goals) {
    if (goals.counted_followers.size() >= kMaxCountedFollowers) goals.counted_followers.clear();
    return goals.counted_followers.insert(viewer_id).second;
  });
}

std::expected<void, std::string> GoalsStore::save_if_changed() {
  return internal::save_when_dirty(
      save_mutex_, goals_, path_,
      [](const Goals& content) {
        GoalsFile file{.zeza_owner = content.zeza_owner, .zeza_last_ms = content.zeza_last_ms};
        for (const auto& [id, state] : content.goals) file.goals.emplace(id, goals_snapshot(state));
        return file;
      },
      [](const GoalsFile& file) { return write_goals_file(file); });
}

LoadedGoals load_goals(const fs::path& data_folder, async::ChangeSignal changes) {
  const fs::path path = data_folder / kGoalsFileName;
  auto loaded = internal::load_state_file<GoalsFile>(path, parse_goals_file);
  Goals goals;
  if (loaded.value) {
    goals.goals = std::move(loaded.value->goals);
    goals.zeza_owner = std::move(loaded.value->zeza_owner);
    goals.zeza_last_ms = loaded.value->zeza_last_ms;
  }
  LoadedGoals result{std::make_shared<GoalsStore>(path, std::move(goals), std::move(changes)),
                     std::move(loaded.notice)};
  // The damaged file was set aside: without a write the next start would find no file at all.
  if (loaded.value && loaded.from_backup) {
    result.store->with([](Goals& content) { content.dirty = true; });
    if (auto saved = result.store->save_if_changed(); !saved) {
      goals_log().warn("{}: objectifs repris non enregistrés : {}", path.string(), saved.error());
    }
  }
  return result;
}

}  // namespace trovalen::overlay_store
