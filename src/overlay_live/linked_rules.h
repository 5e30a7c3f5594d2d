// What an overlay's result does to the scene rule it is linked to: the rule's overlay actions run
// at once (launch another overlay, add time to a timer, restart it), its game actions go to the
// live task as one batch, each overlay action is reported, and the interface hears what the
// result did. Also the small look-ups of the overlays state that the pages and the live use.
#pragma once

#include "live_records/dispatch_job.h"
#include "orchestrator/game_router.h"
#include "overlay_live/launch.h"
#include "overlay_live/overlay_effects.h"
#include "overlay_store/word_boards.h"
#include "presets/records.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {

struct OverlaysState;

// ---- Look-ups -----------------------------------------------------------------------------------

// Removes the board's stored state; true (and the store marked) when it had an end time or an
// entry, false for no state or an empty one.
bool reset_word_board_state(overlay_store::WordBoardStore& store, const std::string& overlay_id);
// Whether the board holds entries counted under the word list `key`.
[[nodiscard]] bool word_board_has_entries(overlay_store::WordBoardStore& store, const std::string& overlay_id,
                                          std::string_view key);
// The end of the board's running round.
[[nodiscard]] std::optional<std::uint64_t> word_board_ends_at(overlay_store::WordBoardStore& store,
                                                              const std::string& overlay_id);
// Whether an action feed overlay exists (its page is rebuilt after a game action).
[[nodiscard]] bool has_action_feed_overlay(const OverlaysState& state);
// Hands each run, in order, to the linked-rule hook; nothing without a hook. No lock may be held.
void run_linked_actions(OverlaysState& state, std::span<const LinkedRun> runs);

// ---- Linked scene rules ------------------------------------------------------------------------

// What the interface hears of one linked result ("overlay_result").
struct OverlayResult {
  std::string overlay;  // the producing overlay's name, "" when it is gone
  std::string who;
  std::string result;
  std::optional<std::string> scene;
  std::optional<std::string> rule;
  bool missing = false;   // the link names a scene or rule that does not exist
  bool not_sent = false;  // the live task refused the game actions
  friend bool operator==(const OverlayResult&, const OverlayResult&) = default;
};
[[nodiscard]] boost::json::object overlay_result_json(const OverlayResult& result);

// A linked rule found in the scenes, with its scene's name.
struct LinkedRule {
  std::string scene_name;
  presets::Rule rule;
};

// The first scene with `scene_id` and its first rule with `rule_id`, ids compared exactly.
[[nodiscard]] std::optional<LinkedRule> find_linked_rule(const presets::PresetsFile& scenes, std::string_view scene_id,
                                                         std::string_view rule_id);

// One job per action, in order: the run's viewer, labelled "overlay" ("manual" for a test), count
// 1; the dispatch id and time are set when the job is sent.
[[nodiscard]] std::vector<DispatchJob> linked_rule_jobs(const std::vector<ActionRef>& actions, const std::string& who,
                                                        const std::optional<std::string>& avatar,
                                                        const std::optional<std::string>& viewer_id, bool test);

// A launch of another overlay by a linked rule: started, waiting, or refused with its text.
using LinkedLaunch = std::function<std::expected<LaunchOutcome, std::string>(const LaunchRequest&)>;

// What a linked run reaches outside the overlays.
struct LinkedRuleContext {
  // The linked rule, looked up under the scenes' lock.
  std::function<std::optional<LinkedRule>(std::string_view scene_id, std::string_view rule_id)> find_rule;
  std::weak_ptr<OverlaysState> state;
  // Hands the batch of game actions to the live task without waiting; false when refused.
  std::function<bool(std::vector<DispatchJob>)> submit_linked_jobs;
  std::function<void(DispatchReport)> report_dispatch;
  std::function<void(const OverlayResult&)> emit_overlay_result;
  LinkedLaunch launch;  // none: launches are refused as overlays not found
};

// Runs the rule linked to the run's result, reports and tells the interface. Nothing without an
// outcome or once the overlays are gone.
void run_linked_overlay_actions(const LinkedRuleContext& context, const LinkedRun& run);

// Makes the state's linked-rule hook run `context` for each result.
void install_linked_hook(OverlaysState& state, LinkedRuleContext context);

// A scene rule's "timer_add" or "timer_reset" on a timer overlay of the state: the French success
// text or refusal.
[[nodiscard]] std::expected<std::string, std::string> apply_overlay_timer_action(OverlaysState& state,
                                                                                 const std::string& overlay_id,
                                                                                 const ActionRef& action,
                                                                                 const Viewer& viewer);

// ---- The "overlay" game of scene rules --------------------------------------------------------

inline constexpr std::string_view kOverlayGameId = "overlay";
inline constexpr char kOverlaysGoneText[] = "Overlays indisponibles.";
inline constexpr char kScreensGoneText[] = "Écrans indisponibles.";

// The viewer a dispatched job launches for: its nick cleaned (64 characters), else "Le streamer"
// for a test or manual job and "Un viewer" otherwise, without avatar or id; with a nick, the id
// of a live job (1 to 64 characters once trimmed) and an avatar that is a platform image.
// (The launch code may hold it later; it lives here until then.)
[[nodiscard]] LaunchViewer launch_viewer_from_job(const MatchContext& context);

// What the "overlay" game reaches besides the overlays: the launch of an overlay and the display
// of a screen page (its text, or the refusal), none when not available.
struct OverlayGameDeps {
  LinkedLaunch launch;
  std::function<std::expected<std::string, std::string>(const std::string& screen_id, const std::string& nick)>
      launch_screen;
};

// The transport of the game "overlay": launches, timer additions and restarts asked by scene
// rules, answered as dispatch outcomes. It holds the overlays weakly.
[[nodiscard]] std::shared_ptr<orchestrator::GameBridge> make_overlay_game(std::weak_ptr<OverlaysState> state,
                                                                          OverlayGameDeps deps);

// Registers the "overlay" game with the router; false when the router refused the id.
bool register_overlay_game(orchestrator::GameRouter& router, std::weak_ptr<OverlaysState> state, OverlayGameDeps deps);

}  // namespace trovalen::overlay_live
